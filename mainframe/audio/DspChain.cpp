/*
 * Runs each decoded block through the enabled stages and hands the result to the gatherer in its
 * fixed format. Process works on `in` in place for vocal removal and the mix. It then either
 * pitch-shifts into `out` or copies `in` there. Finally it passes `out` to ToGatherFormat.
 * ToGatherFormat resamples other formats linearly to stereo 16-bit. It keeps the fractional
 * position and the last frame between calls, so consecutive blocks join without a seam. The
 * converted samples live in a reused member buffer.
 */
#include "DspChain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One sample of any depth the engine may deliver, on the 16-bit scale.
int SampleAt(const unsigned char* p, int bytes, bool isFloat) {
  if (isFloat) {
    float f = 0.0f;
    std::memcpy(&f, p, sizeof(f));
    return static_cast<int>(std::clamp(std::trunc(f), -32768.0f, 32767.0f));
  }
  switch (bytes) {
    case 1:
      // Unsigned 8-bit is centred on 128, so 0 maps to -32768 and 255 to 32512.
      return (p[0] - 128) * 256;
    case 2:
      // Little-endian bytes; the cast to short sign-extends, so 0xFF,0xFF gives -1.
      return static_cast<short>(p[0] | (p[1] << 8));
    default:
      // Deeper integers keep their top 16 bits.
      return static_cast<signed char>(p[bytes - 1]) * 256 + p[bytes - 2];
  }
}

}  // namespace

DspChain::DspChain() {
  pitch_.setSetting(e::SoundPitch::kSequenceMs, 40);
  pitch_.setSetting(e::SoundPitch::kSeekWindowMs, 15);
  pitch_.setSetting(e::SoundPitch::kOverlapMs, 8);
}

DspChain::HandOff DspChain::Process(void* in, int inBytes, void* out, int* outBytes, int sampleRate,
                                    int channels, int bitsPerSample, int floatFlag) {
  // A missing or negative room counts as zero, so nothing is written to `out`.
  const int room = outBytes != nullptr ? std::max(*outBytes, 0) : 0;
  const bool usable = in != nullptr && inBytes > 0 && channels > 0 && bitsPerSample >= 8;
  if (usable && m_bVocalRemove) {
    // The count is samples over all channels, not frames.
    vocalRemoval_.Process(in, inBytes / (bitsPerSample / 8), bitsPerSample, channels, sampleRate);
  }
  if (usable && m_bSoundMix) {
    // A failed mix or a finished sound switches the stage off until the flag is set again.
    if (!soundMix_.Mix(in, inBytes, channels, sampleRate, bitsPerSample)) m_bSoundMix = false;
    if (soundMix_.GetState() == SoundMix::kFinished) m_bSoundMix = false;
  }
  int written = 0;
  if (usable && m_bSoundPitch) {
    // `written` carries the room in and the pitch stage's output size back.
    written = room;
    pitch_.ProcessBlock(in, static_cast<unsigned>(inBytes), out, &written, sampleRate,
                        static_cast<unsigned>(channels), static_cast<unsigned>(bitsPerSample),
                        floatFlag);
  } else if (in != nullptr && out != nullptr && inBytes > 0) {
    // Without the pitch stage the processed input is the block.
    written = std::min(inBytes, room);
    // memmove because the caller may pass overlapping buffers.
    if (out != in) std::memmove(out, in, static_cast<size_t>(written));
  }
  if (outBytes != nullptr) *outBytes = written;
  return ToGatherFormat(out, written, sampleRate, channels, bitsPerSample, floatFlag);
}

DspChain::HandOff DspChain::ToGatherFormat(const void* pcm, int bytes, int sampleRate, int channels,
                                           int bits, int floatFlag) {
  const bool isFloat = floatFlag != 0;
  // Blocks already in the gatherer's format pass through unconverted and unannounced.
  if (sampleRate == kGatherRate && channels == kGatherChannels && bits == kGatherBits && !isFloat) {
    return {pcm, bytes, false};
  }
  const int sampleBytes = bits / 8;
  if (pcm == nullptr || sampleBytes <= 0 || channels <= 0 || sampleRate <= 0 ||
      (isFloat && bits != 32)) {
    // Unsupported layouts hand over nothing but still announce.
    return {pcm, 0, true};
  }
  // A new source format restarts interpolation, so no frame of the old format blends into the new
  // one.
  if (sampleRate != fromRate_ || channels != fromChannels_) {
    fromRate_ = sampleRate;
    fromChannels_ = channels;
    phase_ = 0.0;
    last_[0] = last_[1] = 0;
  }
  const auto* src = static_cast<const unsigned char*>(pcm);
  const int frames = bytes / (sampleBytes * channels);
  // Frame i of the block, or the previous block's last one at -1; mono is heard on both sides.
  const auto frameAt = [&](int i, int side) -> int {
    if (i < 0) return last_[side];
    const int channel = channels == 1 ? 0 : side;
    return SampleAt(src + (static_cast<size_t>(i) * channels + channel) * sampleBytes, sampleBytes,
                    isFloat);
  };
  // At 48000 Hz the step is about 1.088, so 1024 input frames give about 941 output frames.
  const double step = static_cast<double>(sampleRate) / kGatherRate;
  const size_t most = static_cast<size_t>(frames / step) + 2;
  if (converted_.size() < 2 * most) converted_.resize(2 * most);
  size_t made = 0;
  // Linear interpolation between the frame before `phase` and the one after it.
  while (phase_ < frames && made < most) {
    const int i = static_cast<int>(std::floor(phase_));
    const double t = phase_ - i;
    for (int side = 0; side < 2; ++side) {
      // Phase 0.5 gives i=0, t=0.5: the mean of the previous block's last frame and frame 0.
      const int a = frameAt(i - 1, side);
      const int b = frameAt(i, side);
      converted_[2 * made + side] = static_cast<short>(std::lround(a + (b - a) * t));
    }
    ++made;
    phase_ += step;
  }
  if (frames > 0) {
    last_[0] = static_cast<short>(frameAt(frames - 1, 0));
    last_[1] = static_cast<short>(frameAt(frames - 1, 1));
    // The fractional remainder carries over: a phase of 1024.3 after 1024 frames starts the next
    // block at 0.3.
    phase_ -= frames;
  }
  // Each output frame is two shorts, 4 bytes.
  return {converted_.data(), static_cast<int>(made * 2 * sizeof(short)), true};
}
