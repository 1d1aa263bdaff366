#pragma once
// The pitch shifter's time stretcher: waveform-similarity overlap-add on 16-bit samples. It
// cuts the input into sequences, finds where each next sequence best continues the tail of the
// last one, and cross-fades them; the tempo decides how far the input advances per sequence.
#include <memory>

#include "SampleBuffer.h"

namespace e {

class TimeScale final : public FIFOAdapter {
 public:
  TimeScale();
  ~TimeScale() override;

  void putSamples(const short* src, uint frames) override;
  void clear() override;

  // A positive value replaces a setting; 0 makes sequence or seek window automatic again;
  // a negative one keeps it.
  void setParameters(int sampleRate, int sequenceMs, int seekWindowMs, int overlapMs);
  // Settings in automatic mode read as 0.
  void getParameters(int* sampleRate, int* sequenceMs, int* seekWindowMs, int* overlapMs) const;
  void setTempo(float tempo);
  void setChannels(int channels);
  void enableQuickSeek(bool enable) { quickSeek_ = enable; }

  SampleBuffer& getInput() { return *input_; }
  SampleBuffer& getOutput() { return *output_; }
  int overlapLength() const { return overlapLength_; }
  int seekLength() const { return seekLength_; }
  int seekWindowLength() const { return seekWindowLength_; }
  int overlapDividerBits() const { return overlapDividerBits_; }
  int slopingDivider() const { return slopingDivider_; }
  int sampleRequest() const { return sampleReq_; }

 private:
  void calcSeqParameters();
  void calculateOverlapLength(int overlapMs);
  void processSamples();
  int seekBestOverlapPosition(const short* ref);
  int seekBestOverlapPositionFull(const short* ref);
  int seekBestOverlapPositionQuick(const short* ref);
  void takeIfBetter(double corr, int offset, double& best, int& bestOffset) const;
  double calcCrossCorr(const short* mixing, const short* compare, double& norm) const;
  double calcCrossCorrAccumulate(const short* mixing, const short* compare, double& norm) const;
  void overlap(short* out, const short* in) const;

  int channels_ = 2;
  int sampleReq_ = 0;
  float tempo_ = 1.0f;
  short* midBuffer_ = nullptr;  // the tail of the last sequence, 16-byte aligned
  std::unique_ptr<short[]> midRaw_;
  int overlapLength_ = 0;
  int seekLength_ = 0;
  int seekWindowLength_ = 0;
  int overlapDividerBits_ = 0;
  int slopingDivider_ = 0;
  float nominalSkip_ = 0.0f;
  float skipFract_ = 0.0f;
  std::unique_ptr<SampleBuffer> input_;
  std::unique_ptr<SampleBuffer> output_;
  bool quickSeek_ = false;
  int sampleRate_ = 44100;
  int sequenceMs_ = 0;
  int overlapMs_ = 8;
  int seekWindowMs_ = 0;
  bool autoSeqSetting_ = true;
  bool autoSeekSetting_ = true;
};

}  // namespace e
