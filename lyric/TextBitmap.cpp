/*
 * Builds the renderer's text bitmaps with GDI. CreateTextAlphaMask draws the text at three times
 * the requested size and reduces each 3 x 3 block to one alpha byte. OutlineMask and GlowMask
 * reshape such masks, and FillMaskWithPattern or CreateSolidMaskBitmap turn a mask into a
 * premultiplied 32-bit layer through ApplyMaskToBitmap. MergeLayerBitmaps stacks two layers into a
 * new one. Functions that touch pixel memory directly first check the bitmap through Describe; a
 * Skia mask filter scales coverage by a fixed alpha and is registered for unflattening when the
 * library loads.
 */
#include "TextBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "SelectedDc.h"

namespace velnor_ui {

namespace {

// True only when GetObjectW describes the handle and reports mapped bits; a bitmap without bmBits
// is turned away, so callers skip it.
bool Describe(HBITMAP bitmap, BITMAP& bm) {
  return bitmap != nullptr && GetObjectW(bitmap, sizeof(bm), &bm) != 0 && bm.bmBits != nullptr;
}

// The weighted 3 x 3 sum shared by the reduction and the glow: the top-right and bottom-left
// samples count half, so the weights add up to 8.
inline int WeightedSum(const BYTE* r0, const BYTE* r1, const BYTE* r2, int c0, int c1, int c2) {
  // With all nine samples at 255 the sum is 7 * 255 + 2 * 127 = 2039, and 2039 >> 3 = 254, so a
  // fully covered cell comes out as 254.
  return r0[c0] + r0[c1] + r0[c2] / 2 + r1[c0] + r1[c1] + r1[c2] + r2[c0] / 2 + r2[c1] + r2[c2];
}

}  // namespace

HBITMAP CreateLayerBitmap(int width, int height, BYTE** bits) {
  void* p = nullptr;
  HBITMAP bmp = win32::CreateDib32(nullptr, width, height, &p);
  // bits is optional; the caller gets whatever pointer CreateDib32 wrote, which stays null if it
  // wrote none.
  if (bits != nullptr) *bits = static_cast<BYTE*>(p);
  return bmp;
}

AlphaMask CreateTextAlphaMask(const std::wstring& text, const SkTypeface* face, SkScalar size,
                              std::vector<float>& widths, MaskSize& maskSize) {
  // Reset first, so every early return leaves the size at 0 x 0.
  maskSize = MaskSize{};
  std::wstring s = text;
  // Room for the slanted last glyph.
  if (face != nullptr && face->isItalic()) s += L' ';
  // One zeroed width per character, including the added blank; empty text returns with no widths
  // and no mask.
  widths.assign(s.size(), 0.0f);
  if (s.empty()) return {};

  LOGFONTW lf;
  SkLOGFONTFromTypeface(face, &lf);
  lf.lfCharSet = GB2312_CHARSET;
  // A negative lfHeight asks GDI for the character height; size 16 gives -floor(48.5) = -48, three
  // times the target.
  lf.lfHeight = -static_cast<LONG>(std::floor(3 * size + 0.5f));
  lf.lfWidth *= 3;
  HFONT font = CreateFontIndirectW(&lf);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFont = SelectObject(dc, font);

  const int n = static_cast<int>(s.size());
  LONG previous = 0;
  // Each width is the growth of the prefix extent, scaled back by 3; prefix extents of 30 and 57
  // give widths 10 and 9.
  for (int i = 0; i < n; ++i) {
    SIZE sz{};
    GetTextExtentPoint32W(dc, s.c_str(), i + 1, &sz);
    widths[i] = static_cast<float>(sz.cx - previous) / 3;
    previous = sz.cx;
  }
  SIZE whole{};
  GetTextExtentPoint32W(dc, s.c_str(), n, &whole);

  AlphaMask mask;
  const int W = whole.cx, H = whole.cy;
  if (W > 0 && H > 0) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = W;
    // A negative height makes the DIB top-down, so row 0 in memory is the top of the text.
    bi.bmiHeader.biHeight = -H;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    HBITMAP glyphs = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    if (glyphs != nullptr && p != nullptr) {
      HGDIOBJ oldBmp = SelectObject(dc, glyphs);
      RECT r{0, 0, W, H};
      // A new DIB section is black already.
      SetBkMode(dc, TRANSPARENT);
      // White glyphs on a black DIB make each colour byte equal the coverage, so one channel is
      // enough.
      SetTextColor(dc, RGB(255, 255, 255));
      DrawTextW(dc, s.c_str(), n, &r, DT_NOPREFIX);
      SelectObject(dc, oldBmp);

      // Leftover columns and rows of the 3x drawing are dropped: W = 100 gives w = 33, and the
      // last column is never read.
      const int w = W / 3, h = H / 3;
      if (w > 0 && h > 0) {
        const BYTE* src = static_cast<const BYTE*>(p);
        // 24-bit DIB rows are padded to a multiple of 4 bytes: W = 10 takes 30 bytes, and (30 + 3)
        // / 4 * 4 = 32.
        const int stride = (3 * W + 3) / 4 * 4;
        mask.resize(static_cast<size_t>(w) * h);
        for (int j = 0; j < h; ++j) {
          const BYTE* r0 = src + (3 * j) * stride;
          const BYTE* r1 = r0 + stride;
          const BYTE* r2 = r1 + stride;
          for (int k = 0; k < w; ++k) {
            // The first byte (blue) of each 24-bit pixel.
            const int c = 9 * k;
            // Pixel 3k starts at byte 9k, and the next two pixels start at 9k + 3 and 9k + 6.
            mask[static_cast<size_t>(j) * w + k] =
                static_cast<BYTE>(WeightedSum(r0, r1, r2, c, c + 3, c + 6) >> 3);
          }
        }
        // When drawing fails or the text is under 3 pixels, the widths stay measured but the mask
        // is empty and the size is 0 x 0.
        maskSize = MaskSize{w, h};
      }
    }
    // The DIB was deselected above, and the font is deselected below, so each object is out of the
    // DC before it is deleted.
    if (glyphs != nullptr) DeleteObject(glyphs);
  }
  SelectObject(dc, oldFont);
  DeleteObject(font);
  DeleteDC(dc);
  return mask;
}

void InvertAlphaChannel(HBITMAP bitmap) {
  BITMAP bm;
  if (!Describe(bitmap, bm) || bm.bmBitsPixel != 32) return;
  BYTE* p = static_cast<BYTE*>(bm.bmBits);
  // Counts every 4-byte group in the rows; with 32 bits per pixel, each group is one pixel.
  const size_t count = static_cast<size_t>(bm.bmWidthBytes) * std::abs(bm.bmHeight) / 4;
  for (size_t i = 0; i < count; ++i) p[i * 4 + 3] = static_cast<BYTE>(255 - p[i * 4 + 3]);
}

void ApplyMaskToBitmap(HBITMAP target, const AlphaMask& mask, MaskSize size) {
  BITMAP bm;
  if (!Describe(target, bm) || bm.bmBitsPixel != 32 || size.w <= 0 || size.h <= 0 ||
      mask.size() < static_cast<size_t>(size.w) * size.h)
    return;
  BYTE* tmpBits = nullptr;
  HBITMAP tmp = CreateLayerBitmap(size.w, size.h, &tmpBits);
  if (tmp == nullptr) return;
  // The temporary has exactly w x h pixels, so a longer mask is read only up to that count.
  for (size_t i = 0; i < mask.size() && i < static_cast<size_t>(size.w) * size.h; ++i)
    tmpBits[i * 4 + 3] = static_cast<BYTE>(255 - mask[i]);
  {
    // Black at alpha 255 - m over the picture leaves its colour times m / 255 and, where the
    // picture's alpha was 0, alpha 255 - m; inverting that gives the mask.
    SelectedDc dst(target);
    SelectedDc src(tmp);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dst.dc, 0, 0, size.w, size.h, src.dc, 0, 0, size.w, size.h, blend);
  }
  DeleteObject(tmp);
  InvertAlphaChannel(target);
  BYTE* p = static_cast<BYTE*>(bm.bmBits);
  const size_t count = static_cast<size_t>(bm.bmWidthBytes) * std::abs(bm.bmHeight) / 4;
  // A pixel left with alpha 0 gets all four bytes zeroed, so it keeps no colour.
  for (size_t i = 0; i < count; ++i)
    if (p[i * 4 + 3] == 0) std::memset(p + i * 4, 0, 4);
}

HBITMAP FillMaskWithPattern(const AlphaMask& mask, MaskSize size, HBITMAP pattern) {
  BITMAP pm;
  if (size.w <= 0 || size.h <= 0 || pattern == nullptr ||
      GetObjectW(pattern, sizeof(pm), &pm) == 0 || pm.bmWidth <= 0 || pm.bmHeight == 0)
    return nullptr;
  // The result is null on a bad size, an undescribable pattern or a failed allocation; otherwise
  // the caller owns it.
  HBITMAP layer = CreateLayerBitmap(size.w, size.h, nullptr);
  if (layer == nullptr) return nullptr;
  {
    SelectedDc dst(layer);
    SelectedDc src(pattern);
    // Tiles start at (0, 0) in steps of the pattern's size and the layer clips the last ones: an 8
    // x 8 pattern over 20 x 10 lands at x 0, 8, 16 and y 0, 8.
    const int ph = std::abs(pm.bmHeight);
    for (int y = 0; y < size.h; y += ph)
      for (int x = 0; x < size.w; x += pm.bmWidth)
        BitBlt(dst.dc, x, y, pm.bmWidth, ph, src.dc, 0, 0, SRCCOPY);
  }
  ApplyMaskToBitmap(layer, mask, size);
  return layer;
}

HBITMAP CreateSolidMaskBitmap(const AlphaMask& mask, MaskSize size) {
  if (size.w <= 0 || size.h <= 0) return nullptr;
  HBITMAP layer = CreateLayerBitmap(size.w, size.h, nullptr);
  if (layer == nullptr) return nullptr;
  {
    SelectedDc dc(layer);
    RECT r{0, 0, size.w, size.h};
    // The colour stays 0 everywhere after masking, so the result is black with the mask as its
    // alpha.
    FillRect(dc.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  ApplyMaskToBitmap(layer, mask, size);
  return layer;
}

void OutlineMask(AlphaMask& mask, MaskSize size) {
  const int w = size.w, h = size.h;
  if (w < 3 || h < 3 || mask.size() < static_cast<size_t>(w) * h) return;
  // Reads from a copy, so values already rewritten never feed their neighbours; the border rows
  // and columns keep their old values.
  const AlphaMask src = mask;
  auto at = [&](int x, int y) { return static_cast<int>(src[static_cast<size_t>(y) * w + x]); };
  for (int y = 1; y <= h - 2; ++y)
    for (int x = 1; x <= w - 2; ++x) {
      // The mean of the four differences across opposite neighbours: a flat area gives 0. With
      // column x - 1 at 255 and x + 1 at 0, three terms are 255 and v = 765 >> 2 = 191.
      const int v = (std::abs(at(x, y - 1) - at(x, y + 1)) + std::abs(at(x - 1, y) - at(x + 1, y)) +
                     std::abs(at(x - 1, y + 1) - at(x + 1, y - 1)) +
                     std::abs(at(x - 1, y - 1) - at(x + 1, y + 1))) >>
                    2;
      mask[static_cast<size_t>(y) * w + x] = static_cast<BYTE>(std::min(255, v));
    }
}

void GlowMask(AlphaMask& mask, MaskSize& size, int passes, const float* strength) {
  if (size.w <= 0 || size.h <= 0 || passes < 0 ||
      mask.size() < static_cast<size_t>(size.w) * size.h)
    return;
  // The working plane has passes + 1 zero pixels on every side; the loops never write the outer
  // ring, so it stays 0 in both buffers across swaps and keeps every neighbour read in bounds.
  const int pw = size.w + 2 * passes + 2, ph = size.h + 2 * passes + 2;
  std::vector<BYTE> a(static_cast<size_t>(pw) * ph, 0), b(a.size(), 0);
  for (int y = 0; y < size.h; ++y)
    std::memcpy(&a[static_cast<size_t>(y + passes + 1) * pw + passes + 1],
                &mask[static_cast<size_t>(y) * size.w], static_cast<size_t>(size.w));
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 1; y < ph - 1; ++y) {
      const BYTE* r0 = &a[static_cast<size_t>(y - 1) * pw];
      const BYTE* r1 = r0 + pw;
      const BYTE* r2 = r1 + pw;
      BYTE* out = &b[static_cast<size_t>(y) * pw];
      for (int x = 1; x < pw - 1; ++x) {
        const int sum = WeightedSum(r0, r1, r2, x - 1, x, x + 1);
        // A strength of 1/8 matches the plain average, and larger values brighten each pass,
        // capped at 255.
        out[x] = strength != nullptr
                     ? static_cast<BYTE>(std::min(255, static_cast<int>(sum * *strength)))
                     : static_cast<BYTE>(sum >> 3);
      }
    }
    a.swap(b);
  }
  // Crops off only the zero ring: a 10 x 4 mask with 2 passes works in 16 x 10 and comes out 14 x
  // 8, and 0 passes returns the mask unchanged.
  const int w = size.w + 2 * passes, h = size.h + 2 * passes;
  mask.assign(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y)
    std::memcpy(&mask[static_cast<size_t>(y) * w], &a[static_cast<size_t>(y + 1) * pw + 1],
                static_cast<size_t>(w));
  size = MaskSize{w, h};
}

HBITMAP MergeLayerBitmaps(HBITMAP base, HBITMAP top, int x, int y) {
  BITMAP bb, tb;
  if (!Describe(base, bb) || !Describe(top, tb) || bb.bmBitsPixel != 32 || tb.bmBitsPixel != 32)
    return nullptr;
  const int bw = bb.bmWidth, bh = std::abs(bb.bmHeight);
  const int tw = tb.bmWidth, th = std::abs(tb.bmHeight);
  BYTE* out = nullptr;
  HBITMAP merged = CreateLayerBitmap(bw, bh, &out);
  if (merged == nullptr) return nullptr;
  const BYTE* baseBits = static_cast<const BYTE*>(bb.bmBits);
  const BYTE* topBits = static_cast<const BYTE*>(tb.bmBits);
  // The merged bitmap starts as a byte copy of the base; neither input is changed.
  std::memcpy(out, baseBits, static_cast<size_t>(bb.bmWidthBytes) * bh);
  {
    SelectedDc dst(merged);
    SelectedDc src(top);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dst.dc, x, y, tw, th, src.dc, 0, 0, tw, th, blend);
  }
  // In the overlap the coverages combine as 1 - (1 - a) (1 - b).
  for (int j = std::max(0, y); j < std::min(bh, y + th); ++j)
    for (int i = std::max(0, x); i < std::min(bw, x + tw); ++i) {
      const int ab = baseBits[j * bb.bmWidthBytes + i * 4 + 3];
      const int at = topBits[(j - y) * tb.bmWidthBytes + (i - x) * 4 + 3];
      // Alpha is rebuilt from the inputs' original alphas: 128 over 128 gives 255 - 127 * 127 /
      // 255 = 192.
      out[j * bb.bmWidthBytes + i * 4 + 3] = static_cast<BYTE>(255 - (255 - ab) * (255 - at) / 255);
    }
  return merged;
}

// ---- SimpleAlphaMaskFilter

bool SimpleAlphaMaskFilter::filterMask(SkMask* dst, const SkMask& src, const SkMatrix&,
                                       SkIPoint* margin) const {
  // Only 8-bit coverage is accepted. The output has the same bounds with tightly packed rows and
  // no margin, since nothing spreads.
  if (dst == nullptr || src.fFormat != SkMask::kA8_Format) return false;
  dst->fFormat = SkMask::kA8_Format;
  dst->fBounds = src.fBounds;
  dst->fRowBytes = static_cast<uint32_t>(std::max(0, src.fBounds.width()));
  dst->fImage = nullptr;
  if (margin != nullptr) *margin = SkIPoint{0, 0};
  // A source without pixels gets only its format, bounds and row size back, and the call still
  // succeeds.
  if (src.fImage == nullptr || src.fBounds.isEmpty()) return true;
  dst->fImage = SkMask::AllocImage(dst->computeImageSize());
  for (int y = 0; y < src.fBounds.height(); ++y)
    for (int x = 0; x < src.fBounds.width(); ++x)
      dst->fImage[y * dst->fRowBytes + x] =
          static_cast<uint8_t>((src.fImage[y * src.fRowBytes + x] * (alpha + 1)) >> 8);
  return true;
}

// The alpha is written as one uint, and CreateProc reads it back in the same order and keeps its
// low 8 bits.
void SimpleAlphaMaskFilter::flatten(SkWriteBuffer& buffer) const { buffer.writeUInt(alpha); }

SkFlattenable* SimpleAlphaMaskFilter::CreateProc(SkReadBuffer& buffer) {
  return new SimpleAlphaMaskFilter(static_cast<uint8_t>(buffer.readUInt()));
}

namespace {
// Registered when the library loads, so flattened filters can be rebuilt by name.
const bool kAlphaFilterRegistered = [] {
  // This name must match getTypeName so that a flattened filter finds its factory.
  SkFlattenable::Register("SimpleAlphaMaskFilter", SimpleAlphaMaskFilter::CreateProc);
  return true;
}();
}  // namespace

}  // namespace velnor_ui
