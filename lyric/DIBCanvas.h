#pragma once
// A canvas whose pixels are those of a 32-bit top-down GDI DIB section, so that what the
// renderer draws can go straight to GDI windows and to raw frame buffers.
#include "Export.h"
#include "skia/SkBitmap.h"
#include "skia/SkCanvas.h"
#include "win32/Gdi.h"

namespace velnor_ui {

class VERSADO_API DIBCanvas : public SkCanvas {
 public:
  // Cleared to transparent black.
  DIBCanvas(int width, int height);
  ~DIBCanvas() override;
  DIBCanvas(const DIBCanvas&) = delete;
  DIBCanvas& operator=(const DIBCanvas&) = delete;

  // Copies the whole canvas to the device context at (x, y).
  void Draw(HDC hdc, int x, int y);
  void DrawIcon(HICON icon, int x, int y);
  // A 32-bit bitmap is blended by its (premultiplied) alpha, any other copied.
  void DrawHBitmap(HBITMAP bitmap, int x, int y);
  void CopyTo(SkBitmap& bitmap);
  // Back to transparent black, clearing only what was drawn since the canvas was last clear:
  // a frame of lyric covers a band of the canvas, not all of it.
  void ClearDrawn();
  bool SaveBitmap(const char* path);  // PNG

  void* GetDataBit() const { return bits; }
  HBITMAP GetHBITMAP() const { return dib; }
  const SkBitmap& GetBitmap() const { return bitmap; }
  int GetWidth() const { return bitmap.width(); }
  int GetHeight() const { return bitmap.height(); }

 private:
  HBITMAP dib = nullptr;
  void* bits = nullptr;
  SkBitmap bitmap;
};

}  // namespace velnor_ui
