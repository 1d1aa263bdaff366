#pragma once
// Paints every composed frame into the preview window. Bound on the caller thread, drawn on
// the writer thread; the canvas lock guards the drawing surface between the two.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "win32/Gdi.h"
#include "win32/Types.h"

class PreviewCanvas {
 public:
  PreviewCanvas();
  ~PreviewCanvas();
  PreviewCanvas(const PreviewCanvas&) = delete;
  PreviewCanvas& operator=(const PreviewCanvas&) = delete;

  // Targets a window with a 640 x 480 24-bit picture, stretched to its client area; the
  // window it painted before is let go and repainted by its owner.
  void Bind(HWND window);
  void Release();
  // Draws one composed frame (bottom row first) upright into the window. A frame the caller
  // knows unchanged is drawn again only when the window would show something else: the
  // recording mark's time, the hint, another size or a new window.
  void Draw(const unsigned char* frame, bool changed = true);
  HWND Window();
  // The recording mark: elapsed time from the next draw on, with the video or audio words.
  void SetDrawRecordMark(bool on, bool video);
  // The mark's text after `elapsedMs`.
  static std::wstring MarkText(DWORD elapsedMs, bool video);
  // The surface's pixels (640 x 480, 32 bits, bottom-up) as last drawn; null without one.
  const void* SurfaceBits() const { return m_pBits; }

 private:
  // Both with the canvas lock held.
  void CreateSurface();
  void ReleaseLocked();
  void DrawMarkAndGuides(bool hint);
  // The phone-screen guides drawn with their pen, and the pixels that drawing sets.
  void DrawGuides();
  void MakeGuideStamp();
  bool PointerInClient() const;
  // The surface scaled to the client size, then copied to the window unscaled.
  void Present(int width, int height);
  void ReleaseScaled();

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
  HFONT m_hHintFont = nullptr;
  void* m_pBits = nullptr;
  // The picture at the client size.
  HDC m_hScaledDC = nullptr;
  HBITMAP m_hScaledBitmap = nullptr;
  HGDIOBJ m_hOldScaled = nullptr;
  void* m_pScaledBits = nullptr;
  int m_scaledWidth = 0;
  int m_scaledHeight = 0;
  // What the window shows since the last draw.
  bool m_drawn = false;
  bool m_hintDrawn = false;
  struct GuideRun {
    int start;  // pixel index in the surface
    int length;
    std::uint32_t value;
  };
  std::vector<GuideRun> m_guideRuns;
  RECT m_rcDrawn{};
  std::mutex m_lock;
  std::atomic<bool> m_markOn{false};
  std::atomic<bool> m_markVideo{false};
  std::atomic<bool> m_markRestart{true};
  DWORD m_markStart = 0;
};
