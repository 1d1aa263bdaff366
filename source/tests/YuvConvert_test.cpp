// The table converters against libswscale on the same pictures.
#include "YuvConvert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

constexpr int kW = 64;
constexpr int kH = 48;

// Largest difference between two byte sequences of equal length.
int MaxDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

// Random pixels, the same colour over each 2 x 2 block so that sampling the block's top-left
// pixel and averaging the block agree; full-scale values included.
std::vector<uint8_t> BlockPicture(int width, int height, int channels) {
  std::mt19937 random(7);
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * channels);
  for (int y = 0; y < height; y += 2)
    for (int x = 0; x < width; x += 2) {
      uint8_t px[3];
      for (auto& c : px) {
        const unsigned r = random() % 10;
        c = r == 0 ? 0 : r == 1 ? 255 : static_cast<uint8_t>(random());
      }
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
          for (int c = 0; c < channels; ++c)
            out[((y + dy) * width + x + dx) * channels + c] = px[c];
    }
  return out;
}

}  // namespace

TEST(YuvConvert, RgbToYuvMatchesFullRangeSwscale) {
  InitYuvTables();
  const std::vector<uint8_t> rgb = BlockPicture(kW, kH, 3);  // bottom row first
  std::vector<uint8_t> ours(kW * kH * 3 / 2);
  Rgb24ToYuv420(rgb.data(), ours.data(), kW, kH);

  SwsContext* ctx = sws_getContext(kW, kH, AV_PIX_FMT_RGB24, kW, kH, AV_PIX_FMT_YUV420P,
                                   SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  const int* table = sws_getCoefficients(SWS_CS_ITU601);
  sws_setColorspaceDetails(ctx, table, 1, table, 1, 0, 1 << 16, 1 << 16);
  std::vector<uint8_t> theirs(ours.size());
  // Read the bottom-up picture top row first.
  const uint8_t* src[1] = {rgb.data() + (kH - 1) * kW * 3};
  const int srcStride[1] = {-kW * 3};
  uint8_t* dst[3] = {theirs.data(), theirs.data() + kW * kH, theirs.data() + kW * kH * 5 / 4};
  const int dstStride[3] = {kW, kW / 2, kW / 2};
  ASSERT_EQ(sws_scale(ctx, src, srcStride, 0, kH, dst, dstStride), kH);
  sws_freeContext(ctx);

  // Three products truncated one by one: at most three levels from rounded arithmetic.
  EXPECT_LE(MaxDiff(ours, theirs), 3);
  // Orientation: the picture's top row (last in memory) is the first Y row.
  const uint8_t* top = rgb.data() + (kH - 1) * kW * 3;
  EXPECT_NEAR(ours[0], 0.299 * top[0] + 0.587 * top[1] + 0.114 * top[2], 2);
}

TEST(YuvConvert, RgbToYuvAddsTheProductsTruncatedOneByOne) {
  InitYuvTables();
  // Every red and green value meets many blue values; rows bottom first.
  constexpr int w = 256, h = 256;
  std::vector<uint8_t> rgb(w * h * 3);
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = rgb.data() + ((h - 1 - row) * w + x) * 3;
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(row);
      p[2] = static_cast<uint8_t>(x * 37 + row * 11);
    }
  std::vector<uint8_t> out(w * h * 3 / 2);
  Rgb24ToYuv420(rgb.data(), out.data(), w, h);
  auto t = [](double product) { return static_cast<int>(product); };
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = rgb.data() + ((h - 1 - row) * w + x) * 3;
      const int r = p[0], g = p[1], b = p[2];
      ASSERT_EQ(out[row * w + x], (t(0.299 * r) + t(0.587 * g) + t(0.114 * b)) & 0xFF) << x;
      if (row % 2 != 0 || x % 2 != 0) continue;
      const int c = row / 2 * w / 2 + x / 2;
      ASSERT_EQ(out[w * h + c], (t(0.5 * b) - t(0.1687 * r) - t(0.3313 * g) - 128) & 0xFF) << x;
      ASSERT_EQ(out[w * h * 5 / 4 + c], (t(0.5 * r) - t(0.4187 * g) - t(0.0813 * b) - 128) & 0xFF)
          << x;
    }
}

TEST(YuvConvert, ChromaComesFromTheTopLeftPixelOfEachBlock) {
  InitYuvTables();
  // 2 x 2 picture: the top-left pixel (last row in memory, first pixel) is pure red.
  const std::vector<uint8_t> rgb = {0,   0, 255, 0, 0, 255,   // bottom row: blue
                                    255, 0, 0,   0, 0, 255};  // top row: red, blue
  std::vector<uint8_t> out(6);
  Rgb24ToYuv420(rgb.data(), out.data(), 2, 2);
  EXPECT_EQ(out[0], 76);   // Y of red
  EXPECT_EQ(out[1], 29);   // Y of blue
  EXPECT_EQ(out[4], 85);   // U of red: -0.1687 x 255 + 128, truncated
  EXPECT_EQ(out[5], 255);  // V of red: 127 + 128
}

TEST(YuvConvert, YuvToRgbMatchesSwscaleAndComesOutBottomRowFirst) {
  InitYuvTables();
  std::vector<uint8_t> yuv(kW * kH * 3 / 2);
  std::mt19937 random(3);
  for (auto& b : yuv) {
    const unsigned r = random() % 10;
    b = r == 0 ? 0 : r == 1 ? 255 : static_cast<uint8_t>(random());
  }
  const uint8_t* y = yuv.data();
  const uint8_t* u = y + kW * kH;
  const uint8_t* v = u + kW * kH / 4;
  std::vector<uint8_t> ours(kW * kH * 3);
  Yuv420ToRgb24(y, u, v, ours.data(), kW, kH);

  SwsContext* ctx = sws_getContext(kW, kH, AV_PIX_FMT_YUV420P, kW, kH, AV_PIX_FMT_BGR24,
                                   SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  std::vector<uint8_t> theirs(ours.size());
  const uint8_t* src[3] = {y, u, v};
  const int srcStride[3] = {kW, kW / 2, kW / 2};
  uint8_t* dst[1] = {theirs.data() + (kH - 1) * kW * 3};  // written bottom row first
  const int dstStride[1] = {-kW * 3};
  ASSERT_EQ(sws_scale(ctx, src, srcStride, 0, kH, dst, dstStride), kH);
  sws_freeContext(ctx);

  EXPECT_LE(MaxDiff(ours, theirs), 3);
}
