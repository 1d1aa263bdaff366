/*
 * Finds a PCM block's peak sample magnitude as a percent of full scale, reading 8-bit samples as
 * unsigned and 16-, 24- and 32-bit samples as signed little-endian.
 */
#include "utility/Volume.h"

#include <algorithm>
#include <cstdint>

int UpdateVolume(const void* pcm, int count, int bytesPerSample, int channels) {
  if (pcm == nullptr || count <= 0 || channels <= 0 || bytesPerSample < 1 || bytesPerSample > 4)
    return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(pcm);
  // 8-bit samples are unsigned around 128; wider ones are signed.
  const std::int64_t fullScale = std::int64_t{1} << (8 * bytesPerSample - 1);
  std::int64_t peak = 0;
  for (int i = 0; i < count; ++i, bytes += bytesPerSample) {
    std::int64_t value = 0;
    if (bytesPerSample == 1) {
      value = std::int64_t{bytes[0]} - 128;
    } else {
      std::uint32_t raw = 0;
      for (int b = 0; b < bytesPerSample; ++b) raw |= std::uint32_t{bytes[b]} << (8 * b);
      const int shift = 32 - 8 * bytesPerSample;
      // The sample's bytes are shifted to the top of 32 bits and shifted back arithmetically,
      // which sign-extends them: 24-bit 0xFFFFFF becomes -1.
      value = static_cast<std::int32_t>(raw << shift) >> shift;
    }
    peak = std::max(peak, value < 0 ? -value : value);
  }
  // For 16-bit samples a peak of 16384 over 32768 gives 50, and -32768 gives 100.
  return static_cast<int>(std::min<std::int64_t>(100, peak * 100 / fullScale));
}
