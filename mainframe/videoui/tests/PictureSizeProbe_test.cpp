#include "PictureSizeProbe.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void PutLe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutBe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}

Bytes Gif(int w, int h) {
  Bytes b(30, 0);
  b[0] = 'G', b[1] = 'I', b[2] = 'F';
  b[6] = static_cast<uint8_t>(w & 0xFF), b[7] = static_cast<uint8_t>(w >> 8);
  b[8] = static_cast<uint8_t>(h & 0xFF), b[9] = static_cast<uint8_t>(h >> 8);
  return b;
}

Bytes Bmp(int32_t w, int32_t h) {
  Bytes b(54, 0);
  b[0] = 'B', b[1] = 'M';
  PutLe32(b, 18, static_cast<uint32_t>(w));
  PutLe32(b, 22, static_cast<uint32_t>(h));
  return b;
}

Bytes Png(uint32_t w, uint32_t h) {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  b.resize(b.size() + 13 + 4, 0);
  PutBe32(b, 16, w);
  PutBe32(b, 20, h);
  return b;
}

// SOI, an APP0 segment, then a frame header with the marker given.
Bytes Jpeg(uint8_t frameMarker, int w, int h) {
  Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};
  b.resize(b.size() + 14, 0);
  const Bytes frame = {0xFF,
                       frameMarker,
                       0x00,
                       0x11,
                       0x08,
                       static_cast<uint8_t>(h >> 8),
                       static_cast<uint8_t>(h & 0xFF),
                       static_cast<uint8_t>(w >> 8),
                       static_cast<uint8_t>(w & 0xFF),
                       3};
  b.insert(b.end(), frame.begin(), frame.end());
  b.resize(b.size() + 20, 0);
  return b;
}

}  // namespace

TEST(PictureSizeProbe, MeasuresEachKindByItsContent) {
  struct Case {
    const wchar_t* kind;
    Bytes data;
    bool ok;
    int w, h;
  } cases[] = {
      {L"GIF", Gif(300, 200), true, 300, 200},
      {L"BMP", Bmp(640, 480), true, 640, 480},
      {L"BMP", Bmp(640, -480), true, 640, 480},  // top-down
      {L"BMP", Bmp(70000, 10), true, 70000, 10},
      {L"BMP", Bmp(10, INT32_MIN), false, 0, 0},
      {L"PNG", Png(5120, 5120), true, 5120, 5120},
      {L"JPG", Jpeg(0xC0, 800, 600), true, 800, 600},
      {L"JPG", Jpeg(0xC2, 1024, 768), true, 1024, 768},  // progressive
      {L"JPG", Jpeg(0xC3, 1024, 768), false, 0, 0},      // lossless: not measured
      {L"PNG", Jpeg(0xC0, 33, 44), true, 33, 44},        // content over extension
      {L"JPG", Png(7, 9), true, 7, 9},
      {L"GIF", Png(7, 9), false, 0, 0},
      {L"TIF", Png(7, 9), false, 0, 0},
      {L"GIF", Bytes(29, 'G'), false, 0, 0},  // short header
  };
  for (const Case& c : cases) {
    int w = -1, h = -1;
    EXPECT_EQ(ProbePictureSize(c.kind, c.data, w, h), c.ok) << static_cast<int>(&c - cases);
    if (c.ok) {
      EXPECT_EQ(w, c.w);
      EXPECT_EQ(h, c.h);
    }
  }
}

TEST(PictureSizeProbe, TruncatedAndCraftedFilesEndWithoutReadingPastTheData) {
  // Every prefix of a good file: never a read beyond it (ASan watches), always an answer.
  for (const Bytes& whole : {Jpeg(0xC0, 800, 600), Png(100, 50)}) {
    for (size_t n = 0; n < whole.size(); ++n) {
      const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      int w = 0, h = 0;
      const bool ok = ProbePictureSize(L"JPG", part, w, h);
      if (ok) {
        EXPECT_GT(w, 0);
      }
    }
  }
  // A segment length of 0 or 1 would never move the walk on; one past the end stops it.
  for (uint8_t low : {0, 1, 0xFF}) {
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, low, 0, 0};
    if (low == 0xFF) b[4] = 0xFF;
    int w = 0, h = 0;
    EXPECT_FALSE(ProbePictureSize(L"JPG", b, w, h));
  }
  // Start of scan or end of image before any frame header: no size.
  for (uint8_t marker : {0xDA, 0xD9}) {
    Bytes b = Jpeg(0xC0, 8, 8);
    b[2] = 0xFF, b[3] = marker;
    int w = 0, h = 0;
    EXPECT_FALSE(ProbePictureSize(L"JPG", b, w, h));
  }
  // An "IHDR" too near the end to hold the size.
  Bytes png = Png(10, 10);
  png.resize(20);
  int w = 0, h = 0;
  EXPECT_FALSE(ProbePictureSize(L"PNG", png, w, h));
}
