#include "PreviewCanvas.h"

#include <cstring>

#include "VideoType.h"

PreviewCanvas::PreviewCanvas() {
  BITMAPINFOHEADER& h = m_bmpInfo.bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = kFrameWidth;
  h.biHeight = kFrameHeight;  // bottom-up, like the composed frame
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
  h.biSizeImage = kFrameBytes;
}

PreviewCanvas::~PreviewCanvas() { Release(); }

void PreviewCanvas::Bind(HWND window) {
  Release();
  m_hWnd = window;
  m_bStretch = true;
  // Without a window there is nothing to paint (a null window would mean the whole screen).
  if (m_hWnd == nullptr) return;
  m_hWndDC = GetDC(m_hWnd);
  GetClientRect(m_hWnd, &m_rcClient);
  if (m_hWndDC != nullptr) SetStretchBltMode(m_hWndDC, COLORONCOLOR);
  CreateSurface();
}

void PreviewCanvas::CreateSurface() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_hMemDC != nullptr || m_hWndDC == nullptr) return;
  m_hMemDC = CreateCompatibleDC(m_hWndDC);
  m_hBitmap = CreateDIBSection(m_hMemDC, &m_bmpInfo, DIB_RGB_COLORS, &m_pBits, nullptr, 0);
  if (m_hBitmap == nullptr) {
    DeleteDC(m_hMemDC);
    m_hMemDC = nullptr;
    return;
  }
  m_hOldBitmap = SelectObject(m_hMemDC, m_hBitmap);
  m_hFont = CreateFontW(36, 0, 0, 0, FW_SEMIBOLD, FALSE, FALSE, FALSE, CHINESEBIG5_CHARSET,
                        OUT_CHARACTER_PRECIS, CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, FF_MODERN,
                        L"微软雅黑");
  if (m_hFont != nullptr) m_hOldFont = SelectObject(m_hMemDC, m_hFont);
}

void PreviewCanvas::Release() {
  if (m_hWnd != nullptr) {
    if (m_hWndDC != nullptr) ReleaseDC(m_hWnd, m_hWndDC);
    InvalidateRect(m_hWnd, nullptr, TRUE);
  }
  m_hWndDC = nullptr;
  m_hWnd = nullptr;
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_hMemDC != nullptr) {
    if (m_hOldFont != nullptr) SelectObject(m_hMemDC, m_hOldFont);
    if (m_hOldBitmap != nullptr) SelectObject(m_hMemDC, m_hOldBitmap);
    DeleteDC(m_hMemDC);
  }
  if (m_hFont != nullptr) DeleteObject(m_hFont);
  if (m_hBitmap != nullptr) DeleteObject(m_hBitmap);
  m_hMemDC = nullptr;
  m_hBitmap = nullptr;
  m_hOldBitmap = nullptr;
  m_hFont = nullptr;
  m_hOldFont = nullptr;
  m_pBits = nullptr;
}

void PreviewCanvas::Draw(const unsigned char* frame) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_hMemDC == nullptr || frame == nullptr) return;
  GetClientRect(m_hWnd, &m_rcClient);
  // Both are bottom-up: the frame's last row is the picture's top row in either.
  std::memcpy(m_pBits, frame, kFrameBytes);
  if (m_bStretch)
    StretchBlt(m_hWndDC, 0, 0, m_rcClient.right - m_rcClient.left,
               m_rcClient.bottom - m_rcClient.top, m_hMemDC, 0, 0, kFrameWidth, kFrameHeight,
               SRCCOPY);
  else
    BitBlt(m_hWndDC, 0, 0, kFrameWidth, kFrameHeight, m_hMemDC, 0, 0, SRCCOPY);
  // Lets the window's own thread show what the writer drew.
  InvalidateRect(m_hWnd, nullptr, FALSE);
}
