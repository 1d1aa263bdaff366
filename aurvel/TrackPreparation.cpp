#include "TrackPreparation.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

int MixDownToMono(short* track, int count) {
  const int mono = count / 2;
  for (int i = 0; i < mono; ++i) {
    track[i] = static_cast<short>(track[2 * i] / 2 + track[2 * i + 1] / 2);
  }
  return mono;
}

bool IsSilentTrack(const short* track, int count) {
  int64_t sum = 0;
  for (int i = 0; i < count; ++i) sum += std::abs(static_cast<int>(track[i]));
  return sum < 1000;
}

bool ResampleTo8000(short* track, int count, int rate, int channels, int bits, int* newCount) {
  return ResampleStartTo8000(track, count, rate, channels, bits, std::numeric_limits<int>::max(),
                             newCount);
}

bool ResampleStartTo8000(short* track, int count, int rate, int channels, int bits, int wanted,
                         int* newCount) {
  if (track == nullptr || channels < 1 || rate < 8000 || bits != 16) return false;
  if (static_cast<int64_t>(count) < static_cast<int64_t>(rate) * channels * 8) return false;

  const float ratio = static_cast<float>(rate) / 8000.0f;
  const int frames = count / channels;
  const int wholeSeconds = static_cast<int>(count / (static_cast<int64_t>(rate) * channels));
  const int result = wholeSeconds * 8000;
  const int limit = std::min(result, wanted);

  // Only the rate changes: the transposer with its anti-alias low-pass at 0.5 / ratio.
  soundtouch::SoundTouch transposer;
  transposer.setSampleRate(static_cast<unsigned>(rate));
  transposer.setChannels(static_cast<unsigned>(channels));
  transposer.setSetting(SETTING_USE_AA_FILTER, 1);
  transposer.setRate(ratio);

  // Fed in large pieces: one put of a whole song costs the library time quadratic in its length
  // (minutes for a song), while each piece boundary moves the output by a fraction of a sample.
  // The pieces stay the same whatever is wanted, so a shorter run writes the same samples.
  constexpr int kPieceFrames = 1 << 18;
  constexpr int kReceiveFrames = 8192;
  std::vector<float> input(static_cast<size_t>(std::min(frames, kPieceFrames)) * channels);
  std::vector<float> piece(static_cast<size_t>(kReceiveFrames) * channels);
  int written = 0;  // values written over the track so far
  auto drain = [&] {
    for (;;) {
      const unsigned got = transposer.receiveSamples(piece.data(), kReceiveFrames);
      if (got == 0) return;
      // Never past the caller's buffer, whatever the resampler hands out.
      const int values = std::min(static_cast<int>(got) * channels, count - written);
      for (int i = 0; i < values; ++i) {
        const float v = std::nearbyint(piece[i]);
        track[written + i] = static_cast<short>(std::clamp(v, -32768.0f, 32767.0f));
      }
      written += values;
    }
  };
  for (int frame = 0; frame < frames && written < limit; frame += kPieceFrames) {
    const int n = std::min(kPieceFrames, frames - frame);
    // The output never runs ahead of what went in (the rate only goes down), so the piece
    // still holds input-rate samples.
    const short* from = track + static_cast<size_t>(frame) * channels;
    const int values = n * channels;
    for (int i = 0; i < values; ++i) input[i] = from[i];
    transposer.putSamples(input.data(), static_cast<unsigned>(n));
    drain();
  }

  // Past what the resampler delivered the buffer still holds input-rate samples.
  if (written < limit) std::fill(track + written, track + limit, short{0});
  *newCount = result;
  return true;
}
