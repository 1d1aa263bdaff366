/*
 * Tests UpdateVolume, which scans a block of little-endian PCM and returns the largest sample
 * magnitude as a percent of full scale. LittleEndian builds blocks for any width from 1 to 4
 * bytes, and every case passes 2 as the last argument.
 */
#include "utility/Volume.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<std::uint8_t> LittleEndian(const std::vector<std::int32_t>& samples, int bytes) {
  std::vector<std::uint8_t> out;
  for (std::int32_t s : samples)
    for (int b = 0; b < bytes; ++b) out.push_back(static_cast<std::uint8_t>(s >> (8 * b)));
  return out;
}

TEST(UtilityVolume, PeakOfTheBlockInPercentOfFullScale) {
  struct Case {
    const char* what;
    int bytes;
    std::vector<std::int32_t> samples;
    int level;
  };
  // The result is truncated: 16384/32768 gives 50, 32767 gives 99 and -32768 gives 100. 8-bit
  // samples are unsigned around 128, so 160 is 32/128, which is 25. At 32 bits, 214748365 over
  // 2^31 gives 10.
  const Case cases[] = {
      {"16-bit silence", 2, {0, 0, 0, 0}, 0},
      {"16-bit half scale on the right channel", 2, {100, 16384, -50, 20}, 50},
      {"16-bit most negative", 2, {0, -32768}, 100},
      {"16-bit most positive", 2, {32767, 0}, 99},
      {"8-bit silence sits at 128", 1, {128, 128}, 0},
      {"8-bit bottom", 1, {0, 128}, 100},
      {"8-bit a quarter up", 1, {160, 128}, 25},
      {"24-bit half scale, negative", 3, {-0x400000, 7}, 50},
      {"32-bit a tenth", 4, {0, 214748365}, 10},
  };
  for (const Case& c : cases) {
    const auto pcm = LittleEndian(c.samples, c.bytes);
    EXPECT_EQ(UpdateVolume(pcm.data(), static_cast<int>(c.samples.size()), c.bytes, 2), c.level)
        << c.what;
  }
}

TEST(UtilityVolume, BlocksThatCannotBeReadGiveZero) {
  const std::int16_t loud[2] = {-32768, 32767};
  // A null block, a zero or negative count, a zero last argument, or a width of 5 or 0 each give
  // 0.
  EXPECT_EQ(UpdateVolume(nullptr, 2, 2, 2), 0);
  EXPECT_EQ(UpdateVolume(loud, 0, 2, 2), 0);
  EXPECT_EQ(UpdateVolume(loud, -2, 2, 2), 0);
  EXPECT_EQ(UpdateVolume(loud, 2, 2, 0), 0);
  EXPECT_EQ(UpdateVolume(loud, 1, 5, 1), 0);
  EXPECT_EQ(UpdateVolume(loud, 4, 0, 1), 0);
}

}  // namespace
