/*
 * Tests the bitmap helpers the lyric renderer draws with. DIBCanvas is checked as a top-down
 * 32-bit DIB whose pixel memory Skia and GDI share. It draws GDI bitmaps and icons into itself,
 * copies itself to a device context, saves PNG files and copies its pixels deeply. The text-mask
 * tests measure CreateTextAlphaMask, and the mask tests follow a coverage mask through GlowMask
 * and OutlineMask, into premultiplied layer bitmaps and through MergeLayerBitmaps;
 * SimpleAlphaMaskFilter is checked for scaling and serialisation. Local helpers build GDI bitmaps
 * directly: Layer fills a layer with one BGRA value, Dib makes a bottom-up DIB of a chosen depth,
 * and Bits reads a DIB's pixel memory back.
 */
#include "TextBitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "DIBCanvas.h"
#include "testsupport/Sandbox.h"

namespace {

using velnor_ui::AlphaMask;
using velnor_ui::MaskSize;

// The face is pinned so that measurements do not depend on font fallback.
constexpr const char* kFace = "WenQuanYi Micro Hei";

// Holds a typeface created by name and style, and releases that reference when destroyed.
struct Face {
  explicit Face(SkTypeface::Style style = SkTypeface::kNormal)
      : face(SkTypeface::CreateFromName(kFace, style)) {}
  ~Face() { face->unref(); }
  SkTypeface* face;
};

// A 32-bit top-down layer whose every pixel is the given B, G, R, A.
HBITMAP Layer(int w, int h, BYTE b, BYTE g, BYTE r, BYTE a) {
  BYTE* bits = nullptr;
  // CreateLayerBitmap returns the bitmap and its pixel memory of w × h four-byte pixels; 32-bit
  // rows need no padding, so i × 4 addresses pixel i.
  HBITMAP bmp = velnor_ui::CreateLayerBitmap(w, h, &bits);
  for (int i = 0; i < w * h; ++i) {
    bits[i * 4] = b;
    bits[i * 4 + 1] = g;
    bits[i * 4 + 2] = r;
    bits[i * 4 + 3] = a;
  }
  return bmp;
}

BYTE* Bits(HBITMAP bmp) {
  // For a DIB section, GetObjectW fills bmBits with its pixel memory; for other bitmaps bmBits is
  // null.
  BITMAP bm{};
  GetObjectW(bmp, sizeof(bm), &bm);
  return static_cast<BYTE*>(bm.bmBits);
}

HBITMAP Dib(int w, int h, int bpp, BYTE** bits) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  // A positive height makes the DIB bottom-up, so its first row in memory is the bottom row of the
  // picture.
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = static_cast<WORD>(bpp);
  void* p = nullptr;
  // CreateDIBSection hands back the pixel memory through p, and each row is padded to a multiple
  // of four bytes.
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  *bits = static_cast<BYTE*>(p);
  return bmp;
}

TEST(DIBCanvasTest, NewCanvasIsTransparentTopDownDibMemory) {
  velnor_ui::DIBCanvas canvas(530, 108);
  ASSERT_NE(canvas.GetHBITMAP(), nullptr);
  EXPECT_EQ(canvas.GetWidth(), 530);
  EXPECT_EQ(canvas.GetHeight(), 108);
  const auto* bytes = static_cast<const BYTE*>(canvas.GetDataBit());
  EXPECT_TRUE(std::all_of(bytes, bytes + 530 * 108 * 4, [](BYTE b) { return b == 0; }));
  // What the canvas draws is what GDI sees, first row at the lowest address.
  canvas.drawColor(SkColorSetARGB(255, 10, 20, 30));
  // Bytes are stored blue, green, red, alpha, so ARGB(255, 10, 20, 30) reads back as 30, 20, 10,
  // 255.
  EXPECT_EQ(bytes[0], 30);
  EXPECT_EQ(bytes[1], 20);
  EXPECT_EQ(bytes[2], 10);
  EXPECT_EQ(bytes[3], 255);
  BITMAP bm{};
  GetObjectW(canvas.GetHBITMAP(), sizeof(bm), &bm);
  // The canvas's data pointer is the DIB's own memory, so Skia drawing and GDI read the same
  // bytes.
  EXPECT_EQ(bm.bmBits, canvas.GetDataBit());
  EXPECT_EQ(bm.bmBitsPixel, 32);
}

TEST(DIBCanvasTest, DrawHBitmapCopiesOtherDepthsAndBlendsThirtyTwoBit) {
  velnor_ui::DIBCanvas canvas(4, 4);
  canvas.drawColor(SkColorSetARGB(255, 0, 0, 200));  // opaque blue underneath
  // A bottom-up 24-bit bitmap, 2 x 3: its first memory row is its bottom row.
  BYTE* bits24 = nullptr;
  HBITMAP rgb = Dib(2, 3, 24, &bits24);
  // Two 24-bit pixels take 6 bytes, padded to 8 per row.
  const int stride24 = 8;
  bits24[0] = 1;                 // bottom-left blue byte
  bits24[2 * stride24 + 0] = 9;  // top-left blue byte
  canvas.DrawHBitmap(rgb, 0, 0);
  const SkBitmap& b = canvas.GetBitmap();
  // Memory row 2 (the bitmap's top) lands at canvas row 0 and memory row 0 (its bottom) at row 2.
  // Row 3 is outside the 3-row bitmap and keeps the blue.
  EXPECT_EQ(*b.getAddr32(0, 0) & 0xFF, 9u);  // drawn upright
  EXPECT_EQ(*b.getAddr32(0, 2) & 0xFF, 1u);
  EXPECT_EQ(*b.getAddr32(0, 3) & 0xFF, 200u);  // its true height is 3 rows
  DeleteObject(rgb);

  // A premultiplied half-transparent red layer blends over what is there.
  HBITMAP half = Layer(1, 1, 0, 0, 128, 128);
  canvas.DrawHBitmap(half, 3, 3);
  const SkPMColor px = *b.getAddr32(3, 3);
  EXPECT_EQ(px >> 24, 255u);
  EXPECT_NEAR(static_cast<int>((px >> 16) & 0xFF), 128, 1);
  EXPECT_NEAR(static_cast<int>(px & 0xFF), 100, 1);
  DeleteObject(half);
}

TEST(DIBCanvasTest, DrawsItselfToADeviceContextAndIconsIntoItself) {
  velnor_ui::DIBCanvas canvas(2, 2);
  canvas.drawColor(SkColorSetARGB(255, 1, 2, 3));
  BYTE* bits = nullptr;
  HBITMAP target = velnor_ui::CreateLayerBitmap(4, 4, &bits);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  // The 2 × 2 canvas is copied into the 4 × 4 target at (1, 1); byte offsets there are (y × 4 + x)
  // × 4 + channel.
  canvas.Draw(dc, 1, 1);
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_EQ(bits[(1 * 4 + 1) * 4 + 2], 1);  // red of (1, 1)
  EXPECT_EQ(bits[(2 * 4 + 2) * 4 + 0], 3);  // blue of (2, 2)
  EXPECT_EQ(bits[(3 * 4 + 3) * 4 + 3], 0);  // outside the copy
  DeleteObject(target);

  HBITMAP color = Layer(1, 1, 0, 200, 0, 255);
  // The icon has fIcon set to TRUE, a zero hotspot, no mask bitmap and the opaque green layer as
  // its colour. It is drawn with x 1 and y 0.
  ICONINFO info{TRUE, 0, 0, nullptr, color};
  HICON icon = CreateIconIndirect(&info);
  canvas.DrawIcon(icon, 1, 0);
  EXPECT_EQ(canvas.GetBitmap().getColor(1, 0), SkColorSetARGB(255, 0, 200, 0));
  EXPECT_EQ(canvas.GetBitmap().getColor(0, 0), SkColorSetARGB(255, 1, 2, 3));
  DestroyIcon(icon);
  DeleteObject(color);
}

TEST(DIBCanvasTest, SavesPngAndCopiesDeep) {
  velnor_ui::DIBCanvas canvas(3, 2);
  canvas.drawColor(SK_ColorRED);
  SkBitmap copy;
  // CopyTo copies the pixels, so overwriting the canvas afterwards with kSrc_Mode leaves the copy
  // red.
  canvas.CopyTo(copy);
  canvas.drawColor(SK_ColorBLUE, SkXfermode::kSrc_Mode);
  EXPECT_EQ(copy.getColor(2, 1), SK_ColorRED);
  const auto path = testsupport::MakeTempDir() / "c.png";
  EXPECT_TRUE(canvas.SaveBitmap(path.c_str()));
  // Bytes 1 to 3 of a PNG file's signature spell PNG.
  EXPECT_EQ(testsupport::ReadFile(path).substr(1, 3), "PNG");
}

TEST(TextMaskTest, EmptyTextGivesNoMaskAndItalicAddsOneWidth) {
  Face normal, italic(SkTypeface::kItalic);
  std::vector<float> widths{1, 2, 3};
  MaskSize size{5, 5};
  // Empty text yields an empty mask, and it also clears both the widths and the size that were
  // passed in.
  EXPECT_TRUE(velnor_ui::CreateTextAlphaMask(L"", normal.face, 20, widths, size).empty());
  EXPECT_TRUE(widths.empty());
  EXPECT_EQ(size.w, 0);

  // Two characters in an italic face give three widths, one more than the number of characters.
  AlphaMask m = velnor_ui::CreateTextAlphaMask(L"ab", italic.face, 20, widths, size);
  EXPECT_FALSE(m.empty());
  EXPECT_EQ(widths.size(), 3u);
}

TEST(TextMaskTest, WidthsAddUpToTheMaskAndInkStaysInsideEachCharacter) {
  Face face;
  std::vector<float> widths;
  MaskSize size;
  // For three characters the widths sum to the mask width within one pixel, and at size 24 the
  // height lies between 20 and 40.
  const AlphaMask m = velnor_ui::CreateTextAlphaMask(L"一国W", face.face, 24, widths, size);
  ASSERT_EQ(widths.size(), 3u);
  ASSERT_EQ(m.size(), static_cast<size_t>(size.w) * size.h);
  const float total = std::accumulate(widths.begin(), widths.end(), 0.0f);
  EXPECT_NEAR(total, size.w, 1.0f);
  EXPECT_GT(size.h, 20);
  EXPECT_LT(size.h, 40);

  // Ink rows per character column band: "一" is one stroke (a box would fill the height),
  // "国" is a full-height glyph.
  auto inkedRows = [&](float x0, float x1) {
    int rows = 0;
    for (int y = 0; y < size.h; ++y)
      for (int x = static_cast<int>(x0) + 1; x < static_cast<int>(x1) - 1; ++x)
        if (m[y * size.w + x] > 128) {
          ++rows;
          break;
        }
    return rows;
  };
  const int one = inkedRows(0, widths[0]);
  const int full = inkedRows(widths[0], widths[0] + widths[1]);
  EXPECT_GT(one, 0);
  // A horizontal stroke covers at most four rows, while a full-height glyph covers more than 15.
  EXPECT_LE(one, 4);
  EXPECT_GT(full, 15);
}

TEST(TextMaskTest, ReductionDropsRowsBeyondAMultipleOfThree) {
  Face face;
  for (float s : {20.0f, 20.4f, 20.7f}) {
    std::vector<float> widths;
    MaskSize size;
    // The mask is drawn at three times the size and reduced by three in each direction; rows and
    // columns beyond a multiple of three are dropped.
    const AlphaMask m = velnor_ui::CreateTextAlphaMask(L"Wg", face.face, s, widths, size);
    // The 3x drawing measures the same text; its height divided by three, rounded down.
    LOGFONTW lf;
    SkLOGFONTFromTypeface(face.face, &lf);
    // The size is tripled and rounded to nearest, so 20.4 gives 61 and 20.7 gives 62; a negative
    // height asks GDI for that character height.
    lf.lfHeight = -static_cast<LONG>(std::floor(3 * s + 0.5f));
    HFONT font = CreateFontIndirectW(&lf);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, font);
    SIZE big{};
    GetTextExtentPoint32W(dc, L"Wg", 2, &big);
    DeleteDC(dc);
    DeleteObject(font);
    // Both dimensions of the mask are the tripled extent divided by three, rounded down.
    EXPECT_EQ(size.h, big.cy / 3) << s;
    EXPECT_EQ(size.w, big.cx / 3) << s;
  }
}

TEST(MaskOpsTest, GlowGrowsBySidesAndSpreads) {
  AlphaMask m(100 * 30, 0);
  m[15 * 100 + 50] = 255;
  MaskSize size{100, 30};
  // A glow of 2 adds two pixels on each side, turning 100 × 30 into 104 × 34. The dot at (50, 15)
  // moves to (52, 17), and its glow reaches x 54 and no further.
  velnor_ui::GlowMask(m, size, 2, nullptr);
  EXPECT_EQ(size.w, 104);
  EXPECT_EQ(size.h, 34);
  ASSERT_EQ(m.size(), 104u * 34u);
  // The dot moved by the margin and spread to its neighbours, dimming.
  EXPECT_GT(m[17 * 104 + 52], 0);
  EXPECT_LT(m[17 * 104 + 52], 255);
  EXPECT_GT(m[17 * 104 + 54], 0);
  EXPECT_EQ(m[17 * 104 + 55], 0);

  // A strength brightens instead of averaging: 0.15 x 8 x 255 saturates.
  AlphaMask solid(10 * 10, 255);
  MaskSize s2{10, 10};
  const float strength = 0.15f;
  // With radius 1 the 10 × 10 mask becomes 12 × 12, and (6, 6) lies inside the former solid area.
  velnor_ui::GlowMask(solid, s2, 1, &strength);
  EXPECT_EQ(solid[6 * 12 + 6], 255);
}

TEST(MaskOpsTest, OutlineKeepsEdgesAndBorders) {
  // A 6 x 6 block in a 10 x 10 mask with a marked border pixel.
  AlphaMask m(100, 0);
  for (int y = 2; y < 8; ++y)
    for (int x = 2; x < 8; ++x) m[y * 10 + x] = 200;
  m[0] = 77;
  // OutlineMask works in place at the given size and leaves the outermost rows and columns
  // untouched.
  velnor_ui::OutlineMask(m, MaskSize{10, 10});
  EXPECT_EQ(m[0], 77);          // border pixels keep their values
  EXPECT_EQ(m[5 * 10 + 5], 0);  // inside the block: flat
  EXPECT_GT(m[5 * 10 + 2], 0);  // the block's edge
  EXPECT_GT(m[5 * 10 + 1], 0);  // and just outside it
  EXPECT_EQ(m[5 * 10 + 9], 0);
}

TEST(LayerTest, PatternTakesTheMaskAsPremultipliedAlpha) {
  // Opaque orange pattern, alpha inverted to 0 as the pipeline does.
  HBITMAP pattern = Layer(2, 1, 0, 128, 255, 255);
  // Alpha is inverted before filling, as the pipeline does, so the opaque pattern's alpha byte
  // reads 0.
  velnor_ui::InvertAlphaChannel(pattern);
  EXPECT_EQ(Bits(pattern)[3], 0);
  const AlphaMask mask{255, 128, 0, 64, 255, 10};  // 3 x 2, wider than the pattern: tiled
  // Each output pixel takes the mask byte as its alpha and the pattern colour scaled by it. The
  // pattern repeats along x, so output x 2 uses pattern x 0. For mask 128, green becomes 128 × 128
  // / 255 ≈ 64.
  HBITMAP layer = velnor_ui::FillMaskWithPattern(mask, MaskSize{3, 2}, pattern);
  ASSERT_NE(layer, nullptr);
  const BYTE* p = Bits(layer);
  EXPECT_EQ(p[3], 255);
  EXPECT_EQ(p[2], 255);
  EXPECT_EQ(p[4 + 3], 128);
  EXPECT_NEAR(p[4 + 2], 128, 1);  // colour times 128 / 255
  EXPECT_NEAR(p[4 + 1], 64, 1);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(p[8 + k], 0);  // alpha 0: the whole pixel is 0
  EXPECT_EQ(p[12 + 3], 64);
  DeleteObject(layer);
  DeleteObject(pattern);

  // The solid layer is black with the mask as alpha, so pixel 5 (row 1, x 2) has alpha 10.
  HBITMAP solid = velnor_ui::CreateSolidMaskBitmap(mask, MaskSize{3, 2});
  const BYTE* s = Bits(solid);
  EXPECT_EQ(s[3], 255);
  EXPECT_EQ(s[0] | s[1] | s[2], 0);
  EXPECT_EQ(s[20 + 3], 10);
  DeleteObject(solid);
}

TEST(LayerTest, MergeCombinesCoverageInTheOverlapOnly) {
  struct Case {
    BYTE baseAlpha, topAlpha, expected;
  } cases[] = {{128, 128, 192}, {200, 0, 200}, {0, 255, 255}, {255, 77, 255}};
  for (const auto& c : cases) {
    HBITMAP base = Layer(3, 1, c.baseAlpha, 0, 0, c.baseAlpha);
    HBITMAP top = Layer(1, 1, 0, c.topAlpha, 0, c.topAlpha);
    // The 1 × 1 top goes over base pixel (1, 0).
    HBITMAP merged = velnor_ui::MergeLayerBitmaps(base, top, 1, 0);
    ASSERT_NE(merged, nullptr);
    const BYTE* p = Bits(merged);
    EXPECT_EQ(p[4 + 3], c.expected) << int(c.baseAlpha) << "+" << int(c.topAlpha);
    EXPECT_EQ(p[3], c.baseAlpha);  // outside the overlap: the base as it was
    EXPECT_EQ(p[8 + 3], c.baseAlpha);
    if (c.topAlpha == 0) {
      // A fully transparent top leaves every byte of the base unchanged, colour as well as alpha.
      EXPECT_EQ(std::memcmp(p, Bits(base), 12), 0);
    }
    DeleteObject(merged);
    DeleteObject(top);
    DeleteObject(base);
  }
}

TEST(AlphaFilterTest, ScalesEveryCoverageByteAndRefusesOtherFormats) {
  uint8_t src[4] = {255, 128, 1, 0};
  SkMask in;
  in.fImage = src;
  in.fBounds = SkIRect::MakeXYWH(5, 7, 2, 2);
  in.fRowBytes = 2;
  in.fFormat = SkMask::kA8_Format;
  // For this alpha, coverage is scaled as (value × 128) >> 8, so 128 gives 64 and 1 gives 0; the
  // mask bounds are kept.
  velnor_ui::SimpleAlphaMaskFilter filter(127);
  SkMask out;
  ASSERT_TRUE(filter.filterMask(&out, in, SkMatrix::I(), nullptr));
  EXPECT_EQ(out.fBounds.fLeft, 5);
  EXPECT_EQ(out.fBounds.fBottom, 9);
  EXPECT_EQ(out.fImage[0], 127);  // (255 x 128) >> 8
  EXPECT_EQ(out.fImage[1], 64);
  EXPECT_EQ(out.fImage[2], 0);
  SkMask::FreeImage(out.fImage);
  in.fFormat = SkMask::kARGB32_Format;
  // Only A8 masks are accepted, so a 32-bit mask makes filterMask return false.
  EXPECT_FALSE(filter.filterMask(&out, in, SkMatrix::I(), nullptr));

  // A serialise and deserialise round trip gives back a filter with the same alpha, and the new
  // object is released with unref.
  const std::vector<uint8_t> bytes = SkFlattenable::Serialize(filter);
  SkFlattenable* back = SkFlattenable::Deserialize(bytes.data(), bytes.size());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(static_cast<velnor_ui::SimpleAlphaMaskFilter*>(back)->GetAlpha(), 127);
  back->unref();
}

}  // namespace
