#pragma once
// How the toolkit reaches cairo behind a device context.
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>

#include "duilib/UIManager.h"
#include "win32/Gdi.h"

namespace DuiLib::internal {

// A device context the paint manager paints into, with the cairo context over its pixels.
void RegisterPaintContext(HDC hdc, cairo_t* cr);
void UnregisterPaintContext(HDC hdc);
cairo_t* PaintContextOf(HDC hdc);

// A top-down 32-bit DIB section: rows top first, 4 x width bytes each (cairo's layout).
using win32::CreateDib32;

// A cairo context for drawing into rc of any device context: the registered one, else a copy
// of that area written back when the canvas is destroyed.
class Canvas {
 public:
  Canvas(HDC hdc, const RECT& rc);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  cairo_t* cr() const { return cr_; }

 private:
  HDC hdc_;
  RECT rc_;
  cairo_t* cr_ = nullptr;
  cairo_surface_t* surface_ = nullptr;
  HDC memDc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  bool borrowed_ = false;
};

// A picture's pixels are a cairo image surface under the toolkit's own name.
inline cairo_surface_t* CairoSurface(const TImageInfo& image) {
  return reinterpret_cast<cairo_surface_t*>(image.surface);
}
inline void SetCairoSurface(TImageInfo& image, cairo_surface_t* surface) {
  image.surface = reinterpret_cast<ImageSurface*>(surface);
}

// Decodes PNG, JPEG, BMP or GIF (first frame) bytes; pixels of the mask colour become clear. A
// picture that declares more than maxPixels (0: any number) is refused before it is decoded.
std::unique_ptr<TImageInfo> DecodeImage(const std::string& bytes, DWORD mask,
                                        std::uint64_t maxPixels);

// The bound of a picture by its name: one named relative to the skin is the skin's own and gets
// kMaxSkinPicturePixels; one the program names by an absolute path is its own affair.
std::uint64_t PictureBoundOf(const wchar_t* name);

std::string ToUtf8(const std::wstring& s);

}  // namespace DuiLib::internal
