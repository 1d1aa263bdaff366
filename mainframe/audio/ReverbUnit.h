#pragma once
// One environmental reverb of the effect engine: its network, two sample queues, the speaker
// layouts and the 27 properties of the selected preset.
#include "EaxReverbState.h"
#include "ReverbPresets.h"
#include "ReverbStages.h"

class ReverbUnit {
 public:
  static constexpr int kLayouts = 9;
  static constexpr int kMaxPreset = kReverbPresetCount - 1;

  // 44100 Hz stereo on the front pair, the generic preset, gains 1.0 and 1.0.
  ReverbUnit();
  ~ReverbUnit();
  ReverbUnit(const ReverbUnit&) = delete;
  ReverbUnit& operator=(const ReverbUnit&) = delete;

  // Each of these runs the full update (lines reallocated and cleared) when it changes something.
  void SetSampleRate(int rate);
  void SetChannels(int channels);
  void SetReverbType(int type);      // 0 plain, 1 environmental; others ignored
  void SetStereoLayout(int layout);  // 1 front, 2 side, 3 rear pair; others ignored
  void SetSpeakerAngle(int layout, int speaker, float degrees);

  // Row 0 to kMaxPreset of the preset table; the lines keep their content. Others are ignored.
  void SetPreset(int preset);
  void SetGains(float gainA, float gainB);

  // Lines sized for the rate, channel count and layout, then the coefficients.
  void Update();
  // Frees the network and the queues; the unit is no longer ready.
  void Release();

  bool IsReady() const { return ready_; }
  int Channels() const { return channels_; }
  int SampleRate() const { return sampleRate_; }
  int ReverbType() const { return reverbType_; }
  int StereoLayout() const { return stereoLayout_; }
  float SpeakerAngle(int layout, int speaker) const { return angles_[layout][speaker]; }
  float GainA() const { return gainA_; }
  float GainB() const { return gainB_; }
  const ReverbProperties& Properties() const { return properties_; }
  EaxReverbState* State() { return state_; }
  const ReverbSampleQueue* Queue(int index) const { return queues_[index]; }

 private:
  // The layout that serves a channel count; -1 when none does.
  int LayoutFor(int channels) const;
  void UpdateCoefficients();
  void MakeQueues(int channels);
  void FreeQueues();

  EaxReverbState* state_ = nullptr;
  ReverbSampleQueue* queues_[2] = {};
  bool ready_ = false;
  int channels_ = 2;
  int sampleRate_ = 44100;
  int reverbType_ = 1;
  int stereoLayout_ = 1;
  float angles_[kLayouts][EaxReverbState::kMaxSpeakers] = {};
  float gainA_ = 1.0f;
  float gainB_ = 1.0f;
  ReverbProperties properties_;
};
