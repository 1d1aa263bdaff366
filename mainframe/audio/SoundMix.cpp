#include "SoundMix.h"

#include <algorithm>
#include <cstring>

namespace {

const int kMax16 = (1 << 15) - 1;
const int kMax8 = (1 << 7) - 1;

// Adds two signals so that their sum bends towards full scale instead of clipping.
int Blend(int m, int e, int full) {
  return (m < 0 && e < 0) ? m + e + m * e / full : m + e - m * e / full;
}

}  // namespace

SoundMix::SoundMix() = default;

SoundMix::~SoundMix() = default;

void SoundMix::SetBuffer(const wchar_t* name, MismatchCallback callback, const unsigned char* pcm,
                         int bytes, int channels, int sampleRate, int bitsPerSample) {
  std::lock_guard<std::mutex> hold(lock_);
  state_ = kReplacing;
  const int length = pcm != nullptr ? std::max(bytes, 0) : 0;
  effect_.assign(pcm, pcm + length);
  sampleRate_ = sampleRate;
  channels_ = channels;
  bits_ = bitsPerSample;
  length_ = length;
  name_ = name != nullptr ? name : L"";
  callback_ = callback;
  position_ = 0;
  state_ = kInstalled;
  fadeLength_ = static_cast<int>(static_cast<float>(channels * sampleRate) * 1.5f);
}

bool SoundMix::Mix(void* data, int bytes, int channels, int sampleRate, int bitsPerSample) {
  std::unique_lock<std::mutex> hold(lock_);
  if (sampleRate != sampleRate_) {
    // The fallback plays the sound on this thread: not while holding the lock.
    const MismatchCallback callback = callback_;
    const std::wstring name = name_;
    hold.unlock();
    if (callback != nullptr) callback(name);
    return false;
  }
  if (position_ >= length_ || state_ == kFinished) return false;
  state_ = kMixing;
  const int n = std::min(std::max(bytes, 0), length_ - position_);
  auto* music = static_cast<unsigned char*>(data);
  if (bitsPerSample == 8) {
    MixBytes(music, n);
  } else if (bitsPerSample == 16) {
    MixShorts(music, n);
  }
  position_ += n;
  if (position_ >= length_) state_ = kFinished;
  return true;
}

// 8-bit samples are unsigned, centred on 128.
void SoundMix::MixBytes(unsigned char* music, int n) {
  for (int i = 0; i < n; ++i) {
    const int at = position_ + i;
    const float f =
        at < fadeLength_ ? static_cast<float>(at) / static_cast<float>(fadeLength_) : 1.0f;
    const int m = static_cast<int>((1.0f - 0.75f * f) * static_cast<float>(music[i] - 128));
    const int e = effect_[at] - 128;
    music[i] = static_cast<unsigned char>(static_cast<signed char>(Blend(m, e, kMax8)) + 128);
  }
}

void SoundMix::MixShorts(unsigned char* music, int n) {
  for (int i = 0; i < n / 2; ++i) {
    const int at = position_ + 2 * i;
    const float f =
        at < 2 * fadeLength_ ? static_cast<float>(at) / static_cast<float>(2 * fadeLength_) : 1.0f;
    short sample = 0;
    std::memcpy(&sample, music + 2 * i, sizeof(sample));
    short effect = 0;
    std::memcpy(&effect, &effect_[at], sizeof(effect));
    const auto m =
        static_cast<short>(static_cast<int>((1.0f - 0.75f * f) * static_cast<float>(sample)));
    const auto mixed = static_cast<short>(Blend(m, effect, kMax16));
    std::memcpy(music + 2 * i, &mixed, sizeof(mixed));
  }
}

void SoundMix::SetFinished() {
  std::lock_guard<std::mutex> hold(lock_);
  state_ = kFinished;
}

SoundMix::State SoundMix::GetState() const {
  std::lock_guard<std::mutex> hold(lock_);
  return state_;
}
