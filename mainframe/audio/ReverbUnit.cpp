/*
 * Implements one reverb unit around an EaxReverbState network, two sample queues sized by the
 * channel count, and speaker angles kept in radians for each layout. Rate, channels, type, stereo
 * layout and angle setters store their value and call Update. Update picks the layout for the
 * channel count, sets up the network, and only then pushes the properties, with ready_ recording
 * whether setup succeeded. SetPreset only replaces the coefficients, and only on a ready unit.
 * Release frees the network and the queues, and the destructor calls it.
 */
#include "ReverbUnit.h"

#include <new>

namespace {

// Degrees-to-radians factor; -90 becomes -pi / 2.
constexpr float kDegrees = 3.14159265358979323846f / 180.0f;

// Default speaker angles in degrees per layout: mono, the three stereo pairs, quadraphonic and
// the surround layouts (their low-frequency channel sits in the centre).
constexpr int kLayoutSpeakers[ReverbUnit::kLayouts] = {1, 2, 2, 2, 4, 6, 7, 8, 9};
// Rows with fewer speakers are zero-filled up to kMaxSpeakers.
constexpr float kDefaultAngles[ReverbUnit::kLayouts][EaxReverbState::kMaxSpeakers] = {
    {0.0f},
    {-30.0f, 30.0f},
    {-90.0f, 90.0f},
    {-150.0f, 150.0f},
    {-45.0f, 45.0f, -135.0f, 135.0f},
    {-30.0f, 30.0f, 0.0f, 0.0f, -110.0f, 110.0f},
    {-30.0f, 30.0f, 0.0f, 0.0f, 180.0f, -90.0f, 90.0f},
    {-30.0f, 30.0f, 0.0f, 0.0f, -150.0f, 150.0f, -90.0f, 90.0f},
    {-30.0f, 30.0f, 0.0f, 0.0f, -150.0f, 150.0f, -90.0f, 90.0f, 180.0f},
};

}  // namespace

ReverbUnit::ReverbUnit() : properties_(ReverbPresetRow(0)) {
  for (int layout = 0; layout < kLayouts; ++layout)
    for (int i = 0; i < EaxReverbState::kMaxSpeakers; ++i)
      angles_[layout][i] = kDefaultAngles[layout][i] * kDegrees;
  // Any failed allocation here, or of the state below, leaves Update returning early and the unit
  // not ready.
  MakeQueues(channels_);
  state_ = new (std::nothrow) EaxReverbState;
  Update();
}

ReverbUnit::~ReverbUnit() { Release(); }

// Only two channels depend on the stored stereo layout (1 to 3). Channel counts such as 3 or 5
// have no layout.
int ReverbUnit::LayoutFor(int channels) const {
  switch (channels) {
    case 1:
      return 0;
    case 2:
      return stereoLayout_;
    case 4:
      return 4;
    case 6:
      return 5;
    case 7:
      return 6;
    case 8:
      return 7;
    case 9:
      return 8;
    default:
      return -1;
  }
}

void ReverbUnit::MakeQueues(int channels) {
  // The old queues are freed first so that remaking them does not leak.
  FreeQueues();
  queues_[0] = ReverbSampleQueue::Create(channels);
  queues_[1] = ReverbSampleQueue::Create(channels);
}

void ReverbUnit::FreeQueues() {
  for (ReverbSampleQueue*& queue : queues_) {
    ReverbSampleQueue::Destroy(queue);
    queue = nullptr;
  }
}

void ReverbUnit::Update() {
  const int layout = LayoutFor(channels_);
  // ready_ is cleared before any check, so every early return leaves the unit not ready.
  ready_ = false;
  if (state_ == nullptr || queues_[0] == nullptr || queues_[1] == nullptr || layout < 0) return;
  if (kLayoutSpeakers[layout] != channels_) return;
  if (!state_->Setup(sampleRate_, channels_, angles_[layout])) return;
  ready_ = true;
  UpdateCoefficients();
}

void ReverbUnit::UpdateCoefficients() {
  // The properties are pushed with a gain of 1.0 and the current reverb type.
  if (ready_) state_->Update(properties_, 1.0f, reverbType_);
}

void ReverbUnit::SetSampleRate(int rate) {
  // A zero, negative or unchanged rate does nothing.
  if (rate <= 0 || rate == sampleRate_) return;
  sampleRate_ = rate;
  Update();
}

void ReverbUnit::SetChannels(int channels) {
  // An unchanged count keeps the queues and skips the update.
  if (channels == channels_) return;
  channels_ = channels;
  MakeQueues(channels);
  Update();
}

void ReverbUnit::SetReverbType(int type) {
  if (type != 0 && type != 1) return;
  reverbType_ = type;
  Update();
}

void ReverbUnit::SetStereoLayout(int layout) {
  if (layout < 1 || layout > 3 || layout == stereoLayout_) return;
  stereoLayout_ = layout;
  Update();
}

void ReverbUnit::SetSpeakerAngle(int layout, int speaker, float degrees) {
  if (layout < 0 || layout >= kLayouts || speaker < 0 || speaker >= EaxReverbState::kMaxSpeakers)
    return;
  // The angle is stored and Update runs even when the layout is not the one in use.
  angles_[layout][speaker] = degrees * kDegrees;
  Update();
}

void ReverbUnit::SetPreset(int preset) {
  if (preset < 0 || preset > kMaxPreset) return;
  // The network is not set up again, so the lines keep their content.
  properties_ = ReverbPresetRow(preset);
  UpdateCoefficients();
}

void ReverbUnit::SetGains(float gainA, float gainB) {
  // The gains are only stored and do not trigger an update.
  gainA_ = gainA;
  gainB_ = gainB;
}

void ReverbUnit::Release() {
  delete state_;
  // Nulling the pointers lets Release run again, whether called directly or from the destructor,
  // without freeing anything twice.
  state_ = nullptr;
  FreeQueues();
  ready_ = false;
}
