/*
 * Checks the GDI layer against Windows pixel rules by drawing into DIB sections and reading their
 * bytes back. Dib creates a section of a given size, depth and row order and selects it into a
 * memory DC. Its destructor undoes that in reverse order. Stride and At turn a top-based (x, y)
 * into a byte address for either row order. The tests cover layout and zero fill, depth conversion
 * and stretching, alpha and transparent blits, pen and rectangle edges, CJK text, regions, icons
 * and font family enumeration.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "win32/Gdi.h"

namespace {

// Owns one DIB section with a memory DC that has it selected. bits points into the section's pixel
// memory, which tests read and write directly.
struct Dib {
  HBITMAP bmp = nullptr;
  BYTE* bits = nullptr;
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
  int w, h, bpp;
  Dib(int width, int height, int bitCount, bool topDown) : w(width), h(height), bpp(bitCount) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // A negative height asks for a top-down DIB, whose first row in memory is the picture's top
    // row.
    bi.bmiHeader.biHeight = topDown ? -h : h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = static_cast<WORD>(bpp);
    void* p = nullptr;
    bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<BYTE*>(p);
    dc = CreateCompatibleDC(nullptr);
    // old keeps the DC's previous bitmap, so the destructor can select it back before deleting the
    // DC and then the bitmap.
    old = SelectObject(dc, bmp);
  }
  ~Dib() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  // Rows are padded to a multiple of 4 bytes. Width 3 at 24 bits is 72 bits, and (72+31)/32*4
  // gives 12 bytes.
  int Stride() const { return ((w * bpp + 31) / 32) * 4; }
  // Pixel at (x, y) counted from the top, whatever the row order in memory.
  BYTE* At(int x, int y, bool topDown) {
    // In bottom-up memory, row y from the top lies h-1-y rows from the start. x is scaled by whole
    // bytes per pixel, so this serves only 24- and 32-bit Dibs.
    return bits + (topDown ? y : h - 1 - y) * Stride() + x * (bpp / 8);
  }
};

TEST(GdiTest, DibSectionsKeepTheWindowsLayout) {
  Dib bottomUp(3, 2, 24, false);
  ASSERT_NE(bottomUp.bits, nullptr);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(bottomUp.bmp, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
  EXPECT_EQ(bm.bmWidthBytes, 12);  // 9 bytes padded to 4
  EXPECT_EQ(bm.bmBitsPixel, 24);
  // Filling the top row writes the last row in memory.
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT top{0, 0, 3, 1};
  FillRect(bottomUp.dc, &top, red);
  // Top row 0 of a two-row bottom-up bitmap starts at offset 12, the second stride. Byte 2 is red
  // in B,G,R order, and the first memory row stays 0.
  EXPECT_EQ(bottomUp.bits[12 + 2], 255);
  EXPECT_EQ(bottomUp.bits[2], 0);

  Dib topDown(2, 2, 32, true);
  // 16 bytes cover both rows of the 2x2 32-bit bitmap, so every alpha byte is 0xFF before the
  // fill.
  std::memset(topDown.bits, 0xFF, 16);
  FillRect(topDown.dc, &top, red);
  DeleteObject(red);
  // GDI colour goes in; the alpha byte of a drawn 32-bit pixel is cleared.
  EXPECT_EQ(std::vector<BYTE>(topDown.bits, topDown.bits + 4), (std::vector<BYTE>{0, 0, 255, 0}));
  EXPECT_EQ(topDown.bits[8 + 3], 0xFF);  // untouched second row
}

// Every new bitmap is black, whichever way its memory is had (small ones from the heap, large
// ones untouched until drawn on), also where an earlier bitmap of the same size was drawn over.
TEST(GdiTest, NewBitmapsAreBlackAndKeepWhatIsDrawnOnThem) {
  const struct {
    int w, h, bpp;
  } sizes[] = {{1, 1, 32}, {101, 67, 24}, {640, 480, 32}, {1920, 1080, 24}};
  HBRUSH blue = CreateSolidBrush(RGB(10, 20, 200));
  for (const auto& size : sizes) {
    for (int round = 0; round < 2; ++round) {
      // Round 0 is top-down and round 1 bottom-up. The second bitmap of the same size may get back
      // the memory the first one filled.
      Dib dib(size.w, size.h, size.bpp, round == 0);
      ASSERT_NE(dib.bits, nullptr);
      const size_t bytes = static_cast<size_t>(dib.Stride()) * size.h;
      // Counting over Stride*h includes the row padding, so padding bytes must be zero too.
      EXPECT_EQ(std::count(dib.bits, dib.bits + bytes, 0), static_cast<long>(bytes))
          << size.w << " x " << size.h << " round " << round;
      // Drawn over whole, so the next round's bitmap may get these very bytes back.
      std::memset(dib.bits, 0xA5, bytes);
      RECT r{0, 0, size.w, size.h};
      FillRect(dib.dc, &r, blue);
      // The bottom-right pixel shows that FillRect reached the last row and column. Blue 200 is
      // byte 0 and red 10 is byte 2.
      const BYTE* last = dib.At(size.w - 1, size.h - 1, round == 0);
      EXPECT_EQ(last[0], 200);
      EXPECT_EQ(last[2], 10);
    }
  }
  // A bitmap made compatible with the screen DC, as large as the screen, starts black too.
  HDC screen = GetDC(nullptr);
  const int cx = GetDeviceCaps(screen, HORZRES), cy = GetDeviceCaps(screen, VERTRES);
  HBITMAP whole = CreateCompatibleBitmap(screen, cx, cy);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(whole, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
  // The screen-compatible bitmap is read through the bmBits pointer that GetObjectW reports for
  // it.
  const auto* bits = static_cast<const BYTE*>(bm.bmBits);
  const size_t bytes = static_cast<size_t>(bm.bmWidthBytes) * bm.bmHeight;
  EXPECT_EQ(std::count(bits, bits + bytes, 0), static_cast<long>(bytes));
  DeleteObject(whole);
  ReleaseDC(nullptr, screen);
  DeleteObject(blue);
}

TEST(GdiTest, BlitsConvertBetweenDepthsAndStretchByNearestPixel) {
  Dib src(2, 2, 32, true);
  // Four B,G,R,A pixels in top-down order. Pixel (1,1) starts at byte 12, so its blue is 10.
  const BYTE px[16] = {1, 2, 3, 200, 4, 5, 6, 201, 7, 8, 9, 202, 10, 11, 12, 203};
  std::memcpy(src.bits, px, 16);
  Dib d24(2, 2, 24, false);
  ASSERT_TRUE(BitBlt(d24.dc, 0, 0, 2, 2, src.dc, 0, 0, SRCCOPY));
  // The 24-bit copy keeps B,G,R. At with false finds the bottom-right pixel in bottom-up memory.
  EXPECT_EQ(d24.At(1, 1, false)[0], 10);
  Dib back(2, 2, 32, true);
  // The 0xEE prefill shows that the copy back writes the alpha byte rather than leaving it.
  std::memset(back.bits, 0xEE, 16);
  ASSERT_TRUE(BitBlt(back.dc, 0, 0, 2, 2, d24.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(back.At(1, 0, true)[0], 4);
  EXPECT_EQ(back.At(1, 0, true)[3], 0);  // 24-bit sources have no alpha

  Dib big(4, 4, 32, true);
  // Doubling 2x2 to 4x4 by nearest pixel maps destination (3,3) to source (1,1), blue 10, and
  // (1,2) to source (0,1), blue 7.
  ASSERT_TRUE(StretchBlt(big.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(big.At(3, 3, true)[0], 10);
  EXPECT_EQ(big.At(1, 2, true)[0], 7);

  // A bottom-up DIB's rows are read from the end: the picture stays upright.
  BITMAPINFO bi{};
  // Positive height 2 makes this source bottom-up. The call reports 4, the destination rectangle's
  // height.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  const BYTE rows[16] = {50, 0, 0, 0, 50, 0, 0, 0, 90, 0, 0, 0, 90, 0, 0, 0};  // bottom row first
  EXPECT_EQ(StretchDIBits(big.dc, 0, 0, 4, 4, 0, 0, 2, 2, rows, &bi, DIB_RGB_COLORS, SRCCOPY), 4);
  // The picture's top row is the last in memory, blue 90. It fills destination rows 0 and 1, and
  // 50 fills rows 2 and 3.
  EXPECT_EQ(big.At(0, 0, true)[0], 90);
  EXPECT_EQ(big.At(0, 3, true)[0], 50);

  BYTE out[24] = {};
  BITMAPINFO q{};
  q.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // Each 2-pixel 24-bit row is padded from 6 to 8 bytes, so 16 of out's 24 bytes are filled.
  EXPECT_EQ(GetDIBits(src.dc, src.bmp, 0, 2, out, &q, DIB_RGB_COLORS), 2);
  EXPECT_EQ(out[0], 7);  // bottom-up: the first row read is the bottom one
}

TEST(GdiTest, AlphaBlendIsPremultipliedSourceOver) {
  struct Case {
    BYTE src[4];
    BYTE dst[4];
    BYTE constant;
    BYTE format;
    BYTE expect[4];
  };
  // Worked case: 64 + 200*(255-128)/255 is about 164, and alpha 128 + 128*127/255 is about 192.
  // Constant 128 halves 200,100,255 to 100,50,128. Without AC_SRC_ALPHA, each byte is src*128/255
  // + dst*127/255.
  const Case cases[] = {
      {{0, 0, 0, 0}, {10, 20, 30, 40}, 255, AC_SRC_ALPHA, {10, 20, 30, 40}},  // transparent keeps
      {{100, 50, 0, 255},
       {10, 20, 30, 40},
       255,
       AC_SRC_ALPHA,
       {100, 50, 0, 255}},  // opaque replaces
      {{64, 64, 64, 128}, {200, 200, 200, 255}, 255, AC_SRC_ALPHA, {164, 164, 164, 255}},
      {{64, 64, 64, 128}, {0, 0, 0, 128}, 255, AC_SRC_ALPHA, {64, 64, 64, 192}},
      {{200, 100, 0, 255},
       {0, 0, 0, 0},
       128,
       AC_SRC_ALPHA,
       {100, 50, 0, 128}},                                               // constant alpha scales
      {{200, 100, 0, 0}, {0, 100, 200, 0}, 128, 0, {100, 100, 100, 0}},  // no per-pixel alpha
  };
  for (const auto& c : cases) {
    Dib s(1, 1, 32, true), d(1, 1, 32, true);
    std::memcpy(s.bits, c.src, 4);
    std::memcpy(d.bits, c.dst, 4);
    ASSERT_TRUE(AlphaBlend(d.dc, 0, 0, 1, 1, s.dc, 0, 0, 1, 1,
                           BLENDFUNCTION{AC_SRC_OVER, 0, c.constant, c.format}));
    // A tolerance of 1 accepts either rounding of the /255 divisions.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(d.bits[k], c.expect[k], 1) << "byte " << k;
  }
  Dib s(1, 1, 32, true), d(1, 1, 32, true);
  // A 2x2 source rectangle reaches past the 1x1 source bitmap, so the call fails.
  EXPECT_FALSE(AlphaBlend(d.dc, 0, 0, 1, 1, s.dc, 0, 0, 2, 2,
                          BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
}

TEST(GdiTest, AlphaBlendOfAreasFollowsTheRuleAtEveryPixel) {
  // Opaque, transparent and partial source pixels, blended whole and cut by the edges.
  struct Case {
    int x, y;
    BYTE constant;
    int dstBits;
  } cases[] = {{0, 0, 255, 32}, {-3, 2, 255, 32}, {5, -1, 200, 32}, {2, 1, 255, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Dib s(12, 6, 32, true), d(10, 6, c.dstBits, true);
    for (int i = 0; i < 12 * 6; ++i) {
      // Alpha cycles through opaque, transparent and partial by i mod 3. Each colour byte is at
      // most the alpha, so the source stays premultiplied.
      const BYTE a = i % 3 == 0 ? 255 : i % 3 == 1 ? 0 : static_cast<BYTE>(i * 7);
      const BYTE px[4] = {static_cast<BYTE>(a * (i % 5) / 4), static_cast<BYTE>(a / 2),
                          static_cast<BYTE>(a * (i % 2)), a};
      std::memcpy(s.bits + i * 4, px, 4);
    }
    // Every destination byte gets a different value from its neighbours, so any stray write shows.
    for (int i = 0; i < d.Stride() * 6; ++i) d.bits[i] = static_cast<BYTE>(i * 13);
    std::vector<BYTE> before(d.bits, d.bits + d.Stride() * 6);
    ASSERT_TRUE(AlphaBlend(d.dc, c.x, c.y, 12, 6, s.dc, 0, 0, 12, 6,
                           BLENDFUNCTION{AC_SRC_OVER, 0, c.constant, AC_SRC_ALPHA}));
    const int bytes = c.dstBits / 8;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10; ++x) {
        const BYTE* was = before.data() + y * d.Stride() + x * bytes;
        const BYTE* now = d.At(x, y, true);
        const int sx = x - c.x, sy = y - c.y;
        // Outside the shifted source the destination must be unchanged byte for byte. This covers
        // offsets that push source columns or rows off the bitmap.
        if (sx < 0 || sx >= 12 || sy < 0 || sy >= 6) {
          ASSERT_EQ(std::memcmp(now, was, bytes), 0) << x << "," << y;
          continue;
        }
        const BYTE* src = s.At(sx, sy, true);
        // Reference rule: src*constant/255 plus old*(255-sa)/255, each rounded by adding 127 and
        // capped at 255. For example, src 100 with constant 200 gives (20000+127)/255 = 78.
        const int sa = (src[3] * c.constant + 127) / 255;
        for (int k = 0; k < bytes; ++k) {
          const int old = k < 3 || bytes == 4 ? was[k] : 0;
          const int want =
              std::min(255, (src[k] * c.constant + 127) / 255 + (old * (255 - sa) + 127) / 255);
          ASSERT_EQ(now[k], want) << x << "," << y << " byte " << k;
        }
      }
  }
}

TEST(GdiTest, TransparentBltSkipsTheKeyColour) {
  Dib s(2, 1, 32, true), d(2, 1, 32, true);
  // The key magenta is B=255,G=0,R=255 in memory. The first pixel matches and leaves the
  // destination's 9; the second pixel is copied.
  const BYTE px[8] = {255, 0, 255, 0, 1, 2, 3, 0};  // magenta, then a colour
  std::memcpy(s.bits, px, 8);
  std::memset(d.bits, 9, 8);
  ASSERT_TRUE(TransparentBlt(d.dc, 0, 0, 2, 1, s.dc, 0, 0, 2, 1, RGB(255, 0, 255)));
  EXPECT_EQ(d.bits[0], 9);
  EXPECT_EQ(d.bits[4], 1);
}

TEST(GdiTest, PensAndRectanglesFollowGdiPixelRules) {
  Dib d(6, 6, 24, true);
  // The null brush makes Rectangle draw only its outline.
  SelectObject(d.dc, GetStockObject(NULL_BRUSH));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HGDIOBJ oldPen = SelectObject(d.dc, pen);
  Rectangle(d.dc, 0, 0, 4, 4);  // right and bottom edges excluded
  EXPECT_EQ(d.At(3, 0, true)[0], 255);
  EXPECT_EQ(d.At(4, 0, true)[0], 0);
  EXPECT_EQ(d.At(1, 1, true)[0], 0);  // null brush leaves the inside
  MoveToEx(d.dc, 0, 5, nullptr);
  LineTo(d.dc, 5, 5);  // the last point is not drawn
  EXPECT_EQ(d.At(4, 5, true)[0], 255);
  EXPECT_EQ(d.At(5, 5, true)[0], 0);
  SelectObject(d.dc, oldPen);
  DeleteObject(pen);
}

// Scans byte 0 of every pixel for values above 128 and records the leftmost and rightmost such
// columns. It returns the span width, or -w when no ink is found, since first stays w and last
// stays -1.
int InkColumns(Dib& d, int& first, int& last) {
  first = d.w;
  last = -1;
  for (int y = 0; y < d.h; ++y)
    for (int x = 0; x < d.w; ++x)
      if (d.At(x, y, true)[0] > 128) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  return last - first + 1;
}

TEST(GdiTest, CjkFaceNamesDrawAndMeasureThroughTheInstalledFont) {
  // The last face does not exist; it must still measure and draw through whatever installed font
  // is substituted.
  for (const wchar_t* face : {L"宋体", L"微软雅黑", L"No Such Face"}) {
    Dib d(120, 40, 24, true);
    // Height -24 asks for a 24-pixel character height, so two full-width glyphs come to about 48
    // pixels.
    HFONT font = CreateFontW(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, face);
    HGDIOBJ old = SelectObject(d.dc, font);
    SIZE whole{};
    ASSERT_TRUE(GetTextExtentPoint32W(d.dc, L"伴奏", 2, &whole));
    EXPECT_NEAR(whole.cx, 48, 4) << "two full-width characters of 24 px";
    EXPECT_GE(whole.cy, 24);
    SIZE first{};
    GetTextExtentPoint32W(d.dc, L"伴奏", 1, &first);
    // A single glyph must measure half of the pair, within 2 pixels.
    EXPECT_NEAR(first.cx * 2, whole.cx, 2);
    SetBkMode(d.dc, TRANSPARENT);
    SetTextColor(d.dc, RGB(255, 255, 255));
    TextOutW(d.dc, 0, 0, L"伴奏", 2);
    int l, r;
    EXPECT_GT(InkColumns(d, l, r), 30) << "glyphs were drawn";
    EXPECT_LE(r, whole.cx + 1) << "drawn where measured";
    SelectObject(d.dc, old);
    DeleteObject(font);
  }
}

TEST(GdiTest, DrawTextCentresClipsAndCalculates) {
  Dib d(100, 30, 24, true);
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"宋体");
  SelectObject(d.dc, font);
  SetBkMode(d.dc, TRANSPARENT);
  SetTextColor(d.dc, RGB(255, 255, 255));
  RECT calc{0, 0, 0, 0};
  // DT_CALCRECT only measures: it widens calc to the text and returns the height, drawing nothing.
  const int h = DrawTextW(d.dc, L"歌词", -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SIZE ext;
  GetTextExtentPoint32W(d.dc, L"歌词", 2, &ext);
  EXPECT_EQ(calc.right, ext.cx);
  EXPECT_EQ(h, ext.cy);
  RECT box{0, 0, 100, 30};
  DrawTextW(d.dc, L"歌词", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  int l, r;
  InkColumns(d, l, r);
  // The middle of the ink must lie within 3 pixels of 50, the box's centre.
  EXPECT_NEAR((l + r) / 2.0, 50, 3);

  // A long text stops at the rectangle's edge.
  Dib clipped(100, 30, 24, true);
  SelectObject(clipped.dc, font);
  SetTextColor(clipped.dc, RGB(255, 255, 255));
  SetBkMode(clipped.dc, TRANSPARENT);
  RECT narrow{0, 0, 40, 30};
  // Without DT_NOCLIP the text is clipped to the 40-pixel rectangle.
  DrawTextW(clipped.dc, L"一二三四五六七八九十", -1, &narrow, DT_SINGLELINE | DT_NOPREFIX);
  InkColumns(clipped, l, r);
  EXPECT_LT(r, 40);
  // "&&" is one ampersand unless prefixes are off.
  RECT a{0, 0, 0, 0}, b{0, 0, 0, 0};
  // With prefixes on, "&&" shows one ampersand, so it measures the same as "A&B" with prefixes
  // off.
  DrawTextW(d.dc, L"A&&B", -1, &a, DT_CALCRECT | DT_SINGLELINE);
  DrawTextW(d.dc, L"A&B", -1, &b, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(a.right, b.right);
  DeleteObject(font);
}

// A font given a character width is narrowed or widened as a whole, glyphs and spacing; drawn
// again and again (as the preview draws its hint on every frame) it keeps its look.
TEST(GdiTest, TextOfAFontWithAWidthIsDrawnAsMeasuredEveryTime) {
  // A bottom-up 32-bit target; each width's font is recreated in every round.
  Dib d(640, 60, 32, false);
  SetBkMode(d.dc, TRANSPARENT);
  SetTextColor(d.dc, RGB(255, 255, 255));
  constexpr int kWidths[] = {10, 14, 20};  // narrower, a little and much wider than drawn
  std::vector<BYTE> first[3];
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 3; ++i) {
      const int width = kWidths[i];
      SCOPED_TRACE(width);
      HFONT font = CreateFontW(35, width, 0, 0, FW_NORMAL, 0, 0, 0, CHINESEBIG5_CHARSET, 0, 0, 0, 0,
                               L"微软雅黑");
      HGDIOBJ old = SelectObject(d.dc, font);
      SIZE measured{};
      ASSERT_TRUE(GetTextExtentPoint32W(d.dc, L"手机全屏可视区域", 8, &measured));
      // Cleared before each draw, so the snapshot holds only this width's text.
      std::memset(d.bits, 0, static_cast<size_t>(d.Stride()) * d.h);
      RECT box{0, 10, 640, 50};
      DrawTextW(d.dc, L"手机全屏可视区域", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      SelectObject(d.dc, old);
      DeleteObject(font);
      const std::vector<BYTE> drawn(d.bits, d.bits + static_cast<size_t>(d.Stride()) * d.h);
      if (round > 0) {
        // Rounds 1 and 2 must match round 0's bytes exactly.
        EXPECT_TRUE(drawn == first[i]) << "drawing " << round + 1 << " differs from the first";
        continue;
      }
      first[i] = drawn;
      int l, r;
      ASSERT_GT(InkColumns(d, l, r), 100);
      // The ink stops short of the first and last glyphs' side bearings.
      EXPECT_NEAR(r - l, measured.cx, 8) << "drawn as wide as measured";
      EXPECT_NEAR((l + r) / 2.0, 320, 3) << "centred";
    }
  }
}

TEST(GdiTest, TextCutByTheBitmapsEdgesKeepsThePixelsInside) {
  HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"宋体");
  for (int bpp : {24, 32}) {
    SCOPED_TRACE(bpp);
    // Both targets are prefilled with 0x40, so TRANSPARENT mode leaves 0x40 wherever no glyph
    // lands.
    Dib whole(120, 30, bpp, true), cut(40, 12, bpp, true);
    for (Dib* d : {&whole, &cut}) {
      std::memset(d->bits, 0x40, static_cast<size_t>(d->Stride()) * d->h);
      SelectObject(d->dc, font);
      SetBkMode(d->dc, TRANSPARENT);
      SetTextColor(d->dc, RGB(250, 200, 10));
    }
    TextOutW(whole.dc, 10, 5, L"歌词歌词", 4);
    TextOutW(cut.dc, -20, -6, L"歌词歌词", 4);  // the same text, 30 and 11 pixels further in
    int inked = 0;
    for (int y = 0; y < cut.h; ++y)
      for (int x = 0; x < cut.w; ++x) {
        // Each pixel of cut must equal the matching pixel of whole, in every byte of the depth.
        ASSERT_EQ(std::memcmp(cut.At(x, y, true), whole.At(x + 30, y + 11, true), bpp / 8), 0)
            << x << "," << y;
        // Counts changed pixels, so that some glyph pixels really fall inside cut.
        inked += cut.At(x, y, true)[0] != 0x40;
      }
    EXPECT_GT(inked, 20);
  }
  DeleteObject(font);
}

TEST(GdiTest, TextTooLargeForAMaskDrawsNothingAndLeavesTheBitmap) {
  // A cell taller than any picture the glyphs can be drawn into.
  HFONT font =
      CreateFontW(-40000, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"宋体");
  Dib d(64, 32, 24, false);
  // Every byte starts at 0x40; both DrawTextW and TextOutW below must leave all of them so.
  std::memset(d.bits, 0x40, static_cast<size_t>(d.Stride()) * d.h);
  HGDIOBJ old = SelectObject(d.dc, font);
  SetBkMode(d.dc, TRANSPARENT);
  RECT box{0, 0, 64, 32};
  DrawTextW(d.dc, L"歌词", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  TextOutW(d.dc, 0, 0, L"歌词", 2);
  SelectObject(d.dc, old);
  DeleteObject(font);
  for (int i = 0; i < d.Stride() * d.h; ++i) ASSERT_EQ(d.bits[i], 0x40) << i;
}

TEST(GdiTest, RegionsCombineAndRoundCornersAreCut) {
  HRGN round = CreateRoundRectRgn(0, 0, 100, 60, 20, 20);
  // The 20x20 corner ellipse removes (0,0), while the top edge's middle and a point 10 pixels in
  // both remain.
  EXPECT_FALSE(PtInRegion(round, 0, 0));
  EXPECT_TRUE(PtInRegion(round, 50, 0));
  EXPECT_TRUE(PtInRegion(round, 10, 10));
  RECT box;
  EXPECT_EQ(GetRgnBox(round, &box), COMPLEXREGION);
  // The bounding box's right is 100, matching the exclusive right coordinate given.
  EXPECT_EQ(box.right, 100);

  // An 8-pixel frame as the XOR of two rectangles.
  HRGN outer = CreateRectRgn(0, 0, 50, 50), inner = CreateRectRgn(8, 8, 42, 42);
  HRGN frame = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(frame, outer, inner, RGN_XOR), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(frame, 3, 25));
  EXPECT_FALSE(PtInRegion(frame, 25, 25));
  EXPECT_FALSE(PtInRegion(frame, 50, 25));
  // inner minus outer is empty, since inner lies wholly inside outer.
  EXPECT_EQ(CombineRgn(frame, inner, outer, RGN_DIFF), NULLREGION);
  // AND of the two is inner alone, a single rectangle from 8 to 42.
  EXPECT_EQ(CombineRgn(frame, outer, inner, RGN_AND), SIMPLEREGION);
  EXPECT_EQ(GetRgnBox(frame, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 8);
  EXPECT_EQ(box.bottom, 42);
  // An L shape away from the origin keeps its place and its hole.
  HRGN right = CreateRectRgn(30, 20, 60, 40), low = CreateRectRgn(10, 30, 60, 40);
  // right spans 30-60 by 20-40 and low spans 10-60 by 30-40. Their box is 10,20,60,40, and (15,25)
  // lies in neither.
  EXPECT_EQ(CombineRgn(frame, right, low, RGN_OR), COMPLEXREGION);
  EXPECT_EQ(GetRgnBox(frame, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.top, 20);
  EXPECT_EQ(box.right, 60);
  EXPECT_EQ(box.bottom, 40);
  EXPECT_FALSE(PtInRegion(frame, 15, 25));
  EXPECT_TRUE(PtInRegion(frame, 15, 35));
  for (HRGN r : {round, outer, inner, frame, right, low}) DeleteObject(r);
}

// Every combination covers exactly the pixels its rule picks from the two regions, also where
// both are cut into several runs on a row (a frame against a round shape, the first one
// reused as the result).
TEST(GdiTest, CombinedRegionsCoverWhatTheRulePicks) {
  const struct {
    int mode;
    const char* name;
  } modes[] = {
      {RGN_AND, "and"}, {RGN_OR, "or"}, {RGN_XOR, "xor"}, {RGN_DIFF, "diff"}, {RGN_COPY, "copy"}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.name);
    HRGN outer = CreateRectRgn(-5, 2, 45, 52), inner = CreateRectRgn(3, 10, 37, 44);
    HRGN frame = CreateRectRgn(0, 0, 0, 0), result = CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(CombineRgn(frame, outer, inner, RGN_XOR), COMPLEXREGION);
    HRGN round = CreateRoundRectRgn(20, -8, 70, 30, 36, 24);
    // Gives each rule's answer for one point; RGN_COPY takes the first region.
    const auto pick = [&](bool a, bool b) {
      switch (m.mode) {
        case RGN_AND:
          return a && b;
        case RGN_OR:
          return a || b;
        case RGN_XOR:
          return a != b;
        case RGN_DIFF:
          return a && !b;
        default:
          return a;
      }
    };
    std::vector<bool> want;
    // Expected membership is sampled on a grid wider than both regions before combining, because
    // the second combine overwrites frame.
    for (int y = -12; y < 56; ++y)
      for (int x = -8; x < 74; ++x)
        want.push_back(pick(PtInRegion(frame, x, y) != FALSE, PtInRegion(round, x, y) != FALSE));
    ASSERT_NE(CombineRgn(result, frame, round, m.mode), ERROR);
    // Combining into frame itself must give the same pixels as combining into a separate result.
    ASSERT_NE(CombineRgn(frame, frame, round, m.mode), ERROR);
    size_t i = 0;
    for (int y = -12; y < 56; ++y)
      for (int x = -8; x < 74; ++x, ++i) {
        ASSERT_EQ(PtInRegion(result, x, y) != FALSE, want[i]) << x << "," << y;
        ASSERT_EQ(PtInRegion(frame, x, y) != FALSE, want[i]) << x << "," << y;
      }
    for (HRGN r : {outer, inner, frame, result, round}) DeleteObject(r);
  }
  // Two rectangles side by side make one rectangle again.
  HRGN left = CreateRectRgn(0, 0, 10, 10), right = CreateRectRgn(10, 0, 20, 10);
  HRGN both = CreateRectRgn(0, 0, 0, 0);
  // Two adjacent rectangles of equal height merge into a single rectangle.
  EXPECT_EQ(CombineRgn(both, left, right, RGN_OR), SIMPLEREGION);
  for (HRGN r : {left, right, both}) DeleteObject(r);
}

// All four corners are cut alike, and only the corners: the main window's shape among them.
TEST(GdiTest, RoundRectanglesCutTheSameAtEveryCornerAndNothingElse) {
  struct Case {
    int w, h, ew, eh;
    bool cuts;
  };
  for (const Case& c :
       {Case{1000, 700, 4, 4, true}, Case{100, 60, 20, 20, true}, Case{41, 33, 15, 9, true},
        Case{20, 10, 50, 50, true}, Case{7, 7, 7, 7, true}, Case{300, 200, 1, 1, false}}) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " corner " << c.ew << "x" << c.eh);
    HRGN round = CreateRoundRectRgn(5, 3, 5 + c.w, 3 + c.h, c.ew, c.eh);
    // The region is placed at (5,3), so in() takes coordinates relative to its corner.
    const auto in = [&](int x, int y) { return PtInRegion(round, 5 + x, 3 + y) != FALSE; };
    int cut = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        // Membership must mirror both left-right and top-bottom.
        ASSERT_EQ(in(x, y), in(c.w - 1 - x, y)) << x << "," << y;
        ASSERT_EQ(in(x, y), in(x, c.h - 1 - y)) << x << "," << y;
        if (!in(x, y)) {
          ++cut;
          // A cut pixel lies in a corner, with its row's and column's outer pixels cut too.
          ASSERT_TRUE(x < c.ew || c.w - 1 - x < c.ew) << x << "," << y;
          ASSERT_TRUE(y < c.eh || c.h - 1 - y < c.eh) << x << "," << y;
          // outer is the neighbour toward the nearer side edge. A cut there too means each corner
          // cut runs in from the edge without gaps.
          const int outer = x < c.w / 2 ? x - 1 : x + 1;
          if (outer >= 0 && outer < c.w) {
            ASSERT_FALSE(in(outer, y)) << x << "," << y;
          }
        }
      }
    EXPECT_TRUE(in(c.w / 2, 0) && in(0, c.h / 2)) << "the edges' middles stay";
    EXPECT_EQ(cut > 0, c.cuts) << "a corner of one pixel cuts nothing";
    DeleteObject(round);
  }
}

}  // namespace

namespace {

TEST(GdiTest, IconsDrawThroughTheirMaskOrTheirAlpha) {
  Dib color(2, 1, 24, true), mask(2, 1, 24, true);
  std::memset(color.bits, 200, 6);  // both pixels grey
  // A 255 in the mask marks that pixel transparent; the left mask pixel stays 0, so the grey
  // shows.
  mask.At(1, 0, true)[0] = 255;     // right pixel transparent
  // Fields in order: icon flag, hotspot x and y, mask bitmap, colour bitmap.
  ICONINFO info{TRUE, 0, 0, mask.bmp, color.bmp};
  HICON masked = CreateIconIndirect(&info);
  ASSERT_NE(masked, nullptr);

  Dib alpha(1, 1, 32, true);
  const BYTE half[4] = {0, 0, 255, 128};  // straight red at half alpha
  std::memcpy(alpha.bits, half, 4);
  // With no mask, the 32-bit colour's own alpha decides the blend.
  ICONINFO info2{TRUE, 0, 0, nullptr, alpha.bmp};
  HICON blended = CreateIconIndirect(&info2);
  ASSERT_NE(blended, nullptr);

  Dib target(3, 1, 32, true);
  EXPECT_TRUE(DrawIcon(target.dc, 0, 0, masked));
  EXPECT_TRUE(DrawIcon(target.dc, 2, 0, blended));
  EXPECT_TRUE(DrawIcon(target.dc, 5, 5, masked));  // off the target: nothing, no fault
  EXPECT_EQ(target.At(0, 0, true)[0], 200);
  // A masked pixel is drawn opaque with alpha 255, and the transparent one leaves the target's
  // zeros.
  EXPECT_EQ(target.At(0, 0, true)[3], 255);
  EXPECT_EQ(target.At(1, 0, true)[0], 0);
  EXPECT_EQ(target.At(1, 0, true)[3], 0);
  // Straight red 255 at alpha 128 lands on the black target as 128, with alpha 128.
  EXPECT_EQ(target.At(2, 0, true)[2], 128);
  EXPECT_EQ(target.At(2, 0, true)[3], 128);
  EXPECT_TRUE(DestroyIcon(masked));
  // A destroyed icon can no longer be drawn.
  EXPECT_FALSE(DrawIcon(target.dc, 0, 0, masked));
  EXPECT_TRUE(DestroyIcon(blended));
}

}  // namespace

namespace {

// Collects face names through a captureless callback, with the state's address passed in the
// LPARAM. The callback returns 0 once stopAfter names are held, which ends the walk; the default
// -1 never matches, so all families are collected.
std::vector<std::wstring> EnumFamilies(BYTE charset, const wchar_t* face, int stopAfter = -1) {
  struct State {
    std::vector<std::wstring> names;
    int stopAfter;
  } state{{}, stopAfter};
  LOGFONTW filter{};
  filter.lfCharSet = charset;
  // The zeroed filter and the LF_FACESIZE-1 limit keep the face name terminated.
  if (face != nullptr) wcsncpy(filter.lfFaceName, face, LF_FACESIZE - 1);
  EnumFontFamiliesExW(
      nullptr, &filter,
      [](const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM param) -> int {
        auto* s = reinterpret_cast<State*>(param);
        // Every reported family must be TrueType.
        EXPECT_EQ(type, TRUETYPE_FONTTYPE);
        s->names.push_back(font->lfFaceName);
        return static_cast<int>(s->names.size()) == s->stopAfter ? 0 : 1;
      },
      reinterpret_cast<LPARAM>(&state), 0);
  return state.names;
}

TEST(FontFamilyTest, ChineseFamiliesComeByTheirChineseNamesOnceEach) {
  const auto gb = EnumFamilies(GB2312_CHARSET, nullptr);
  EXPECT_NE(std::find(gb.begin(), gb.end(), L"文泉驿微米黑"), gb.end());
  // In the GB2312 set the family appears exactly once and under its Chinese name only.
  EXPECT_EQ(std::count(gb.begin(), gb.end(), L"文泉驿微米黑"), 1);
  EXPECT_EQ(std::find(gb.begin(), gb.end(), L"WenQuanYi Micro Hei"), gb.end());
  // Every family of the default set, Latin-only ones included, by its first name.
  const auto all = EnumFamilies(DEFAULT_CHARSET, nullptr);
  // The default set must hold at least the GB2312 families, and it lists this family by its Latin
  // name.
  EXPECT_GE(all.size(), gb.size());
  EXPECT_NE(std::find(all.begin(), all.end(), L"WenQuanYi Micro Hei"), all.end());
  // A face name keeps only that family; the callback's 0 stops the walk.
  EXPECT_EQ(EnumFamilies(GB2312_CHARSET, L"文泉驿微米黑"),
            std::vector<std::wstring>{L"文泉驿微米黑"});
  EXPECT_TRUE(EnumFamilies(GB2312_CHARSET, L"No Such Family").empty());
  // stopAfter 1 ends the walk after the first family.
  EXPECT_EQ(EnumFamilies(DEFAULT_CHARSET, nullptr, 1).size(), 1u);
}

}  // namespace
