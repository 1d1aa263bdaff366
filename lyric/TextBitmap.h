#pragma once
// The text-bitmap pipeline of the renderer: glyphs drawn by GDI at three times the size and
// reduced to an 8-bit alpha mask, coloured through a pattern, and combined with an outline and
// a glow. Layer bitmaps are 32-bit top-down DIB sections with premultiplied colour. Every
// temporary is released before a function returns; the caller owns what it gets back.
#include <string>
#include <vector>

#include "skia/SkMaskFilter.h"
#include "skia/SkTypeface.h"
#include "win32/Gdi.h"

namespace velnor_ui {

// An 8-bit alpha plane, w x h bytes, rows w bytes long. Empty means "no mask".
using AlphaMask = std::vector<BYTE>;
struct MaskSize {
  int w = 0;
  int h = 0;
};

// The mask of the text in the typeface at size S, and per character the advance in pixels
// (one more entry for the blank added after italic text). No mask when it measures to nothing.
AlphaMask CreateTextAlphaMask(const std::wstring& text, const SkTypeface* face, SkScalar size,
                              std::vector<float>& widths, MaskSize& maskSize);

// A text's mask with its size and advances: what bitmaps of one text in several colours share.
struct TextMask {
  AlphaMask mask;
  MaskSize size;
  std::vector<float> widths;
};

// Every alpha byte of a 32-bit bitmap becomes 255 minus itself.
void InvertAlphaChannel(HBITMAP bitmap);
// Gives a colour picture whose alpha is 0 the mask as alpha, colour premultiplied by it.
void ApplyMaskToBitmap(HBITMAP bitmap, const AlphaMask& mask, MaskSize size);
// The pattern tiled over the mask's size, then given the mask.
HBITMAP FillMaskWithPattern(const AlphaMask& mask, MaskSize size, HBITMAP pattern);
// Black with the mask as alpha.
HBITMAP CreateSolidMaskBitmap(const AlphaMask& mask, MaskSize size);
// Turns a glyph mask into its edge mask, in place.
void OutlineMask(AlphaMask& mask, MaskSize size);
// Spreads a mask into a glow `passes` pixels wider on every side; strength null averages,
// else each pass brightens by it.
void GlowMask(AlphaMask& mask, MaskSize& size, int passes, const float* strength);
// A new bitmap of the base's size with the top drawn over it at (x, y).
HBITMAP MergeLayerBitmaps(HBITMAP base, HBITMAP top, int x, int y);

// A 32-bit top-down DIB section, zeroed.
HBITMAP CreateLayerBitmap(int width, int height, BYTE** bits);

// Applies a global alpha to whatever a paint draws: every coverage byte b becomes
// (b * (alpha + 1)) >> 8.
class SimpleAlphaMaskFilter : public SkMaskFilter {
 public:
  explicit SimpleAlphaMaskFilter(uint8_t alpha) : alpha(alpha) {}
  uint8_t GetAlpha() const { return alpha; }

  SkMask::Format getFormat() const override { return SkMask::kA8_Format; }
  bool filterMask(SkMask* dst, const SkMask& src, const SkMatrix& matrix,
                  SkIPoint* margin) const override;
  Factory getFactory() const override { return CreateProc; }
  const char* getTypeName() const override { return "SimpleAlphaMaskFilter"; }
  void flatten(SkWriteBuffer& buffer) const override;
  static SkFlattenable* CreateProc(SkReadBuffer& buffer);

 private:
  uint8_t alpha;
};

}  // namespace velnor_ui
