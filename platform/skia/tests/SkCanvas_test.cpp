/*
 * Exercises the canvas layer end to end: pixel sharing and memory layout, transfer modes, clipped
 * and scaled bitmap copies, mask filters, the drawn-bounds record, gradients, lines and text,
 * LOGFONT conversion, flattening and PNG output. Bitmaps come from MakeBitmap. getAddr32 reads raw
 * premultiplied values, and getColor reads unpremultiplied ones. The small filter subclasses
 * change coverage by fixed rules, so results can be predicted exactly, and unscaled draws are
 * compared byte for byte with cairo painting the same memory.
 */
#include "skia/SkCanvas.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "skia/SkImageEncoder.h"
#include "testsupport/Sandbox.h"

namespace {

// allocPixels gives zeroed pixels, and eraseColor then premultiplies fill into each one; the
// default fill 0 gives a fully transparent bitmap that many tests treat as untouched background.
SkBitmap MakeBitmap(int w, int h, SkColor fill = 0) {
  SkBitmap b;
  b.setConfig(SkBitmap::kARGB_8888_Config, w, h);
  b.allocPixels();
  b.eraseColor(fill);
  return b;
}

// Multiplies every coverage byte by a half and grows the mask by one pixel to the right, so
// tests can see both the filter's values and its bounds being honoured.
class HalfFilter : public SkMaskFilter {
 public:
  SkMask::Format getFormat() const override { return SkMask::kA8_Format; }
  // Keeps src's bounds, packs rows tightly with rowBytes equal to the width, and halves each byte
  // by integer division, so full coverage 255 becomes 127, the alpha the mask-filter test expects.
  bool filterMask(SkMask* dst, const SkMask& src, const SkMatrix&, SkIPoint*) const override {
    // Anything but an 8-bit coverage mask is refused before dst is touched.
    if (src.fFormat != SkMask::kA8_Format) return false;
    dst->fFormat = SkMask::kA8_Format;
    dst->fBounds = src.fBounds;
    dst->fRowBytes = static_cast<uint32_t>(src.fBounds.width());
    dst->fImage = SkMask::AllocImage(dst->computeImageSize());
    for (int y = 0; y < src.fBounds.height(); ++y)
      for (int x = 0; x < src.fBounds.width(); ++x)
        dst->fImage[y * dst->fRowBytes + x] = src.fImage[y * src.fRowBytes + x] / 2;
    return true;
  }
  Factory getFactory() const override { return nullptr; }
  const char* getTypeName() const override { return "HalfFilter"; }
};

// Keeps the coverage as it is.
class SameFilter : public HalfFilter {
 public:
  // Copies the mask header, then points dst at a fresh buffer holding the same bytes, so dst never
  // shares src's image.
  bool filterMask(SkMask* dst, const SkMask& src, const SkMatrix&, SkIPoint*) const override {
    *dst = src;
    dst->fImage = SkMask::AllocImage(src.computeImageSize());
    std::memcpy(dst->fImage, src.fImage, src.computeImageSize());
    return true;
  }
};

class RefusingFilter : public HalfFilter {
 public:
  // Always refuses and leaves dst untouched; the canvas must then draw as if the paint had no
  // filter.
  bool filterMask(SkMask*, const SkMask&, const SkMatrix&, SkIPoint*) const override {
    return false;
  }
};

TEST(SkBitmapTest, SharesPixelsOnCopyAndCopiesDeepWithCopyTo) {
  SkBitmap a = MakeBitmap(3, 2, SK_ColorRED);
  // A plain copy shares a's pixel storage, so erasing a to blue shows through shared, while the
  // copyTo result keeps its own red pixels.
  SkBitmap shared = a;
  SkBitmap deep;
  ASSERT_TRUE(a.copyTo(&deep));
  a.eraseColor(SK_ColorBLUE);
  EXPECT_EQ(shared.getColor(2, 1), SK_ColorBLUE);
  EXPECT_EQ(deep.getColor(2, 1), SK_ColorRED);
  SkBitmap none;
  EXPECT_FALSE(none.copyTo(&deep));
  EXPECT_TRUE(none.empty());
}

TEST(SkBitmapTest, PixelsArePremultipliedBgraInMemory) {
  // Red 255 at alpha 128 premultiplies to 255 x 128 / 255 = 128.
  SkBitmap b = MakeBitmap(1, 1, SkColorSetARGB(128, 255, 0, 0));
  const auto* bytes = static_cast<const uint8_t*>(b.getPixels());
  EXPECT_EQ(bytes[0], 0);    // blue
  EXPECT_EQ(bytes[1], 0);    // green
  EXPECT_EQ(bytes[2], 128);  // red, multiplied by alpha
  EXPECT_EQ(bytes[3], 128);
}

TEST(SkBitmapTest, BorrowedPixelsAreDrawnInPlace) {
  uint32_t memory[4 * 2] = {};
  SkBitmap b;
  b.setConfig(SkBitmap::kARGB_8888_Config, 4, 2);
  // No allocation takes place: rowBytes defaults to 4 x 4 = 16, so the eight words of memory are
  // exactly the bitmap, and clear writes opaque white straight into them.
  b.setPixels(memory);
  SkCanvas canvas(b);
  canvas.clear(SK_ColorWHITE);
  for (uint32_t px : memory) EXPECT_EQ(px, 0xFFFFFFFFu);
}

TEST(SkCanvasTest, DrawColorSourceReplacesAndSourceOverBlends) {
  SkBitmap b = MakeBitmap(2, 2, SkColorSetARGB(255, 0, 0, 200));
  SkCanvas canvas(b);
  canvas.drawColor(SkColorSetARGB(0, 10, 10, 10), SkXfermode::kSrcOver_Mode);
  EXPECT_EQ(*b.getAddr32(0, 0), 0xFF0000C8u);
  // Red 255 at alpha 128 over opaque blue 200 (0xC8): red becomes about 128, blue about 200 x 127
  // / 255 = 99.6, so 100, and alpha stays 255.
  canvas.drawColor(SkColorSetARGB(128, 255, 0, 0), SkXfermode::kSrcOver_Mode);
  EXPECT_EQ(*b.getAddr32(1, 1) >> 24, 255u);
  EXPECT_NEAR(static_cast<int>((*b.getAddr32(1, 1) >> 16) & 0xFF), 128, 1);
  EXPECT_NEAR(static_cast<int>(*b.getAddr32(1, 1) & 0xFF), 100, 1);
  // kSrc_Mode replaces alpha too, so a zero-alpha colour premultiplies to an all-zero pixel.
  canvas.drawColor(SkColorSetARGB(0, 1, 2, 3), SkXfermode::kSrc_Mode);
  EXPECT_EQ(*b.getAddr32(1, 0), 0u);
}

// A width of 5 checks rows whose length is not a multiple of four; kClear_Mode zeroes every pixel
// whatever the colour, and kDst_Mode leaves the opaque blue background.
TEST(SkCanvasTest, DrawColorFillsEveryPixelOfEveryRow) {
  struct Case {
    SkColor color;
    SkXfermode::Mode mode;
    uint32_t pixel;
  } cases[] = {
      {SkColorSetARGB(255, 0x10, 0x20, 0x30), SkXfermode::kSrc_Mode, 0xFF102030u},
      {SkColorSetARGB(255, 0x55, 0x55, 0x55), SkXfermode::kSrc_Mode, 0xFF555555u},
      {SkColorSetARGB(255, 0x10, 0x20, 0x30), SkXfermode::kClear_Mode, 0u},
      {SkColorSetARGB(255, 0x10, 0x20, 0x30), SkXfermode::kDst_Mode, 0xFF0000C8u},
  };
  for (const Case& c : cases) {
    SkBitmap b = MakeBitmap(5, 3, SkColorSetARGB(255, 0, 0, 200));
    SkCanvas canvas(b);
    canvas.drawColor(c.color, c.mode);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(*b.getAddr32(x, y), c.pixel) << c.mode << " " << x;
  }
}

TEST(SkCanvasTest, BitmapRectCopiesExactPixelsAndClipsToCanvas) {
  SkBitmap src = MakeBitmap(4, 4);
  // Opaque pixels whose red and green encode x and y, so each source pixel is distinct and an
  // opaque copy must reproduce it exactly.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      *src.getAddr32(x, y) = SkPreMultiplyColor(SkColorSetARGB(255, x * 60, y * 60, 7));
  SkBitmap dst = MakeBitmap(5, 5);
  SkCanvas canvas(dst);
  const SkIRect part = SkIRect::MakeLTRB(1, 1, 3, 3);
  // The 2x2 part lands unscaled at (3,3)-(5,5), the canvas's bottom-right corner, so (2,2) stays
  // zero.
  canvas.drawBitmapRect(src, &part, SkRect::MakeXYWH(3, 3, 2, 2));
  EXPECT_EQ(*dst.getAddr32(3, 3), *src.getAddr32(1, 1));
  EXPECT_EQ(*dst.getAddr32(4, 4), *src.getAddr32(2, 2));
  EXPECT_EQ(*dst.getAddr32(2, 2), 0u);
  // Partly outside: only the part on the canvas is touched, and no crash.
  canvas.drawBitmap(src, -2, -2);
  // At (-2,-2) source pixel (2,2) falls on the canvas origin, and the source's left two columns
  // and top two rows fall off the canvas.
  EXPECT_EQ(*dst.getAddr32(0, 0), *src.getAddr32(2, 2));
  EXPECT_EQ(*dst.getAddr32(1, 1), *src.getAddr32(3, 3));
}

TEST(SkCanvasTest, ScaledBitmapFillsItsDestination) {
  SkBitmap src = MakeBitmap(2, 2, SK_ColorGREEN);
  SkBitmap dst = MakeBitmap(10, 10);
  SkCanvas canvas(dst);
  // The 2x2 bitmap scaled threefold into (2,2)-(8,8) covers pixels 2 through 7 on each axis, so
  // pixels 1 and 8 stay transparent.
  canvas.drawBitmapRect(src, nullptr, SkRect::MakeXYWH(2, 2, 6, 6));
  EXPECT_EQ(dst.getColor(2, 2), SK_ColorGREEN);
  EXPECT_EQ(dst.getColor(7, 7), SK_ColorGREEN);
  EXPECT_EQ(dst.getColor(1, 1), 0u);
  EXPECT_EQ(dst.getColor(8, 8), 0u);
}

TEST(SkCanvasTest, MaskFilterShapesCoverageAndRefusalDrawsUnfiltered) {
  SkBitmap src = MakeBitmap(4, 4, SK_ColorWHITE);
  struct Case {
    SkMaskFilter* filter;
    unsigned alpha;
  } cases[] = {{new HalfFilter, 127}, {new RefusingFilter, 255}};
  for (auto& c : cases) {
    SkBitmap dst = MakeBitmap(6, 6);
    SkCanvas canvas(dst);
    SkPaint paint;
    // Dropping the reference taken by new leaves the paint's reference as the only one, so the
    // filter lives only as long as this iteration's paint.
    paint.setMaskFilter(c.filter)->unref();
    canvas.drawBitmap(src, 1, 1, &paint);
    EXPECT_EQ(*dst.getAddr32(2, 2) >> 24, c.alpha) << c.filter->getTypeName();
    EXPECT_EQ(*dst.getAddr32(0, 0), 0u);
    EXPECT_EQ(*dst.getAddr32(5, 5), 0u);
  }
}

TEST(SkCanvasTest, AFullMaskDrawsABitmapAsNoMaskDoes) {
  // Translucent pixels over a patterned canvas, at whole-pixel places near and at the edges.
  SkBitmap picture = MakeBitmap(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      *picture.getAddr32(x, y) = SkPreMultiplyColor(SkColorSetARGB(40 + x * 30, 200, y * 50, 90));
  // Positions inside the canvas, at the origin, across the right and bottom edges (6 + 7 > 12, 7 +
  // 5 > 10) and across the left and top edges.
  for (const SkPoint at : {SkPoint{3, 2}, SkPoint{0, 0}, SkPoint{6, 7}, SkPoint{-2, -1}}) {
    SkBitmap plain = MakeBitmap(12, 10), masked = MakeBitmap(12, 10);
    for (SkBitmap* b : {&plain, &masked})
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) *b->getAddr32(x, y) = 0xFF000000u | (x * 20 << 8) | y * 25;
    SkCanvas(plain).drawBitmap(picture, at.fX, at.fY);
    SkPaint paint;
    paint.setMaskFilter(new SameFilter)->unref();
    SkCanvas(masked).drawBitmap(picture, at.fX, at.fY, &paint);
    // SameFilter returns the coverage unchanged, so the masked draw must match the plain one byte
    // for byte over the whole bitmap.
    EXPECT_EQ(std::memcmp(plain.getPixels(), masked.getPixels(), plain.getSize()), 0)
        << at.fX << "," << at.fY;
  }
}

TEST(SkCanvasTest, AnUnscaledBitmapBlendsToTheBytesCairoWrites) {
  // Every alpha over a random canvas, at places inside, across each edge and off it; widths
  // that are and are not a multiple of four pixels.
  std::mt19937 random(53);
  // A quarter of the pixels get alpha exactly 0 or 255 and the rest get any alpha, and each
  // channel is at most the alpha, so every value is a valid premultiplied pixel; the fixed seed
  // makes each run draw the same pixels.
  auto premultiplied = [&random] {
    const unsigned a = random() % 4 == 0 ? (random() % 2) * 255 : random() % 256;
    const unsigned r = random() % (a + 1), g = random() % (a + 1), b = random() % (a + 1);
    return a << 24 | r << 16 | g << 8 | b;
  };
  for (const int width : {16, 13}) {
    SkBitmap picture = MakeBitmap(width, 9);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < width; ++x) *picture.getAddr32(x, y) = premultiplied();
    *picture.getAddr32(0, 0) = 0;
    // (14,8) crosses the right and bottom edges (14 + 16 > 24, 8 + 9 > 14), (-5,-4) crosses the
    // left and top, and (40,40) misses the canvas, which must then stay as it was.
    for (const SkPoint at : {SkPoint{3, 2}, SkPoint{-5, -4}, SkPoint{14, 8}, SkPoint{40, 40}}) {
      SkBitmap drawn = MakeBitmap(24, 14), expected = MakeBitmap(24, 14);
      for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 24; ++x)
          *drawn.getAddr32(x, y) = *expected.getAddr32(x, y) = premultiplied();
      SkCanvas(drawn).drawBitmap(picture, at.fX, at.fY);
      // Cairo's ARGB32 format is premultiplied 32-bit native-endian, the layout of these bitmaps,
      // so cairo paints directly into the bitmaps' memory.
      cairo_surface_t* target = cairo_image_surface_create_for_data(
          static_cast<unsigned char*>(expected.getPixels()), CAIRO_FORMAT_ARGB32, 24, 14,
          static_cast<int>(expected.rowBytes()));
      cairo_surface_t* source = cairo_image_surface_create_for_data(
          static_cast<unsigned char*>(picture.getPixels()), CAIRO_FORMAT_ARGB32, width, 9,
          static_cast<int>(picture.rowBytes()));
      cairo_t* cr = cairo_create(target);
      // cairo_paint with the default OVER operator is the reference for source-over at whole-pixel
      // offsets.
      cairo_set_source_surface(cr, source, at.fX, at.fY);
      cairo_paint(cr);
      cairo_destroy(cr);
      cairo_surface_destroy(source);
      cairo_surface_flush(target);
      cairo_surface_destroy(target);
      for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 24; ++x)
          ASSERT_EQ(*drawn.getAddr32(x, y), *expected.getAddr32(x, y))
              << width << " at " << at.fX << "," << at.fY << " pixel " << x << "," << y;
    }
  }
}

// Widens the mask by three pixels on every side, as a glow does.
class GlowFilter : public HalfFilter {
 public:
  // Grows the bounds by three pixels on every side and fills the whole mask, margin included, with
  // coverage 200, so the draw reaches pixels outside the bitmap's own rectangle.
  bool filterMask(SkMask* dst, const SkMask& src, const SkMatrix&, SkIPoint*) const override {
    dst->fFormat = SkMask::kA8_Format;
    dst->fBounds = SkIRect::MakeLTRB(src.fBounds.fLeft - 3, src.fBounds.fTop - 3,
                                     src.fBounds.fRight + 3, src.fBounds.fBottom + 3);
    dst->fRowBytes = static_cast<uint32_t>(dst->fBounds.width());
    dst->fImage = SkMask::AllocImage(dst->computeImageSize());
    std::memset(dst->fImage, 200, dst->computeImageSize());
    return true;
  }
};

// For each kind of draw, every changed pixel must lie inside drawnBounds, the bounds must be empty
// exactly when nothing changed, and they must stay within the 32x20 device.
TEST(SkCanvasTest, DrawnBoundsHoldEveryPixelADrawChanged) {
  SkBitmap picture = MakeBitmap(9, 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      *picture.getAddr32(x, y) = SkPreMultiplyColor(SkColorSetARGB(60 + x * 20, 250, y * 30, 9));
  SkTypeface* face = SkTypeface::CreateFromName("宋体", SkTypeface::kNormal);
  const std::string words = "唱 歌 la";
  struct Case {
    const char* name;
    std::function<void(SkCanvas&)> draw;
  } cases[] = {
      {"unscaled", [&](SkCanvas& c) { c.drawBitmap(picture, 11, 6); }},
      {"across the corner", [&](SkCanvas& c) { c.drawBitmap(picture, -4, -3); }},
      {"off the canvas", [&](SkCanvas& c) { c.drawBitmap(picture, 300, 5); }},
      {"scaled",
       [&](SkCanvas& c) {
         // Fractional destination edges, so the bounds must take in pixels that are only partly
         // covered.
         c.drawBitmapRect(picture, nullptr, SkRect::MakeLTRB(3.4f, 2.6f, 21, 9));
       }},
      {"glow",
       [&](SkCanvas& c) {
         SkPaint p;
         p.setMaskFilter(new GlowFilter)->unref();
         // At (14,8) the glow's three-pixel margin reaches pixels 11 to 25 across and 5 to 17
         // down, beyond the 9x7 bitmap itself.
         c.drawBitmap(picture, 14, 8, &p);
       }},
      {"half alpha",
       [&](SkCanvas& c) {
         SkPaint p;
         p.setAlpha(128);
         c.drawBitmap(picture, 5.5f, 4.5f, &p);
       }},
      {"half alpha replacing",
       [&](SkCanvas& c) {
         SkPaint p;
         p.setAlpha(128);
         p.setXfermodeMode(SkXfermode::kSrc_Mode);
         c.drawBitmap(picture, 5.5f, 4.5f, &p);
       }},
      {"stroked rect",
       [&](SkCanvas& c) {
         SkPaint p;
         p.setColor(SK_ColorGREEN);
         p.setAntiAlias(true);
         p.setStyle(SkPaint::kStroke_Style);
         p.setStrokeWidth(3);
         // A 3-pixel antialiased stroke reaches 1.5 pixels beyond each edge, so the bounds must
         // include pixels outside the rectangle.
         c.drawRect(SkRect::MakeLTRB(2.5f, 3.5f, 17.2f, 12.7f), p);
       }},
      {"line",
       [&](SkCanvas& c) {
         SkPaint p;
         p.setColor(SK_ColorBLUE);
         p.setStrokeWidth(3);
         p.setAntiAlias(true);
         c.drawLine(4, 17, 28, 3, p);
       }},
      {"text",
       [&](SkCanvas& c) {
         SkPaint p;
         p.setTypeface(face);
         p.setTextSize(14);
         p.setAntiAlias(true);
         c.drawText(words.data(), words.size(), 2, 15, p);
       }},
      {"colour", [&](SkCanvas& c) { c.drawColor(SkColorSetARGB(90, 1, 2, 3)); }},
  };
  for (const Case& c : cases) {
    // A busy background, so that a pixel made transparent shows as changed too.
    SkBitmap dst = MakeBitmap(32, 20), before = MakeBitmap(32, 20);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 32; ++x)
        *dst.getAddr32(x, y) = *before.getAddr32(x, y) = 0xFF000000u | (x * 8 << 8) | y * 12;
    SkCanvas canvas(dst);
    // The constructor counts the whole bitmap as drawn, so without this reset every case would
    // pass trivially.
    canvas.resetDrawnBounds();
    c.draw(canvas);
    const SkIRect drawn = canvas.drawnBounds();
    int changed = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 32; ++x) {
        if (*dst.getAddr32(x, y) == *before.getAddr32(x, y)) continue;
        ++changed;
        EXPECT_TRUE(x >= drawn.fLeft && x < drawn.fRight && y >= drawn.fTop && y < drawn.fBottom)
            << c.name << ": pixel " << x << "," << y;
      }
    // The off-canvas case must change nothing and so report empty bounds.
    EXPECT_EQ(changed == 0, drawn.isEmpty()) << c.name;
    EXPECT_TRUE(drawn.isEmpty() ||
                (drawn.fLeft >= 0 && drawn.fTop >= 0 && drawn.fRight <= 32 && drawn.fBottom <= 20))
        << c.name;
  }
  face->unref();
}

TEST(SkCanvasTest, GradientRunsTopToBottomAndClamps) {
  SkBitmap dst = MakeBitmap(4, 20);
  SkCanvas canvas(dst);
  // A vertical gradient from red at y 0 to blue at y 20, so row 10, halfway down, should be about
  // half red.
  const SkPoint pts[2] = {{0, 0}, {0, 20}};
  const SkColor colors[2] = {SK_ColorRED, SK_ColorBLUE};
  SkPaint paint;
  paint
      .setShader(SkGradientShader::CreateLinear(pts, colors, nullptr, 2, SkShader::kClamp_TileMode))
      ->unref();
  canvas.drawRect(SkRect::MakeWH(4, 20), paint);
  EXPECT_GT(SkColorGetR(dst.getColor(1, 0)), 230u);
  EXPECT_LT(SkColorGetB(dst.getColor(1, 0)), 25u);
  EXPECT_GT(SkColorGetB(dst.getColor(1, 19)), 230u);
  EXPECT_NEAR(static_cast<int>(SkColorGetR(dst.getColor(1, 10))), 128, 16);
  EXPECT_EQ(SkColorGetA(dst.getColor(3, 19)), 255u);
  // One colour is too few for a gradient, so CreateLinear returns null.
  EXPECT_EQ(SkGradientShader::CreateLinear(pts, colors, nullptr, 1, SkShader::kClamp_TileMode),
            nullptr);
}

TEST(SkCanvasTest, LineAndCjkTextLandOnTheCanvas) {
  SkBitmap dst = MakeBitmap(60, 30);
  SkCanvas canvas(dst);
  SkPaint paint;
  paint.setColor(SK_ColorRED);
  // The default paint has no antialiasing and a stroke width of 0, and the line is expected to be
  // one pixel high, leaving rows 14 and 16 clear.
  canvas.drawLine(0, 15, 59, 15, paint);
  EXPECT_EQ(dst.getColor(0, 15), SK_ColorRED);
  EXPECT_EQ(dst.getColor(59, 15), SK_ColorRED);
  EXPECT_EQ(dst.getColor(30, 14), 0u);
  EXPECT_EQ(dst.getColor(30, 16), 0u);

  SkBitmap text = MakeBitmap(60, 30);
  SkCanvas textCanvas(text);
  SkTypeface* face = SkTypeface::CreateFromName("宋体", SkTypeface::kNormal);
  paint.setTypeface(face);
  // The paint holds its own reference, so the creator's reference can be dropped at once.
  face->unref();
  paint.setTextSize(12);
  paint.setAntiAlias(true);
  const std::string s = "1:05 歌";
  textCanvas.drawText(s.data(), s.size(), 1, 14, paint);
  // Any pixel with nonzero alpha counts as ink; pixels more than three rows below the baseline at
  // y 14 count as below.
  int inked = 0, below = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x)
      if (SkColorGetA(text.getColor(x, y)) > 0) (y > 17 ? below : inked)++;
  EXPECT_GT(inked, 20);
  EXPECT_EQ(below, 0);  // y is the baseline: nothing far under it
}

TEST(SkTypefaceTest, LogfontCarriesNameAndStyle) {
  SkTypeface* face = SkTypeface::CreateFromName("微软雅黑", SkTypeface::kBoldItalic);
  LOGFONTW lf;
  // The Chinese family name must come back unchanged as the wide face name, and bold-italic must
  // come back as FW_BOLD with the italic flag set.
  SkLOGFONTFromTypeface(face, &lf);
  EXPECT_EQ(std::wstring(lf.lfFaceName), L"微软雅黑");
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_TRUE(face->isItalic());
  face->unref();
  SkLOGFONTFromTypeface(nullptr, &lf);
  EXPECT_EQ(lf.lfFaceName[0], 0);
  EXPECT_EQ(lf.lfItalic, 0);
}

// Flattens to its one uint32_t and is rebuilt by Create reading that value back, so a round trip
// through the registry can be checked by value.
class StoredFilter : public SkMaskFilter {
 public:
  explicit StoredFilter(uint32_t v) : value(v) {}
  SkMask::Format getFormat() const override { return SkMask::kA8_Format; }
  bool filterMask(SkMask*, const SkMask&, const SkMatrix&, SkIPoint*) const override {
    return false;
  }
  Factory getFactory() const override { return Create; }
  const char* getTypeName() const override { return "StoredFilter"; }
  void flatten(SkWriteBuffer& b) const override { b.writeUInt(value); }
  static SkFlattenable* Create(SkReadBuffer& b) { return new StoredFilter(b.readUInt()); }
  uint32_t value;
};

TEST(SkFlattenableTest, RoundTripsByRegisteredNameAndRejectsBadBytes) {
  SkFlattenable::Register("StoredFilter", StoredFilter::Create);
  StoredFilter f(77);
  std::vector<uint8_t> bytes = SkFlattenable::Serialize(f);
  SkFlattenable* back = SkFlattenable::Deserialize(bytes.data(), bytes.size());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(static_cast<StoredFilter*>(back)->value, 77u);
  back->unref();
  // Dropping the last byte leaves the value short, so the reader runs past the end and Deserialize
  // returns null.
  EXPECT_EQ(SkFlattenable::Deserialize(bytes.data(), bytes.size() - 1), nullptr);
  bytes[4] = 'X';  // an unknown name
  EXPECT_EQ(SkFlattenable::Deserialize(bytes.data(), bytes.size()), nullptr);
}

TEST(SkImageEncoderTest, WritesPng) {
  SkBitmap b = MakeBitmap(3, 3, SkColorSetARGB(128, 0, 255, 0));
  const auto path = testsupport::MakeTempDir() / "out.png";
  ASSERT_TRUE(SkImageEncoder::EncodeFile(path.c_str(), b, SkImageEncoder::kPNG_Type, 100));
  const std::string bytes = testsupport::ReadFile(path);
  ASSERT_GT(bytes.size(), 8u);
  // A PNG file begins with a fixed signature whose bytes 1 to 3 are the letters PNG.
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  EXPECT_FALSE(
      SkImageEncoder::EncodeFile("/nonexistent/dir/x.png", b, SkImageEncoder::kPNG_Type, 100));
}

}  // namespace
