#pragma once
// Paints raw frames into a window: the frame is copied row by row into a device-independent
// bitmap of the frame's format and drawn stretched over the window's client area (or at its own
// size).
#include "win32/Gdi.h"

class CFramePainter {
 public:
  CFramePainter() = default;
  // Releases the DC, invalidates the target and destroys the image.
  ~CFramePainter();
  CFramePainter(const CFramePainter&) = delete;
  CFramePainter& operator=(const CFramePainter&) = delete;

  void SetTarget(HWND target) { m_hTarget = target; }
  // height > 0: rows bottom-up; bits 24 (BI_RGB) or 32 (BI_BITFIELDS with the masks).
  void SetFormat(int width, int height, int bits, DWORD redMask, DWORD greenMask, DWORD blueMask);
  void SetStretch(bool stretch) { m_bStretch = stretch; }
  // Takes the target's DC and client rectangle and makes the image when there is none.
  bool Start();
  // Copies the frame (first row at the top, or from the last row backward when bottomUp) and
  // draws it; nothing without an image.
  void Draw(const unsigned char* frame, bool bottomUp = false);
  bool HasImage() const { return m_hImage != nullptr; }
  int RowBytes() const {
    return ((m_info.bmiHeader.biWidth * m_info.bmiHeader.biBitCount + 31) / 32) * 4;
  }

 private:
  struct Info {
    BITMAPINFOHEADER bmiHeader;
    DWORD masks[3];
  };
  HWND m_hTarget = nullptr;
  HDC m_hDC = nullptr;
  RECT m_rcClient{0, 0, 0, 0};
  Info m_info{};
  bool m_bStretch = false;
  HBITMAP m_hImage = nullptr;
  BYTE* m_pBits = nullptr;
};
