// The screenshot file: a BMP any reader opens, private to its owner, one at a time.
#include "MgrCaptureScreen.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "ShellFunctions.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Windows.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

namespace {

class CaptureScreenTest : public testsupport::HeadlessTest {};

// Each channel varies differently with x and y, so a swapped row, column or channel shows as a
// mismatch. For example, (2, 3) gives RGB(14, 39, 5); the & 0xFF keeps each channel in 0..255.
COLORREF PixelColour(int x, int y) { return RGB((x * 7) & 0xFF, (y * 13) & 0xFF, (x + y) & 0xFF); }

// A 32-bit w x h bitmap whose pixel (x, y), top row first, is colour(x, y).
template <class Colour>
HBITMAP MakeBitmap(int w, int h, Colour colour) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  // A 32-bit BI_RGB pixel is laid out as blue, green, red and a reserved byte, so the COLORREF is
  // split into that order and the pointer advances 4 bytes.
  auto* pixel = static_cast<BYTE*>(bits);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x, pixel += 4) {
      const COLORREF c = colour(x, y);
      pixel[0] = GetBValue(c), pixel[1] = GetGValue(c), pixel[2] = GetRValue(c), pixel[3] = 0;
    }
  return bitmap;
}

}  // namespace

TEST_F(CaptureScreenTest, An24BitFileWithAnOddWidthReadsBackPixelForPixel) {
  constexpr int kW = 33, kH = 17;
  HBITMAP bitmap = MakeBitmap(kW, kH, PixelColour);
  ASSERT_NE(bitmap, nullptr);

  const fs::path file = testsupport::MakeTempDir("bmp") / "shot";
  ASSERT_TRUE(CMgrCaptureScreen::SaveToBmpFile(bitmap, win32::FromPath(file)));
  DeleteObject(bitmap);
  // 14 + 40 header bytes, rows of 33 * 3 = 99 bytes padded to 100.
  EXPECT_EQ(fs::file_size(file), 14u + 40u + 100u * kH);
  // Only the owner's read and write bits may be set: no group or other access and no execute bit.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  GError* error = nullptr;
  // The type is given explicitly because the file "shot" has no extension to identify it as BMP.
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", &error);
  ASSERT_NE(loader, nullptr);
  const std::string bytes = testsupport::ReadFile(file);
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                      bytes.size(), &error));
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader, &error));
  GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader);
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(gdk_pixbuf_get_width(picture), kW);
  ASSERT_EQ(gdk_pixbuf_get_height(picture), kH);
  const int stride = gdk_pixbuf_get_rowstride(picture);
  const int channels = gdk_pixbuf_get_n_channels(picture);
  const guchar* pixels = gdk_pixbuf_get_pixels(picture);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // The pixbuf's rows may be padded, so the row start uses the stride and the pixel offset
      // uses the channel count.
      const guchar* p = pixels + y * stride + x * channels;
      const COLORREF want = PixelColour(x, y);
      // Pixbuf pixels are stored red, green, blue, which is the order RGB takes its arguments.
      ASSERT_EQ(RGB(p[0], p[1], p[2]), want) << x << "," << y;
    }
  // The pixbuf belongs to the loader, so only the loader is released.
  g_object_unref(loader);
}

// On a display of 8 bits or fewer the file is indexed, and its colour table holds the colours
// its pixels stand for: a reader sees black, white and the primaries where they were.
TEST_F(CaptureScreenTest, IndexedFilesCarryTheirColourTable) {
  constexpr int kW = 16, kH = 4;
  // Row y is filled with colours[y], so each row is one flat colour.
  const COLORREF colours[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 0, 255)};
  HBITMAP bitmap = MakeBitmap(kW, kH, [&](int, int y) { return colours[y]; });
  ASSERT_NE(bitmap, nullptr);
  const fs::path dir = testsupport::MakeTempDir("indexed");
  for (int displayBits : {8, 4, 1}) {
    SCOPED_TRACE(displayBits);
    // The name holds spaces and Chinese characters and is passed through FromUtf8, so the save
    // must handle a non-ASCII path.
    const fs::path file = dir / ("屏幕 截图 " + std::to_string(displayBits));
    ASSERT_TRUE(
        CMgrCaptureScreen::SaveToBmpFile(bitmap, win32::FromUtf8(file.string()), displayBits));
    GError* error = nullptr;
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(file.c_str(), &error);
    ASSERT_NE(picture, nullptr);
    const int stride = gdk_pixbuf_get_rowstride(picture);
    const int channels = gdk_pixbuf_get_n_channels(picture);
    const guchar* pixels = gdk_pixbuf_get_pixels(picture);
    for (int y = 0; y < kH; ++y) {
      // One bit tells only dark from light.
      const bool light = y == 1;
      const COLORREF want =
          displayBits == 1 ? (light ? RGB(255, 255, 255) : RGB(0, 0, 0)) : colours[y];
      // The rightmost pixel of each row is sampled; since each row is one colour, it stands for
      // the row.
      const guchar* p = pixels + y * stride + (kW - 1) * channels;
      EXPECT_EQ(RGB(p[0], p[1], p[2]), want) << "row " << y;
    }
    g_object_unref(picture);
  }
  DeleteObject(bitmap);
}

TEST_F(CaptureScreenTest, EachCaptureIsANewScreenSizedFileAndLeftoversGo) {
  ASSERT_TRUE(MakeAppDataFolder());
  const fs::path data = win32::ToUtf8(GetAppDataFolder());
  // A file named like a capture with only digits after the prefix is expected to be gone after
  // Capture.
  testsupport::WriteFile(data / "_CaptureScreen_12345", "left by a crash");
  // The singer's own, named alike.
  const std::vector<fs::path> singers = {data / "_CaptureScreen_12345.bmp",
                                         data / "_CaptureScreen_我的", data / "_CaptureScreen_"};
  // An extension, a non-digit suffix or an empty suffix marks these as not leftovers, so each must
  // survive. The directory below must also survive, even though its suffix is digits.
  for (const fs::path& p : singers) testsupport::WriteFile(p, "the singer's own");
  fs::create_directory(data / "_CaptureScreen_7");
  CMgrCaptureScreen capture;
  ASSERT_TRUE(capture.Capture());
  const fs::path shot = win32::ToUtf8(capture.GetPath());
  EXPECT_EQ(shot.parent_path(), data);
  // rfind with position 0 only matches at the start, so this is a starts-with check on the prefix.
  EXPECT_EQ(shot.filename().string().rfind("_CaptureScreen_", 0), 0u);
  EXPECT_FALSE(fs::exists(data / "_CaptureScreen_12345"));
  for (const fs::path& p : singers) EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::is_directory(data / "_CaptureScreen_7"));
  const std::string bytes = testsupport::ReadFile(shot);
  ASSERT_GE(bytes.size(), 54u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  int32_t width = 0, height = 0;
  // Width and height are the BMP info header's signed 32-bit fields at offsets 18 and 22, copied
  // in host byte order.
  std::memcpy(&width, bytes.data() + 18, 4);
  std::memcpy(&height, bytes.data() + 22, 4);
  // Both dimensions equal the screen's, showing the whole primary screen was captured.
  EXPECT_EQ(width, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(height, GetSystemMetrics(SM_CYSCREEN));
  // DeleteFile removes the file named by GetPath.
  capture.DeleteFile();
  EXPECT_FALSE(fs::exists(shot));
}
