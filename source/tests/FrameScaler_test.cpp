#include "FrameScaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "ThinLines.h"

extern "C" {
#include <libswscale/swscale.h>
}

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

// 24-bit pictures scaled into the same byte order take a faster filter than libswscale's: a
// viewer sees no difference. On a smooth picture no level differs by more than 4 of 255 (about
// the step between neighbouring shades of a gradient) in upscaling or downscaling, and flat
// areas keep their exact colour.
TEST(FrameScaler, TheFastPathLooksLikeLibswscale) {
  constexpr int w = 640, h = 480;
  std::vector<uint8_t> smooth(w * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &smooth[(y * w + x) * 3];
      p[0] = static_cast<uint8_t>(127 + 120 * std::sin(x * 0.05) * std::cos(y * 0.03));
      p[1] = static_cast<uint8_t>(40 + y / 3);
      p[2] = static_cast<uint8_t>(128 + 100 * std::sin(std::hypot(x - 320, y - 240) * 0.02));
    }
  for (const auto& [tw, th] : {std::pair{240, 180}, std::pair{320, 240}, std::pair{96, 72},
                               std::pair{400, 300}, std::pair{960, 720}}) {
    SCOPED_TRACE(testing::Message() << tw << " x " << th);
    std::vector<uint8_t> fast(tw * th * 3), reference(tw * th * 3);
    FrameScaler scaler(ScalerPixels::kRgb24, ScalerPixels::kRgb24, ScalerFilter::kBilinear);
    ASSERT_TRUE(scaler.Scale(smooth.data(), w, h, w * 3, fast.data(), tw, th, tw * 3));
    SwsContext* ctx = sws_getContext(w, h, AV_PIX_FMT_RGB24, tw, th, AV_PIX_FMT_RGB24, SWS_BILINEAR,
                                     nullptr, nullptr, nullptr);
    const uint8_t* src[1] = {smooth.data()};
    const int srcStride[1] = {w * 3};
    uint8_t* dst[1] = {reference.data()};
    const int dstStride[1] = {tw * 3};
    ASSERT_EQ(sws_scale(ctx, src, srcStride, 0, h, dst, dstStride), th);
    sws_freeContext(ctx);
    int worst = 0;
    for (size_t i = 0; i < fast.size(); ++i)
      worst = std::max(worst, std::abs(fast[i] - reference[i]));
    EXPECT_LE(worst, 4);

    const std::vector<uint8_t> white(w * h * 3, 255);
    ASSERT_TRUE(scaler.Scale(white.data(), w, h, w * 3, fast.data(), tw, th, tw * 3));
    EXPECT_TRUE(std::all_of(fast.begin(), fast.end(), [](uint8_t v) { return v == 255; }));
  }
}

// Shrunk more than 2:1, lines thinner than the ratio stay as grey wherever they fall, at least
// half as light as libswscale's bilinear keeps them: 3:1 and 4:1 (a full-HD or phone picture
// into the frame), the compositor's inset, and a desktop strip shrunk across and stretched down.
TEST(FrameScaler, ThinLinesStayWhenShrunkAsLibswscaleKeepsThem) {
  struct Case {
    int width, height, targetWidth, targetHeight;
    bool down;
  } const cases[] = {
      {1920, 1440, 640, 480, true},  {1920, 1440, 640, 480, false}, {2560, 1920, 640, 480, true},
      {2560, 1920, 640, 480, false}, {640, 480, 240, 180, true},    {640, 480, 240, 180, false},
      {1920, 240, 640, 480, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " to " << c.targetWidth
                                    << " x " << c.targetHeight << (c.down ? " down" : " across"));
    const thinlines::Picture picture = thinlines::Lines(c.width, c.height, c.down);
    std::vector<uint8_t> shrunk(c.targetWidth * c.targetHeight * 3);
    FrameScaler scaler(ScalerPixels::kRgb24, ScalerPixels::kRgb24, ScalerFilter::kBilinear);
    ASSERT_TRUE(scaler.Scale(picture.bytes.data(), c.width, c.height, picture.rowLength,
                             shrunk.data(), c.targetWidth, c.targetHeight, c.targetWidth * 3));
    const std::vector<uint8_t> reference =
        thinlines::ShrunkByLibswscale(picture, c.targetWidth, c.targetHeight);
    ASSERT_FALSE(reference.empty());
    const std::vector<int> ours = thinlines::Contrasts(picture, shrunk.data(), c.targetWidth,
                                                       c.targetHeight, c.targetWidth * 3);
    const std::vector<int> theirs = thinlines::Contrasts(picture, reference.data(), c.targetWidth,
                                                         c.targetHeight, c.targetWidth * 3);
    for (size_t i = 0; i < ours.size(); ++i) {
      ASSERT_GE(theirs[i], 20) << "line " << picture.at[i];
      EXPECT_GE(2 * ours[i], theirs[i]) << "line " << picture.at[i];
    }
  }
}
