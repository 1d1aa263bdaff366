#pragma once
// How to draw: colour or shader, text face and size, antialiasing, transfer mode, mask filter.
// The paint holds a reference on its typeface, shader and mask filter.
#include "skia/SkMaskFilter.h"
#include "skia/SkShader.h"
#include "skia/SkTypeface.h"
#include "skia/SkTypes.h"

class SK_API SkXfermode {
 public:
  // kSrc_Mode replaces the destination (alpha included); kSrcOver_Mode draws over it.
  enum Mode { kClear_Mode, kSrc_Mode, kDst_Mode, kSrcOver_Mode };
};

class SK_API SkPaint {
 public:
  enum Hinting { kNo_Hinting, kSlight_Hinting, kNormal_Hinting, kFull_Hinting };
  enum Style { kFill_Style, kStroke_Style, kStrokeAndFill_Style };
  enum TextEncoding { kUTF8_TextEncoding, kUTF16_TextEncoding, kUTF32_TextEncoding };

  SkPaint() = default;
  SkPaint(const SkPaint& other);
  SkPaint& operator=(const SkPaint& other);
  ~SkPaint();

  SkColor getColor() const { return fColor; }
  void setColor(SkColor color) { fColor = color; }
  uint8_t getAlpha() const { return static_cast<uint8_t>(SkColorGetA(fColor)); }
  void setAlpha(unsigned a) { fColor = (fColor & 0x00FFFFFF) | ((a & 0xFF) << 24); }
  bool isAntiAlias() const { return fAntiAlias; }
  void setAntiAlias(bool on) { fAntiAlias = on; }
  Style getStyle() const { return fStyle; }
  void setStyle(Style style) { fStyle = style; }
  SkScalar getStrokeWidth() const { return fStrokeWidth; }
  void setStrokeWidth(SkScalar width) { fStrokeWidth = width; }
  Hinting getHinting() const { return fHinting; }
  void setHinting(Hinting hinting) { fHinting = hinting; }
  SkScalar getTextSize() const { return fTextSize; }
  void setTextSize(SkScalar size) { fTextSize = size; }
  TextEncoding getTextEncoding() const { return fEncoding; }
  void setTextEncoding(TextEncoding encoding) { fEncoding = encoding; }
  SkXfermode::Mode getXfermodeMode() const { return fMode; }
  void setXfermodeMode(SkXfermode::Mode mode) { fMode = mode; }

  // The setters take a reference on the new object and drop the old one; they return it.
  SkTypeface* getTypeface() const { return fTypeface; }
  SkTypeface* setTypeface(SkTypeface* face);
  SkShader* getShader() const { return fShader; }
  SkShader* setShader(SkShader* shader);
  SkMaskFilter* getMaskFilter() const { return fMaskFilter; }
  SkMaskFilter* setMaskFilter(SkMaskFilter* filter);

 private:
  SkColor fColor = SK_ColorBLACK;
  bool fAntiAlias = false;
  Style fStyle = kFill_Style;
  SkScalar fStrokeWidth = 0;
  Hinting fHinting = kNormal_Hinting;
  SkScalar fTextSize = 12;
  TextEncoding fEncoding = kUTF8_TextEncoding;
  SkXfermode::Mode fMode = SkXfermode::kSrcOver_Mode;
  SkTypeface* fTypeface = nullptr;
  SkShader* fShader = nullptr;
  SkMaskFilter* fMaskFilter = nullptr;
};
