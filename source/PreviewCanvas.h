#pragma once
// Paints every composed frame into the preview window. Bound on the caller thread, drawn on
// the writer thread; the canvas lock guards the drawing surface between the two.
#include "win32/Sync.h"
#include "win32/Types.h"

class PreviewCanvas {
 public:
  PreviewCanvas();
  ~PreviewCanvas();
  PreviewCanvas(const PreviewCanvas&) = delete;
  PreviewCanvas& operator=(const PreviewCanvas&) = delete;

  // Targets a window with a 640 x 480 24-bit picture, stretched to its client area.
  void Bind(HWND window);
  void Release();
  // Draws one composed frame (bottom row first) upright into the window.
  void Draw(const unsigned char* frame);
  HWND Window() const { return window_; }

 private:
  CRITICAL_SECTION lock_;
  HWND window_ = nullptr;
  bool stretch_ = true;
};
