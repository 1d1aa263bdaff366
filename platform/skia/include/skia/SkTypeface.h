#pragma once
// Typefaces by family name and style. Text drawn by the canvas and text drawn by the GDI layer
// from the LOGFONT of a typeface select the same installed font.
#include <string>

#include "skia/SkTypes.h"
#include "win32/Gdi.h"

class SK_API SkTypeface : public SkRefCnt {
 public:
  enum Style { kNormal = 0, kBold = 0x01, kItalic = 0x02, kBoldItalic = 0x03 };

  // A new typeface (one reference, the caller's); a null or empty name is the default face.
  static SkTypeface* CreateFromName(const char familyName[], Style style);

  Style style() const { return fStyle; }
  bool isBold() const { return (fStyle & kBold) != 0; }
  bool isItalic() const { return (fStyle & kItalic) != 0; }
  const std::string& familyName() const { return fFamily; }

 private:
  SkTypeface(std::string family, Style style) : fFamily(std::move(family)), fStyle(style) {}
  std::string fFamily;
  Style fStyle;
};

// The GDI font description of a typeface (null gives the default face); the height is left 0.
SK_API void SkLOGFONTFromTypeface(const SkTypeface* face, LOGFONTW* lf);
