#include "FrameScaler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> Noise(size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out(bytes);
  for (auto& b : out) b = static_cast<uint8_t>(random());
  return out;
}

}  // namespace

// Rows padded beyond width x 3 are read with their row length: every row of the picture comes
// through, whatever the padding holds.
TEST(FrameScaler, PaddedSourceRowsScaleLikeThePackedPicture) {
  constexpr int w = 101, h = 50, packed = w * 3, padded = packed + 9;
  const std::vector<uint8_t> picture = Noise(packed * h, 1);
  std::vector<uint8_t> withPadding = Noise(padded * h, 2);
  for (int row = 0; row < h; ++row)
    std::memcpy(withPadding.data() + row * padded, picture.data() + row * packed, packed);

  FrameScaler a(ScalerPixels::kRgb24, ScalerPixels::kRgb24, ScalerFilter::kBilinear);
  FrameScaler b(ScalerPixels::kRgb24, ScalerPixels::kRgb24, ScalerFilter::kBilinear);
  std::vector<uint8_t> fromPacked(64 * 40 * 3), fromPadded(64 * 40 * 3, 0xEE);
  ASSERT_TRUE(a.Scale(picture.data(), w, h, packed, fromPacked.data(), 64, 40, 64 * 3));
  ASSERT_TRUE(b.Scale(withPadding.data(), w, h, padded, fromPadded.data(), 64, 40, 64 * 3));
  EXPECT_EQ(fromPacked, fromPadded);
}

TEST(FrameScaler, NewSizesRebuildTheContext) {
  const std::vector<uint8_t> picture = Noise(80 * 60 * 3, 3);
  FrameScaler reused(ScalerPixels::kRgb24, ScalerPixels::kBgr24, ScalerFilter::kBilinear);
  std::vector<uint8_t> first(40 * 30 * 3), second(20 * 10 * 3), fresh(20 * 10 * 3);
  ASSERT_TRUE(reused.Scale(picture.data(), 80, 60, 240, first.data(), 40, 30, 120));
  ASSERT_TRUE(reused.Scale(picture.data(), 80, 60, 240, second.data(), 20, 10, 60));
  FrameScaler once(ScalerPixels::kRgb24, ScalerPixels::kBgr24, ScalerFilter::kBilinear);
  ASSERT_TRUE(once.Scale(picture.data(), 80, 60, 240, fresh.data(), 20, 10, 60));
  EXPECT_EQ(second, fresh);
}

// Planar 4:2:0 is Y, then U, then V: a flat picture keeps its colour through the scaler.
TEST(FrameScaler, PlanarPicturesAreReadYThenUThenV) {
  constexpr int w = 16, h = 8;
  std::vector<uint8_t> yuv(w * h * 3 / 2);
  std::memset(yuv.data(), 81, w * h);                       // Y of pure red (limited range)
  std::memset(yuv.data() + w * h, 90, w * h / 4);           // U
  std::memset(yuv.data() + w * h * 5 / 4, 240, w * h / 4);  // V
  FrameScaler scaler(ScalerPixels::kYuv420p, ScalerPixels::kRgb24, ScalerFilter::kBilinear);
  std::vector<uint8_t> rgb(w * h * 3);
  ASSERT_TRUE(scaler.Scale(yuv.data(), w, h, 0, rgb.data(), w, h, w * 3));
  EXPECT_NEAR(rgb[0], 255, 3);
  EXPECT_NEAR(rgb[1], 0, 3);
  EXPECT_NEAR(rgb[2], 0, 3);
}

TEST(FrameScaler, EmptySizesProduceNothing) {
  std::vector<uint8_t> picture(640 * 480 * 3);
  FrameScaler scaler(ScalerPixels::kRgb24, ScalerPixels::kRgb24, ScalerFilter::kBilinear);
  EXPECT_FALSE(scaler.Scale(picture.data(), 640, 480, 1920, nullptr, 0, 0, 0));
  EXPECT_FALSE(scaler.Scale(nullptr, 640, 480, 1920, picture.data(), 10, 10, 30));
}
