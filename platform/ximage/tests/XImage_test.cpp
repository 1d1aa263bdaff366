/*
 * Checks CxImage against small inputs built in memory: bitmaps from the shared fixtures, PNGs
 * written through libpng's simplified API, pixels handed to CreateFromArray, and a GIF written by
 * a fixture. Each test decodes or creates an image, then inspects the bottom-up blue-green-red
 * rows and the alpha plane that GetBits and AlphaGet expose. The tests also cover the JPEG memory
 * and file round trips, failures on junk or a mismatched format, GIF frame retrieval and
 * nearest-pixel resampling.
 */
#include "ximage/XImage.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <fstream>

#include "testsupport/MediaFixtures.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"

namespace {

// The picture's top row red, the rest blue.
std::vector<std::uint8_t> BmpBytes(int w, int h) {
  const std::string f = testsupport::BmpBytes(w, h, {255, 0, 0}, {0, 0, 255});
  return {f.begin(), f.end()};
}

std::vector<std::uint8_t> PngBytes(int w, int h, bool alpha) {
  // Every pixel is red 10, green 20, blue 30; pixel 0 gets alpha 0 and the rest get 200.
  std::vector<std::uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = 10;
    rgba[i + 1] = 20;
    rgba[i + 2] = 30;
    rgba[i + 3] = static_cast<std::uint8_t>(i / 4 == 0 ? 0 : 200);  // top-left transparent
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // A null buffer makes libpng report only the size it needs.
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
  std::vector<std::uint8_t> out(size);
  if (!alpha) {
    // Drop the alpha channel by writing RGB.
    std::vector<std::uint8_t> rgb;
    // Copies the first three bytes of each pixel, dropping alpha.
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), &rgba[i], &rgba[i + 3]);
    image.format = PNG_FORMAT_RGB;
    // The RGB file's size differs from the RGBA one, so it is measured again before the real
    // write.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
    out.resize(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr);
  } else {
    png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
  }
  out.resize(size);
  return out;
}

}  // namespace

TEST(XImage, BmpDecodesBottomUpWithRowsPaddedToFourBytes) {
  const auto bmp = BmpBytes(5, 3);
  CxImage image;
  ASSERT_TRUE(image.Decode(bmp.data(), static_cast<std::uint32_t>(bmp.size()), CXIMAGE_FORMAT_BMP));
  EXPECT_EQ(image.GetWidth(), 5u);
  // Five pixels of three bytes make 15, padded to 16.
  EXPECT_EQ(image.GetEffWidth(), 16u);
  // The last row in memory is the picture's top: red, stored blue-green-red.
  const std::uint8_t* top = image.GetBits(2);
  EXPECT_EQ(top[0], 0);
  EXPECT_EQ(top[2], 255);
  // Row 0 is the picture's bottom, which is blue, so its first stored byte is 255.
  EXPECT_EQ(image.GetBits(0)[0], 255);
}

TEST(XImage, PngKeepsItsAlphaAndAPngWithoutAlphaHasNone) {
  const auto withAlpha = PngBytes(4, 2, true);
  CxImage image;
  ASSERT_TRUE(image.Decode(withAlpha.data(), static_cast<std::uint32_t>(withAlpha.size()),
                           CXIMAGE_FORMAT_PNG));
  ASSERT_TRUE(image.AlphaIsValid());
  // With height 2, row 1 is the top row, where the transparent pixel sits.
  EXPECT_EQ(image.AlphaGet(0, 1), 0);  // top-left, rows bottom-up
  EXPECT_EQ(image.AlphaGet(1, 1), 200);
  EXPECT_EQ(image.GetBits(0)[0], 30);  // blue first
  const auto opaque = PngBytes(4, 2, false);
  ASSERT_TRUE(
      image.Decode(opaque.data(), static_cast<std::uint32_t>(opaque.size()), CXIMAGE_FORMAT_PNG));
  EXPECT_FALSE(image.AlphaIsValid());
}

TEST(XImage, JpegSurvivesMemoryAndFileRoundTrips) {
  std::vector<std::uint8_t> top(64 * 48 * 3);
  // Byte 2 of each blue-green-red pixel is red.
  for (size_t i = 0; i < top.size(); i += 3) top[i + 2] = 200;  // red, top row first
  CxImage image;
  ASSERT_TRUE(image.CreateFromArray(top.data(), 64, 48, 24, 64 * 3, true));
  std::uint8_t* buffer = nullptr;
  std::int32_t size = 0;
  ASSERT_TRUE(image.Encode(buffer, size, CXIMAGE_FORMAT_JPG));
  CxImage back;
  ASSERT_TRUE(back.Decode(buffer, static_cast<std::uint32_t>(size), CXIMAGE_FORMAT_JPG));
  CxImage::FreeMemory(buffer);
  // JPEG is lossy, hence the tolerance; the file round trip below adds a second lossy pass and a
  // wider one.
  EXPECT_NEAR(back.GetBits(10)[2], 200, 4);
  const std::wstring path = win32::FromPath(testsupport::MakeTempDir("ximage") / "a.jpg");
  ASSERT_TRUE(back.Save(path.c_str(), CXIMAGE_FORMAT_JPG));
  CxImage loaded(path.c_str(), CXIMAGE_FORMAT_JPG);
  ASSERT_TRUE(loaded.IsValid());
  EXPECT_EQ(loaded.GetHeight(), 48u);
  // Row 47 is the top of a 48-row bitmap.
  EXPECT_NEAR(loaded.GetBits(47)[2], 200, 6);
}

TEST(XImage, GarbageOrTheWrongFormatLeavesNoPicture) {
  const std::vector<std::uint8_t> junk(300, 0x5A);
  const auto bmp = BmpBytes(4, 4);
  for (std::uint32_t format :
       {CXIMAGE_FORMAT_BMP, CXIMAGE_FORMAT_JPG, CXIMAGE_FORMAT_PNG, CXIMAGE_FORMAT_GIF}) {
    CxImage image;
    EXPECT_FALSE(image.Decode(junk.data(), 300, format)) << format;
    EXPECT_FALSE(image.IsValid());
  }
  CxImage image;
  // Bitmap bytes carry no JPEG header, so the JPEG decoder rejects them.
  EXPECT_FALSE(
      image.Decode(bmp.data(), static_cast<std::uint32_t>(bmp.size()), CXIMAGE_FORMAT_JPG));
  EXPECT_FALSE(image.Load(L"/nonexistent/x.png", CXIMAGE_FORMAT_PNG));
}

TEST(XImage, AnimatedGifKeepsEveryFrame) {
  const auto gif = testsupport::WriteVideo(testsupport::MakeTempDir("gif"), "a.gif", "gif", "gif",
                                           35, 32, 24, 0, 255, 0);
  ASSERT_FALSE(gif.empty());
  CxImage image;
  image.SetRetreiveAllFrames(true);
  ASSERT_TRUE(image.Load(win32::FromPath(gif).c_str(), CXIMAGE_FORMAT_GIF));
  EXPECT_EQ(image.GetNumFrames(), 35);
  ASSERT_NE(image.GetFrame(34), nullptr);
  EXPECT_EQ(image.GetFrame(35), nullptr);
  // Byte 1 of a blue-green-red pixel is green.
  EXPECT_NEAR(image.GetFrame(0)->GetBits(0)[1], 255, 8);
}

TEST(XImage, NearestResampleStretchesWithoutKeepingTheAspect) {
  const std::uint8_t px[] = {1, 2, 3, 4, 5, 6, 0, 0};  // two pixels, one row
  CxImage image;
  ASSERT_TRUE(image.CreateFromArray(px, 2, 1, 24, 8, false));
  ASSERT_TRUE(image.Resample(4, 3, 1));
  EXPECT_EQ(image.GetEffWidth(), 12u);
  const std::uint8_t* row = image.GetBits(2);
  // Output x = 1 maps to source x = 1 * 2 / 4 = 0, whose blue byte is 1; x = 2 maps to source x =
  // 1, whose blue byte is 4. Every output row maps to the single source row.
  EXPECT_EQ(row[3], 1);
  EXPECT_EQ(row[6], 4);
}
