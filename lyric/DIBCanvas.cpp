/*
 * Wraps a 32-bit GDI DIB section as a Skia canvas: the constructor points an SkBitmap at the
 * section's bits, so Skia drawing and GDI calls (icons, HBITMAPs, BitBlt out) work on the same
 * pixels. GDI draws record the area they touched through noteDrawn so ClearDrawn can zero just
 * that rectangle.
 */
#include "DIBCanvas.h"

#include <cstdlib>
#include <cstring>

#include "SelectedDc.h"
#include "skia/SkImageEncoder.h"

namespace velnor_ui {

DIBCanvas::DIBCanvas(int width, int height) {
  HDC dc = CreateCompatibleDC(nullptr);
  dib = win32::CreateDib32(dc, width, height, &bits);
  DeleteDC(dc);
  // On failure the bitmap stays unconfigured, so width and height read 0 and every method that
  // checks dib or bits does nothing.
  if (dib == nullptr || bits == nullptr) return;
  bitmap.setConfig(SkBitmap::kARGB_8888_Config, width, height, static_cast<size_t>(width) * 4);
  // The section's rows are zero (transparent) already; clearing them again would only fault in
  // pages that may never be drawn on.
  bitmap.setPixels(bits);
  setBitmapDevice(bitmap);
  resetDrawnBounds();
}

DIBCanvas::~DIBCanvas() {
  // The device is detached before the section is freed, since it points at the section's bits.
  setBitmapDevice(SkBitmap());
  bitmap.reset();
  if (dib != nullptr) DeleteObject(dib);
}

void DIBCanvas::Draw(HDC hdc, int x, int y) {
  if (dib == nullptr) return;
  SelectedDc src(dib);
  BitBlt(hdc, x, y, GetWidth(), GetHeight(), src.dc, 0, 0, SRCCOPY);
}

void DIBCanvas::DrawIcon(HICON icon, int x, int y) {
  if (dib == nullptr) return;
  SelectedDc dst(dib);
  ::DrawIcon(dst.dc, x, y, icon);
  // The whole canvas is recorded as drawn, since the icon's size is not known here.
  noteDrawn(SkIRect::MakeWH(GetWidth(), GetHeight()));
}

void DIBCanvas::DrawHBitmap(HBITMAP source, int x, int y) {
  BITMAP bm{};
  if (dib == nullptr || GetObjectW(source, sizeof(bm), &bm) == 0) return;
  // A bottom-up bitmap reports a negative height.
  const int w = bm.bmWidth, h = std::abs(bm.bmHeight);
  SelectedDc dst(dib);
  SelectedDc src(source);
  if (bm.bmBitsPixel == 32) {
    // AC_SRC_ALPHA blends by per-pixel alpha and expects premultiplied source pixels.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dst.dc, x, y, w, h, src.dc, 0, 0, w, h, blend);
  } else {
    BitBlt(dst.dc, x, y, w, h, src.dc, 0, 0, SRCCOPY);
  }
  noteDrawn(SkIRect::MakeXYWH(x, y, w, h));
}

void DIBCanvas::ClearDrawn() {
  const SkIRect area = drawnBounds();
  if (bits == nullptr || area.isEmpty()) return;
  for (int y = area.fTop; y < area.fBottom; ++y)
    std::memset(bitmap.getAddr32(area.fLeft, y), 0, static_cast<size_t>(area.width()) * 4);
  resetDrawnBounds();
}

void DIBCanvas::CopyTo(SkBitmap& out) { bitmap.copyTo(&out, SkBitmap::kARGB_8888_Config); }

bool DIBCanvas::SaveBitmap(const char* path) {
  return SkImageEncoder::EncodeFile(path, bitmap, SkImageEncoder::kPNG_Type, 100);
}

}  // namespace velnor_ui
