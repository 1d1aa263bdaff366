#pragma once
// The environmental reverb network of a reverb unit: a modulated input line, a main delay with
// early and late taps, four early-reflection lines, a decorrelator, a four-line feedback
// network with all-pass diffusion and damping, and an echo line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "ReverbPresets.h"

class EaxReverbState {
 public:
  static constexpr int kMaxSpeakers = 9;

  EaxReverbState() = default;

  // Sizes every line for the rate, clears them and places the outputs at the speaker angles
  // (radians, 0 straight ahead, positive to the right). False when the lines cannot be
  // allocated or the arguments make no sense; the state then has no channels and renders
  // nothing until a Setup succeeds.
  bool Setup(int sampleRate, int channels, const float* speakerAngles);

  // Coefficients from the properties (clamped to their ranges first); the lines keep their
  // content. Type 1 is the environmental reverb with echo and modulation, type 0 the plain one.
  void Update(const ReverbProperties& props, float slotGain, int reverbType);

  // Renders frames of the wet signal for a mono input into interleaved output channels.
  void Process(const float* in, size_t frames, float* out);

  bool IsReady() const { return block_ != nullptr; }
  int SampleRate() const { return sampleRate_; }
  int Channels() const { return channels_; }

 private:
  // Samples rendered stage by stage at once; never more than the shortest feedback delay, so
  // no line is read where the same block still has to write.
  static constexpr size_t kMaxBlock = 64;

  struct Line {
    size_t start = 0;
    uint32_t mask = 0;
  };

  float Read(const Line& line, uint32_t pos, uint32_t delay) const;
  void Write(const Line& line, uint32_t pos, float value);
  // n samples of a line from position pos on (wrapping), into or out of a plain array; writes
  // flush what has fallen below the audible range.
  void ReadSpan(const Line& line, uint32_t pos, size_t n, float* to) const;
  void WriteSpan(const Line& line, uint32_t pos, size_t n, const float* from);
  void AllPass(const Line& line, uint32_t delay, size_t n, float feedCoeff, float coeff,
               float* inOut);
  void Modulate(size_t n, float* inOut);
  void EarlyReflection(const float* in, size_t n, float (*out)[kMaxBlock]);
  void LateAndEcho(const float* lateIn, size_t n, float (*late)[kMaxBlock]);
  void Block(const float* in, size_t n, float* out);
  void SetBlockLength();

  int sampleRate_ = 0;
  int channels_ = 0;
  float speakerAngles_[kMaxSpeakers] = {};
  struct Free {
    void operator()(float* p) const { std::free(p); }
  };
  // Every delay line, zeroed by calloc, which writes nothing into a block it takes fresh from
  // the kernel (as the state made at start gets): its pages are cleared when first touched.
  std::unique_ptr<float[], Free> block_;
  size_t blockSize_ = 0;
  bool blockWritten_ = false;
  uint32_t offset_ = 0;
  size_t blockLength_ = 1;

  // Master high-frequency cut, two chained one-pole sections.
  float lpCoeff_ = 0.0f;
  float lpHistory_[2] = {};

  Line modLine_;
  uint32_t modIndex_ = 0;
  uint32_t modRange_ = 1;
  float modDepth_ = 0.0f;
  float modFilter_ = 0.0f;
  float modCoeff_ = 0.0f;

  Line mainLine_;
  uint32_t earlyTap_ = 0;
  uint32_t lateTap_ = 0;

  Line earlyLines_[4];
  uint32_t earlyDelay_[4] = {};
  float earlyCoeff_[4] = {};
  float earlyGain_ = 0.0f;

  Line decorrelator_;
  uint32_t decoTaps_[3] = {};

  Line allPassLines_[4];
  uint32_t allPassDelay_[4] = {};
  float allPassCoeff_[4] = {};
  float allPassFeed_ = 0.0f;
  Line lateLines_[4];
  uint32_t lateDelay_[4] = {};
  float lateCoeff_[4] = {};
  float lateLpCoeff_[4] = {};
  float lateLpHistory_[4] = {};
  float lateGain_ = 0.0f;
  float lateDensityGain_ = 0.0f;
  float mixCoeff_ = 0.0f;

  Line echoAllPass_;
  uint32_t echoAllPassDelay_ = 0;
  Line echoLine_;
  uint32_t echoDelay_ = 0;
  float echoCoeff_ = 0.0f;
  float echoDensityGain_ = 0.0f;
  float echoAllPassFeed_ = 0.0f;
  float echoAllPassCoeff_ = 0.0f;
  float echoLpCoeff_ = 0.0f;
  float echoLpHistory_ = 0.0f;
  float echoMix_[2] = {};

  float earlyPan_[kMaxSpeakers] = {};
  float latePan_[kMaxSpeakers] = {};
};
