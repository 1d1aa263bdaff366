// The canvas over cairo image surfaces on the bitmap's own memory (cairo's premultiplied
// ARGB32 is the bitmap's layout); text through pango.
#include "skia/SkCanvas.h"

#include <cairo.h>
#include <emmintrin.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "skia/SkImageEncoder.h"
#include "win32/Strings.h"

namespace {

// Family names the system lacks fall back to the installed CJK font, as GDI fonts do.
constexpr const char* kFallbackFamilies =
    "WenQuanYi Micro Hei,WenQuanYi Zen Hei,Noto Sans CJK SC,sans-serif";

// Wraps the bitmap's memory as a cairo ARGB32 surface whose origin is pixel (x, y); a negative w
// or h means the bitmap's full width or height. The stride is the bitmap's row bytes, so rows of a
// sub-area still step by whole bitmap rows. The caller destroys the surface, and the pixels must
// outlive it.
cairo_surface_t* SurfaceOver(const SkBitmap& b, int x = 0, int y = 0, int w = -1, int h = -1) {
  auto* base = static_cast<unsigned char*>(b.getPixels()) + y * b.rowBytes() + x * 4;
  return cairo_image_surface_create_for_data(base, CAIRO_FORMAT_ARGB32, w < 0 ? b.width() : w,
                                             h < 0 ? b.height() : h,
                                             static_cast<int>(b.rowBytes()));
}

// A drawing context on the device bitmap for the span of one call.
class Target {
 public:
  // The surface is built before the context, since the context is created on it.
  explicit Target(const SkBitmap& device)
      : fSurface(SurfaceOver(device)), fCr(cairo_create(fSurface)) {}
  // The context goes first, then the flush writes pending drawing to the bitmap's memory before
  // the surface is released.
  ~Target() {
    cairo_destroy(fCr);
    cairo_surface_flush(fSurface);
    cairo_surface_destroy(fSurface);
  }
  cairo_t* cr() const { return fCr; }

 private:
  cairo_surface_t* fSurface;
  cairo_t* fCr;
};

// Only clear, source and destination get their own cairo operators; every other mode, source-over
// included, draws as over.
cairo_operator_t OperatorOf(SkXfermode::Mode mode) {
  switch (mode) {
    case SkXfermode::kClear_Mode:
      return CAIRO_OPERATOR_CLEAR;
    case SkXfermode::kSrc_Mode:
      return CAIRO_OPERATOR_SOURCE;
    case SkXfermode::kDst_Mode:
      return CAIRO_OPERATOR_DEST;
    default:
      return CAIRO_OPERATOR_OVER;
  }
}

// Each 0..255 channel of the unpremultiplied colour becomes cairo's 0..1 range.
void SetColor(cairo_t* cr, SkColor c) {
  cairo_set_source_rgba(cr, SkColorGetR(c) / 255.0, SkColorGetG(c) / 255.0, SkColorGetB(c) / 255.0,
                        SkColorGetA(c) / 255.0);
}

// The paint's colour, or its shader (whose colours the paint's alpha scales).
void SetPaintSource(cairo_t* cr, const SkPaint& paint) {
  const SkShader* shader = paint.getShader();
  if (shader == nullptr) {
    SetColor(cr, paint.getColor());
    return;
  }
  // The gradient runs from the shader's first point to its second.
  const SkPoint* p = shader->points();
  cairo_pattern_t* pat = cairo_pattern_create_linear(p[0].fX, p[0].fY, p[1].fX, p[1].fY);
  const double a = paint.getAlpha() / 255.0;
  // Stop positions are clamped into 0..1 and each stop's alpha is multiplied by the paint's: a
  // stop of alpha 255 under paint alpha 128 gets about 0.5.
  for (const auto& s : shader->stops())
    cairo_pattern_add_color_stop_rgba(pat, std::clamp<double>(s.pos, 0, 1),
                                      SkColorGetR(s.color) / 255.0, SkColorGetG(s.color) / 255.0,
                                      SkColorGetB(s.color) / 255.0,
                                      SkColorGetA(s.color) / 255.0 * a);
  // Repeat and mirror tiling map to cairo's repeat and reflect; any other mode pads with the end
  // colours.
  cairo_pattern_set_extend(pat,
                           shader->tileMode() == SkShader::kRepeat_TileMode   ? CAIRO_EXTEND_REPEAT
                           : shader->tileMode() == SkShader::kMirror_TileMode ? CAIRO_EXTEND_REFLECT
                                                                              : CAIRO_EXTEND_PAD);
  cairo_set_source(cr, pat);
  // cairo_set_source takes its own reference, so releasing ours leaves the pattern alive on the
  // context.
  cairo_pattern_destroy(pat);
}

using SourceFn = std::function<void(cairo_t*)>;
using ShapeFn = std::function<void(cairo_t*)>;  // adds the shape's path and fills or strokes it

// The empty area, answered when a call changes no pixel.
constexpr SkIRect kNothing = {0, 0, 0, 0};

// The whole pixels a shape inside bounds may touch, with a pixel to spare for its smoothing.
SkIRect RoundOut(const SkRect& bounds) {
  // Clamping before the int conversion keeps huge bounds from overflowing. For example, bounds
  // 2.3, 4, 10.5, 8 give pixels 1, 3, 12, 9.
  constexpr float kFar = 1e8f;  // far outside any device, and still an int
  return SkIRect::MakeLTRB(
      static_cast<int>(std::floor(std::clamp(bounds.fLeft, -kFar, kFar))) - 1,
      static_cast<int>(std::floor(std::clamp(bounds.fTop, -kFar, kFar))) - 1,
      static_cast<int>(std::ceil(std::clamp(bounds.fRight, -kFar, kFar))) + 1,
      static_cast<int>(std::ceil(std::clamp(bounds.fBottom, -kFar, kFar))) + 1);
}

// Draws the source through the shape. With a mask filter on the paint, the shape's coverage
// (inside bounds) is filtered first and the result is the mask the source is painted through;
// a filter that refuses the mask leaves the drawing unfiltered. Answers the device area the
// drawing may have changed.
SkIRect DrawThrough(const SkBitmap& device, const SkPaint* paint, const SkRect& bounds,
                    const SourceFn& source, const ShapeFn& shape, double alpha) {
  // No surface is built over a bitmap that draws nothing.
  if (device.drawsNothing()) return kNothing;
  Target t(device);
  cairo_t* cr = t.cr();
  // Without a paint, drawing is plain over, unantialiased and unfiltered.
  cairo_set_operator(
      cr, OperatorOf(paint != nullptr ? paint->getXfermodeMode() : SkXfermode::kSrcOver_Mode));
  const cairo_antialias_t aa =
      paint != nullptr && paint->isAntiAlias() ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE;
  cairo_set_antialias(cr, aa);
  SkMaskFilter* filter = paint != nullptr ? paint->getMaskFilter() : nullptr;
  if (filter != nullptr) {
    // The coverage area is the bounds rounded out by a pixel and clipped to the device, since
    // pixels off the device cannot change.
    SkIRect ib = SkIRect::MakeLTRB(
        std::max(0, SkScalarFloorToInt(bounds.fLeft) - 1),
        std::max(0, SkScalarFloorToInt(bounds.fTop) - 1),
        std::min(device.width(), static_cast<int>(std::ceil(bounds.fRight)) + 1),
        std::min(device.height(), static_cast<int>(std::ceil(bounds.fBottom)) + 1));
    if (ib.isEmpty()) return kNothing;
    // Coverage is drawn into its own A8 surface the size of that area; the translation lets the
    // shape keep device coordinates.
    cairo_surface_t* cov = cairo_image_surface_create(CAIRO_FORMAT_A8, ib.width(), ib.height());
    cairo_t* c2 = cairo_create(cov);
    cairo_translate(c2, -ib.fLeft, -ib.fTop);
    cairo_set_antialias(c2, aa);
    // Opaque black, so each coverage byte is the shape's coverage alone, whatever the paint's
    // colour.
    cairo_set_source_rgba(c2, 0, 0, 0, 1);
    shape(c2);
    cairo_destroy(c2);
    // Flushing makes cairo's pending drawing visible in the surface data the mask points into.
    cairo_surface_flush(cov);
    SkMask src;
    src.fImage = cairo_image_surface_get_data(cov);
    // The mask's bounds are in device coordinates, so the filtered mask's are too; the offsets
    // below add them straight to device positions.
    src.fBounds = ib;
    src.fRowBytes = static_cast<uint32_t>(cairo_image_surface_get_stride(cov));
    src.fFormat = SkMask::kA8_Format;
    SkMask dst;
    SkIPoint margin{0, 0};
    // A failed filter, or a result that is not an A8 image, falls through to unfiltered drawing
    // below. The coverage surface is released only after filterMask, because src.fImage points
    // into it.
    const bool ok = filter->filterMask(&dst, src, SkMatrix::I(), &margin) &&
                    dst.fFormat == SkMask::kA8_Format && dst.fImage != nullptr;
    cairo_surface_destroy(cov);
    if (ok) {
      // The drawing's alpha as 0..255, rounded: 0.5 gives 128, and the table then turns a mask
      // value of 255 into 128.
      const int a = static_cast<int>(alpha * 255 + 0.5);
      unsigned char scaled[256];  // one division per value, not per pixel
      for (int v = 0; v < 256; ++v) scaled[v] = static_cast<unsigned char>(v * a / 255);
      // Only the part of the mask that covers anything is drawn: the blank margin round a shape
      // changes no pixel and would keep pixman off its fast paths.
      const int mw = dst.fBounds.width(), mh = dst.fBounds.height();
      // The box starts inverted: if no value survives scaling, left stays at or above right and
      // nothing is drawn.
      int left = mw, top = mh, right = 0, bottom = 0;
      for (int y = 0; y < mh; ++y) {
        const uint8_t* in = dst.fImage + static_cast<size_t>(y) * dst.fRowBytes;
        for (int x = 0; x < mw; ++x) {
          if (scaled[in[x]] == 0) continue;
          left = std::min(left, x);
          right = std::max(right, x + 1);
          top = std::min(top, y);
          // Rows are scanned downward, so the latest row with a hit is the lowest.
          bottom = y + 1;
        }
      }
      SkIRect touched = kNothing;
      if (left < right && top < bottom) {
        touched = SkIRect::MakeLTRB(dst.fBounds.fLeft + left, dst.fBounds.fTop + top,
                                    dst.fBounds.fLeft + right, dst.fBounds.fTop + bottom);
        // A fresh A8 surface holding only the touched box of the scaled mask.
        cairo_surface_t* m =
            cairo_image_surface_create(CAIRO_FORMAT_A8, right - left, bottom - top);
        // Its data is written directly, so the surface is flushed before the writes and marked
        // dirty after them.
        cairo_surface_flush(m);
        unsigned char* md = cairo_image_surface_get_data(m);
        const int ms = cairo_image_surface_get_stride(m);
        for (int y = top; y < bottom; ++y) {
          const uint8_t* in = dst.fImage + static_cast<size_t>(y) * dst.fRowBytes;
          unsigned char* out = md + static_cast<size_t>(y - top) * ms;
          for (int x = left; x < right; ++x) out[x - left] = scaled[in[x]];
        }
        cairo_surface_mark_dirty(m);
        // The source is set on the device context and painted through the mask placed at the box's
        // device position.
        source(cr);
        cairo_mask_surface(cr, m, dst.fBounds.fLeft + left, dst.fBounds.fTop + top);
        cairo_surface_destroy(m);
      }
      // The filter's image is released once drawn, whether or not any of it was touched.
      SkMask::FreeImage(dst.fImage);
      return touched;
    }
    // On the failed path the filter's image, if any, is released before drawing unfiltered.
    SkMask::FreeImage(dst.fImage);
  }
  // Unfiltered drawing: at full alpha the shape fills straight from the source.
  source(cr);
  if (alpha >= 1.0) {
    shape(cr);
    return RoundOut(bounds);
  }
  // At partial alpha the source and shape are drawn into a group, and the group is painted at that
  // alpha, so the alpha applies once to the finished shape.
  cairo_push_group(cr);
  source(cr);
  shape(cr);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, alpha);
  // Painting the group reaches every pixel; only over leaves those the shape missed as they were.
  if (cairo_get_operator(cr) != CAIRO_OPERATOR_OVER)
    return SkIRect::MakeWH(device.width(), device.height());
  return RoundOut(bounds);
}

// Source over on premultiplied pixels with cairo's (pixman's) own arithmetic, so the bytes
// are the ones cairo would write: d * (255 - sa) / 255 rounded as pixman does, plus s,
// saturated. Four pixels at a time; a group that is all empty or all opaque costs no maths.
void OverRow(uint32_t* dst, const uint32_t* src, int n) {
  // x steps by four through the vector loop; the scalar loop finishes the last zero to three
  // pixels.
  int x = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i half = _mm_set1_epi16(0x80);
  const __m128i spread = _mm_set1_epi16(0x0101);
  const __m128i full = _mm_set1_epi16(0xFF);
  for (; x + 4 <= n; x += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    // Four fully transparent source pixels add nothing to premultiplied destination pixels, so
    // they are skipped.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) continue;
    // Four opaque source pixels replace the destination outright.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alphaBits), alphaBits)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), s);
      continue;
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
    // 255 - alpha in every 16-bit lane of its pixel.
    __m128i a = _mm_srli_epi32(s, 24);
    a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    const __m128i alo = _mm_sub_epi16(full, _mm_unpacklo_epi32(a, a));
    const __m128i ahi = _mm_sub_epi16(full, _mm_unpackhi_epi32(a, a));
    // Destination bytes widened to 16 bits, times 255 minus the source alpha, plus 0x80 for
    // rounding.
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), alo), half);
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), ahi), half);
    // The high half of t * 0x0101 is (t * 257) >> 16, which equals the scalar (t + (t >> 8)) >> 8
    // below.
    lo = _mm_mulhi_epu16(lo, spread);
    hi = _mm_mulhi_epu16(hi, spread);
    // Packs back to bytes, then adds the source bytes with saturation.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                     _mm_adds_epu8(_mm_packus_epi16(lo, hi), s));
  }
  for (; x < n; ++x) {
    const uint32_t sp = src[x];
    if (sp == 0) continue;
    const unsigned ia = 255 - (sp >> 24);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      // Worked example: destination byte 200 under source alpha 128 gives ia 127, t = 200 * 127 +
      // 128 = 25528, then (25528 + 99) >> 8 = 100, to which the source byte is added, capped at
      // 255.
      unsigned t = ((dst[x] >> shift) & 0xFF) * ia + 0x80;
      t = (t + (t >> 8)) >> 8;
      out |= std::min(255u, t + ((sp >> shift) & 0xFF)) << shift;
    }
    dst[x] = out;
  }
}

// An unscaled bitmap part drawn source-over at a whole pixel place, clipped to the device;
// answers the area drawn.
SkIRect BlendUnscaled(const SkBitmap& device, const SkBitmap& bitmap, const SkIRect& part, int left,
                      int top) {
  // The part's destination clipped to the device; when it misses, the row range or x1 - x0 is
  // empty and no pixel is blended.
  const int x0 = std::max(left, 0);
  const int y0 = std::max(top, 0);
  const int x1 = std::min(left + part.width(), device.width());
  const int y1 = std::min(top + part.height(), device.height());
  // Bitmap coordinates are offset by how far the clip cut into the part: a left of -3 starts at
  // column part.fLeft + 3.
  for (int y = y0; y < y1; ++y)
    OverRow(device.getAddr32(x0, y), bitmap.getAddr32(part.fLeft + x0 - left, part.fTop + y - top),
            x1 - x0);
  // The answer may be empty or inverted when the part misses the device; noteDrawn discards such
  // areas.
  return SkIRect::MakeLTRB(x0, y0, x1, y1);
}

// Fills a rectangle given by its edges with the current source.
ShapeFn RectShape(const SkRect& r) {
  return [r](cairo_t* cr) {
    cairo_rectangle(cr, r.fLeft, r.fTop, r.width(), r.height());
    cairo_fill(cr);
  };
}

// Null text gives an empty string, which drawText treats as nothing to draw.
std::string Utf8Of(const void* text, size_t byteLength, SkPaint::TextEncoding encoding) {
  if (text == nullptr) return {};
  switch (encoding) {
    case SkPaint::kUTF8_TextEncoding:
      return std::string(static_cast<const char*>(text), byteLength);
    case SkPaint::kUTF16_TextEncoding: {
      // UTF-16 is read as byteLength / 2 code units, so a trailing odd byte is ignored.
      std::u16string u(static_cast<const char16_t*>(text), byteLength / 2);
      return win32::ToUtf8(win32::FromUtf16(u));
    }
    case SkPaint::kUTF32_TextEncoding:
      // UTF-32 is read as byteLength / 4 wchar_t units.
      return win32::ToUtf8(std::wstring(static_cast<const wchar_t*>(text), byteLength / 4));
  }
  return {};
}

}  // namespace

SkCanvas::~SkCanvas() = default;

// The area is clipped to the bitmap, so only its visible part counts; fDrawn then grows to the
// smallest rectangle covering itself and that part.
void SkCanvas::noteDrawn(const SkIRect& area) {
  const SkIRect a = SkIRect::MakeLTRB(std::max(area.fLeft, 0), std::max(area.fTop, 0),
                                      std::min(area.fRight, fBitmap.width()),
                                      std::min(area.fBottom, fBitmap.height()));
  if (a.isEmpty()) return;
  if (fDrawn.isEmpty()) {
    fDrawn = a;
    return;
  }
  fDrawn.set(std::min(fDrawn.fLeft, a.fLeft), std::min(fDrawn.fTop, a.fTop),
             std::max(fDrawn.fRight, a.fRight), std::max(fDrawn.fBottom, a.fBottom));
}

void SkCanvas::drawColor(SkColor color, SkXfermode::Mode mode) {
  if (fBitmap.drawsNothing()) return;
  // Premultiplied colour; inv is what remains of each destination channel under it, 0 for opaque
  // and 255 for transparent.
  const SkPMColor pm = SkPreMultiplyColor(color);
  const unsigned inv = 255 - (pm >> 24);
  // Over is a plain fill for an opaque colour and nothing for a transparent one.
  if (mode == SkXfermode::kSrcOver_Mode && inv == 0) mode = SkXfermode::kSrc_Mode;
  if (mode == SkXfermode::kSrcOver_Mode && inv == 255) return;
  const int width = fBitmap.width();
  const int height = fBitmap.height();
  // Destination mode leaves every pixel as it is, so nothing is noted as drawn.
  if (mode == SkXfermode::kDst_Mode) return;
  noteDrawn(SkIRect::MakeWH(width, height));
  if (mode == SkXfermode::kClear_Mode || mode == SkXfermode::kSrc_Mode) {
    const SkPMColor value = mode == SkXfermode::kClear_Mode ? 0 : pm;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const SkPMColor* first = fBitmap.getAddr32(0, 0);
    // When all four bytes are equal, as for 0 or opaque white 0xFFFFFFFF, each row is one memset
    // of that byte.
    if (value == (value & 0xFF) * 0x01010101u) {
      for (int y = 0; y < height; ++y) std::memset(fBitmap.getAddr32(0, y), value & 0xFF, rowBytes);
      return;
    }
    // Block copies of a first row: far faster than storing pixel by pixel.
    std::fill_n(fBitmap.getAddr32(0, 0), width, value);
    // first points at row 0, now filled; only width * 4 bytes per row are copied, so padding past
    // the pixels stays untouched.
    for (int y = 1; y < height; ++y) std::memcpy(fBitmap.getAddr32(0, y), first, rowBytes);
    return;
  }
  // Every other mode blends as source-over: each channel is the source plus the destination times
  // inv / 255, rounded to nearest and capped at 255.
  for (int y = 0; y < height; ++y) {
    SkPMColor* row = fBitmap.getAddr32(0, y);
    for (int x = 0; x < width; ++x) {
      SkPMColor out = 0;
      for (int s = 0; s < 32; s += 8) {
        const unsigned v = ((pm >> s) & 0xFF) + (((row[x] >> s) & 0xFF) * inv + 127) / 255;
        out |= std::min(255u, v) << s;
      }
      row[x] = out;
    }
  }
}

void SkCanvas::drawPaint(const SkPaint& paint) {
  drawRect(SkRect::MakeWH(SkIntToScalar(fBitmap.width()), SkIntToScalar(fBitmap.height())), paint);
}

void SkCanvas::drawRect(const SkRect& rect, const SkPaint& paint) {
  if (rect.isEmpty()) return;
  // Any style other than fill strokes the outline.
  if (paint.getStyle() != SkPaint::kFill_Style) {
    // Strokes are at least one pixel wide.
    const SkScalar w = std::max<SkScalar>(1, paint.getStrokeWidth());
    noteDrawn(DrawThrough(
        fBitmap, &paint, rect, [&paint](cairo_t* cr) { SetPaintSource(cr, paint); },
        [rect, w](cairo_t* cr) {
          cairo_set_line_width(cr, w);
          // The path is inset by half the stroke width, so the stroke stays inside rect: a 10 by
          // 10 rect with width 2 strokes a path at 1, 1, 8, 8, covering 0 to 10.
          cairo_rectangle(cr, rect.fLeft + w / 2, rect.fTop + w / 2, rect.width() - w,
                          rect.height() - w);
          cairo_stroke(cr);
        },
        1.0));
    return;
  }
  noteDrawn(DrawThrough(
      fBitmap, &paint, rect, [&paint](cairo_t* cr) { SetPaintSource(cr, paint); }, RectShape(rect),
      1.0));
}

void SkCanvas::drawLine(SkScalar x0, SkScalar y0, SkScalar x1, SkScalar y1, const SkPaint& paint) {
  const SkScalar w = std::max<SkScalar>(1, paint.getStrokeWidth());
  // The endpoints are padded by the stroke width plus one pixel for the half-pixel shift, so caps
  // and stroke stay inside the bounds.
  const SkRect bounds = SkRect::MakeLTRB(std::min(x0, x1) - w, std::min(y0, y1) - w,
                                         std::max(x0, x1) + w + 1, std::max(y0, y1) + w + 1);
  noteDrawn(DrawThrough(
      fBitmap, &paint, bounds, [&paint](cairo_t* cr) { SetPaintSource(cr, paint); },
      [=](cairo_t* cr) {
        // Pixel centres, so that a one-pixel line covers exactly one row or column.
        cairo_set_line_width(cr, w);
        // Square caps extend each end by half the width, so a line covers both end pixels.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
        cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
        cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
        cairo_stroke(cr);
      },
      1.0));
}

void SkCanvas::drawBitmap(const SkBitmap& bitmap, SkScalar left, SkScalar top,
                          const SkPaint* paint) {
  drawBitmapRect(
      bitmap, nullptr,
      SkRect::MakeXYWH(left, top, SkIntToScalar(bitmap.width()), SkIntToScalar(bitmap.height())),
      paint);
}

void SkCanvas::drawBitmapRect(const SkBitmap& bitmap, const SkIRect* src, const SkRect& dst,
                              const SkPaint* paint) {
  if (bitmap.drawsNothing() || dst.isEmpty()) return;
  const SkIRect whole = SkIRect::MakeWH(bitmap.width(), bitmap.height());
  // Without src the whole bitmap is the source.
  SkIRect s = src != nullptr ? *src : whole;
  if (s.isEmpty()) return;
  // A source partly outside the bitmap keeps the part inside, and dst shrinks with it.
  const double sx = dst.width() / s.width(), sy = dst.height() / s.height();
  // Example: with a 100-wide bitmap, src -10 to 90 and dst 0 to 200, the scale is 2, c runs 0 to
  // 90 and d runs 20 to 200.
  SkIRect c =
      SkIRect::MakeLTRB(std::max(s.fLeft, 0), std::max(s.fTop, 0), std::min(s.fRight, whole.fRight),
                        std::min(s.fBottom, whole.fBottom));
  if (c.isEmpty()) return;
  SkRect d = SkRect::MakeLTRB(static_cast<SkScalar>(dst.fLeft + (c.fLeft - s.fLeft) * sx),
                              static_cast<SkScalar>(dst.fTop + (c.fTop - s.fTop) * sy),
                              static_cast<SkScalar>(dst.fLeft + (c.fRight - s.fLeft) * sx),
                              static_cast<SkScalar>(dst.fTop + (c.fBottom - s.fTop) * sy));
  // A scale within a millionth of one counts as unscaled.
  const bool unscaled = std::abs(sx - 1) < 1e-6 && std::abs(sy - 1) < 1e-6;
  if (unscaled) {
    // Unscaled copies land on whole pixels and copy them exactly.
    d = SkRect::MakeXYWH(std::floor(d.fLeft + 0.5f), std::floor(d.fTop + 0.5f),
                         SkIntToScalar(c.width()), SkIntToScalar(c.height()));
  }
  // The lyric lines' common case, drawn without cairo's per-call setup.
  const bool plainOver =
      paint == nullptr || (paint->getMaskFilter() == nullptr && paint->getAlpha() == 255 &&
                           paint->getXfermodeMode() == SkXfermode::kSrcOver_Mode);
  // Origins beyond a million pixels are left to cairo, so the int conversions below stay in range.
  const bool onTheGrid = std::abs(d.fLeft) < 1e6f && std::abs(d.fTop) < 1e6f;
  // The direct blend needs 32-bit pixels on both sides and separate memory, because it reads
  // source rows while writing destination rows.
  if (unscaled && plainOver && onTheGrid && bitmap.getPixels() != fBitmap.getPixels() &&
      bitmap.config() == SkBitmap::kARGB_8888_Config &&
      fBitmap.config() == SkBitmap::kARGB_8888_Config) {
    noteDrawn(
        BlendUnscaled(fBitmap, bitmap, c, static_cast<int>(d.fLeft), static_cast<int>(d.fTop)));
    return;
  }
  // A surface over just the clipped part, living until DrawThrough has drawn and released after
  // it.
  cairo_surface_t* pic = SurfaceOver(bitmap, c.fLeft, c.fTop, c.width(), c.height());
  // The paint's alpha is applied by DrawThrough's group painting, not by the source pattern.
  const double alpha = paint != nullptr ? paint->getAlpha() / 255.0 : 1.0;
  noteDrawn(DrawThrough(
      fBitmap, paint, d,
      [&](cairo_t* cr) {
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(pic);
        cairo_matrix_t m;
        // The pattern matrix maps device space to the part: subtract d's origin, then scale by the
        // part's size over d's, so device x = d.fRight samples column c.width().
        cairo_matrix_init_scale(&m, c.width() / static_cast<double>(d.width()),
                                c.height() / static_cast<double>(d.height()));
        cairo_matrix_translate(&m, -d.fLeft, -d.fTop);
        cairo_pattern_set_matrix(pat, &m);
        // Unscaled parts sample the nearest pixel to copy exactly; scaled ones use cairo's good
        // filter.
        cairo_pattern_set_filter(pat, unscaled ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
        // Padding repeats the part's edge pixels instead of fading to transparency where smoothing
        // samples past its edge.
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
        cairo_set_source(cr, pat);
        cairo_pattern_destroy(pat);
      },
      RectShape(d), alpha));
  cairo_surface_destroy(pic);
}

void SkCanvas::drawText(const void* text, size_t byteLength, SkScalar x, SkScalar y,
                        const SkPaint& paint) {
  // Null or empty text, or a bitmap that draws nothing, draws nothing.
  const std::string utf8 = Utf8Of(text, byteLength, paint.getTextEncoding());
  if (utf8.empty() || fBitmap.drawsNothing()) return;
  const SkTypeface* face = paint.getTypeface();
  std::string families = face != nullptr ? face->familyName() : std::string();
  // The typeface's family, if it has one, leads pango's comma-separated list, ahead of the
  // fallbacks.
  families = families.empty() ? kFallbackFamilies : families + "," + kFallbackFamilies;
  // The text's extent is not measured, so the whole device is the bounds: all of it is noted as
  // drawn, and a mask filter works over all of it.
  const SkRect everywhere =
      SkRect::MakeWH(SkIntToScalar(fBitmap.width()), SkIntToScalar(fBitmap.height()));
  noteDrawn(DrawThrough(
      fBitmap, &paint, everywhere, [&paint](cairo_t* cr) { SetPaintSource(cr, paint); },
      [&](cairo_t* cr) {
        PangoLayout* layout = pango_cairo_create_layout(cr);
        cairo_font_options_t* opts = cairo_font_options_create();
        cairo_font_options_set_antialias(
            opts, paint.isAntiAlias() ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
        cairo_font_options_set_hint_style(
            opts, paint.getHinting() == SkPaint::kNo_Hinting       ? CAIRO_HINT_STYLE_NONE
                  : paint.getHinting() == SkPaint::kSlight_Hinting ? CAIRO_HINT_STYLE_SLIGHT
                                                                   : CAIRO_HINT_STYLE_FULL);
        pango_cairo_context_set_font_options(pango_layout_get_context(layout), opts);
        cairo_font_options_destroy(opts);
        pango_cairo_context_set_resolution(pango_layout_get_context(layout), 96);
        pango_layout_context_changed(layout);
        PangoFontDescription* desc = pango_font_description_new();
        pango_font_description_set_family(desc, families.c_str());
        // An absolute size, in device units times PANGO_SCALE, so the paint's text size is a pixel
        // height, not points.
        pango_font_description_set_absolute_size(desc, paint.getTextSize() * PANGO_SCALE);
        pango_font_description_set_weight(
            desc, face != nullptr && face->isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(
            desc, face != nullptr && face->isItalic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        pango_layout_set_font_description(layout, desc);
        pango_font_description_free(desc);
        pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
        // pango places a layout by its top, but y is the baseline: a baseline 12 pixels down with
        // y = 20 starts the layout at 8.
        const double baseline =
            pango_layout_get_baseline(layout) / static_cast<double>(PANGO_SCALE);
        cairo_move_to(cr, x, y - baseline);
        pango_cairo_show_layout(cr, layout);
        // A layout is built and released each time the shape runs, and DrawThrough may run it
        // twice when a filter refuses the mask.
        g_object_unref(layout);
      },
      1.0));
}

// Only PNG is written and the unnamed int is not used; false for a null path, another type or a
// bitmap that draws nothing, otherwise whether cairo wrote the file.
bool SkImageEncoder::EncodeFile(const char file[], const SkBitmap& bitmap, Type type, int) {
  if (file == nullptr || type != kPNG_Type || bitmap.drawsNothing()) return false;
  cairo_surface_t* s = SurfaceOver(bitmap);
  const bool ok = cairo_surface_write_to_png(s, file) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}
