#include "SoundMix.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const int kMax16 = (1 << 15) - 1;
const int kMax8 = (1 << 7) - 1;

// Adds two signals so that their sum bends towards full scale instead of clipping.
int Blend(int m, int e, int full) {
  return (m < 0 && e < 0) ? m + e + m * e / full : m + e - m * e / full;
}

// Blend of music at a quarter with the effect, eight 16-bit samples at a time; the same
// integers as Blend(sample / 4, effect, kMax16), cut to 16 bits. Returns the samples done.
int MixQuarterBlocks(unsigned char* music, const unsigned char* effect, int samples) {
#if defined(__SSE2__)
  const __m128i three = _mm_set1_epi16(3);
  const __m128i one = _mm_set1_epi32(1);
  int i = 0;
  for (; i + 8 <= samples; i += 8) {
    auto* at = reinterpret_cast<__m128i*>(music + 2 * i);
    const __m128i x = _mm_loadu_si128(at);
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(effect + 2 * i));
    // The quotient by 4, truncated toward zero.
    const __m128i m =
        _mm_srai_epi16(_mm_add_epi16(x, _mm_and_si128(_mm_srai_epi16(x, 15), three)), 2);
    const __m128i low = _mm_mullo_epi16(m, e);
    const __m128i high = _mm_mulhi_epi16(m, e);
    // |m x e| is at most 2^28, where (a + (a >> 15) + 1) >> 15 is a / 32767 exactly.
    const auto quotient = [&](__m128i p) {
      const __m128i sign = _mm_srai_epi32(p, 31);
      const __m128i a = _mm_sub_epi32(_mm_xor_si128(p, sign), sign);
      const __m128i q =
          _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(a, _mm_srai_epi32(a, 15)), one), 15);
      return _mm_sub_epi32(_mm_xor_si128(q, sign), sign);
    };
    const __m128i q = _mm_packs_epi32(quotient(_mm_unpacklo_epi16(low, high)),
                                      quotient(_mm_unpackhi_epi16(low, high)));
    // Both negative: m + e + q; otherwise m + e - q. 16-bit additions wrap as the cast does.
    const __m128i keep = _mm_and_si128(_mm_srai_epi16(m, 15), _mm_srai_epi16(e, 15));
    const __m128i flip = _mm_xor_si128(keep, _mm_set1_epi16(-1));
    const __m128i term = _mm_sub_epi16(_mm_xor_si128(q, flip), flip);
    _mm_storeu_si128(at, _mm_add_epi16(_mm_add_epi16(m, e), term));
  }
  return i;
#else
  (void)music;
  (void)effect;
  (void)samples;
  return 0;
#endif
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
  const int samples = n / 2;
  // Samples still on the ramp: position + 2i below twice the fade length.
  const int rampSamples = std::clamp((2 * fadeLength_ - position_ + 1) / 2, 0, samples);
  const auto mixAt = [&](int i, int m) {
    short effect = 0;
    std::memcpy(&effect, &effect_[position_ + 2 * i], sizeof(effect));
    const auto mixed = static_cast<short>(Blend(m, effect, kMax16));
    std::memcpy(music + 2 * i, &mixed, sizeof(mixed));
  };
  for (int i = 0; i < rampSamples; ++i) {
    const int at = position_ + 2 * i;
    const float f = static_cast<float>(at) / static_cast<float>(2 * fadeLength_);
    short sample = 0;
    std::memcpy(&sample, music + 2 * i, sizeof(sample));
    mixAt(i, static_cast<short>(static_cast<int>((1.0f - 0.75f * f) * static_cast<float>(sample))));
  }
  // After the ramp the music is at a quarter: 0.25f x sample is exact, so its truncation is
  // the integer quotient.
  const int done =
      rampSamples + MixQuarterBlocks(music + 2 * rampSamples, &effect_[position_ + 2 * rampSamples],
                                     samples - rampSamples);
  for (int i = done; i < samples; ++i) {
    short sample = 0;
    std::memcpy(&sample, music + 2 * i, sizeof(sample));
    mixAt(i, sample / 4);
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
