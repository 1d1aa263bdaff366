/*
 * Tests that Gdiplus::Bitmap::FromStream reads a PNG from a global-memory stream starting at the
 * stream's current offset, and that the picture's alpha reaches the HBITMAP it converts to.
 * TwoPixelPng writes a known 2 x 1 picture through win32::SaveBitmapPng and reads the file back as
 * bytes. StreamOf wraps bytes in a stream that owns its block. Unreadable or missing input still
 * yields a Bitmap object, one whose status reports the failure.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "com/Stream.h"
#include "testsupport/Sandbox.h"
#include "win32/GdiPlus.h"
#include "win32/Memory.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace {

// A stream over the bytes, read from the given offset.
IStream* StreamOf(const std::string& bytes, LONGLONG offset = 0) {
  // The block is handed to the stream with deleteOnRelease, so the stream's last Release frees it.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  IStream* s = nullptr;
  EXPECT_EQ(CreateStreamOnHGlobal(block, TRUE, &s), S_OK);
  LARGE_INTEGER at{};
  at.QuadPart = offset;
  // Starts reading past a prefix, so the reader must take the stream as positioned and not rewind
  // to zero.
  s->Seek(at, STREAM_SEEK_SET, nullptr);
  return s;
}

// A 2 x 1 PNG: opaque red, then green at half alpha.
std::string TwoPixelPng() {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 2;
  // A negative height gives a top-down bitmap, so the first bytes are the leftmost pixel.
  info.bmiHeader.biHeight = -1;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // Bytes run blue, green, red, alpha. Red at 255 is opaque; green with alpha 128 is stored
  // premultiplied, so 255 * 128 / 255 gives 128.
  const BYTE pixels[8] = {0, 0, 255, 255, 0, 128, 0, 128};  // premultiplied BGRA
  std::memcpy(bits, pixels, sizeof(pixels));
  const auto path = testsupport::MakeTempDir("gdiplus") / "two.png";
  EXPECT_TRUE(win32::SaveBitmapPng(dib, win32::FromPath(path), true));
  DeleteObject(dib);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(GdiPlusStreamTest, PictureFromTheStreamKeepsItsAlphaInTheBitmap) {
  const std::string png = TwoPixelPng();
  // The four bytes of "junk" are skipped by the offset 4, leaving the stream at the PNG signature.
  IStream* stream = StreamOf("junk" + png, 4);
  Gdiplus::Bitmap* image = Gdiplus::Bitmap::FromStream(stream);
  ASSERT_EQ(image->GetLastStatus(), Gdiplus::Ok);
  EXPECT_EQ(image->GetWidth(), 2u);
  EXPECT_EQ(image->GetHeight(), 1u);
  HBITMAP bitmap = nullptr;
  ASSERT_EQ(image->GetHBITMAP(Gdiplus::Color(0, 0, 0, 0), &bitmap), Gdiplus::Ok);
  BITMAP shape{};
  ASSERT_NE(GetObjectW(bitmap, sizeof(shape), &shape), 0);
  EXPECT_EQ(shape.bmBitsPixel, 32);
  const auto* got = static_cast<const BYTE*>(shape.bmBits);
  ASSERT_NE(got, nullptr);
  const BYTE want[8] = {0, 0, 255, 255, 0, 128, 0, 128};
  // One step of tolerance allows for rounding when alpha is premultiplied or unpremultiplied.
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(got[i], want[i], 1) << i;
  DeleteObject(bitmap);
  delete image;

  // The stream is where it was, so its keeper can hand it out again.
  Gdiplus::Bitmap* again = Gdiplus::Bitmap::FromStream(stream);
  EXPECT_EQ(again->GetLastStatus(), Gdiplus::Ok);
  delete again;
  stream->Release();
}

TEST(GdiPlusStreamTest, UnreadablePictureReportsAndGivesNoBitmap) {
  // Both text that is no picture and an empty stream must fail.
  for (const std::string& bytes : {std::string("not a picture"), std::string()}) {
    IStream* stream = StreamOf(bytes);
    Gdiplus::Bitmap* image = Gdiplus::Bitmap::FromStream(stream);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(image->GetLastStatus(), Gdiplus::Ok);
    // A non-null sentinel shows the failed call actively clears the output.
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
    EXPECT_NE(image->GetHBITMAP(Gdiplus::Color(0, 0, 0, 0), &bitmap), Gdiplus::Ok);
    EXPECT_EQ(bitmap, nullptr);
    delete image;
    stream->Release();
  }
  // Even without a stream, an object comes back and its status carries the error.
  Gdiplus::Bitmap* none = Gdiplus::Bitmap::FromStream(nullptr);
  EXPECT_NE(none->GetLastStatus(), Gdiplus::Ok);
  delete none;
}

}  // namespace
