#pragma once
// Paints every composed frame into the preview window. Bound on the caller thread, drawn on
// the writer thread; the canvas lock guards the drawing surface between the two.
#include <mutex>

#include "win32/Gdi.h"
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
  HWND Window() const { return m_hWnd; }

 private:
  void CreateSurface();

  BITMAPINFO m_bmpInfo{};
  HWND m_hWnd = nullptr;
  HDC m_hWndDC = nullptr;
  bool m_bStretch = true;
  RECT m_rcClient{};
  HDC m_hMemDC = nullptr;
  HBITMAP m_hBitmap = nullptr;
  HGDIOBJ m_hOldBitmap = nullptr;
  HFONT m_hFont = nullptr;
  HGDIOBJ m_hOldFont = nullptr;
  void* m_pBits = nullptr;
  std::mutex m_lock;
};
