#include "PreviewCanvas.h"

#include <libyuv/convert_argb.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>

#include "VideoType.h"
#include "win32/Time.h"
#include "win32/Window.h"

PreviewCanvas::PreviewCanvas() {
  BITMAPINFOHEADER& h = m_bmpInfo.bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = kFrameWidth;
  h.biHeight = kFrameHeight;  // bottom-up, like the composed frame
  h.biPlanes = 1;
  // 32 bits, the window's own depth: the picture goes to the window scaled, with no per-pixel
  // conversion on the way.
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  h.biSizeImage = kFrameWidth * kFrameHeight * 4;
}

PreviewCanvas::~PreviewCanvas() { Release(); }

void PreviewCanvas::Bind(HWND window) {
  // The writer may be drawing: the old window and its surface go and the new ones come under
  // the canvas lock.
  std::lock_guard<std::mutex> guard(m_lock);
  ReleaseLocked();
  m_hWnd = window;
  m_bStretch = true;
  m_drawn = false;
  // Without a window there is nothing to paint (a null window would mean the whole screen).
  if (m_hWnd == nullptr) return;
  m_hWndDC = GetDC(m_hWnd);
  GetClientRect(m_hWnd, &m_rcClient);
  if (m_hWndDC != nullptr) SetStretchBltMode(m_hWndDC, COLORONCOLOR);
  CreateSurface();
}

HWND PreviewCanvas::Window() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_hWnd;
}

void PreviewCanvas::CreateSurface() {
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
  m_hHintFont = CreateFontW(35, 14, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, CHINESEBIG5_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                            L"微软雅黑");
}

// The guides' pen covers what lies under it whole, so its pixels are found once, on two
// grounds (a pixel the pen leaves at a ground's value still differs on the other), and each
// frame gets them back with block fills instead of some thousand pen stamps.
void PreviewCanvas::MakeGuideStamp() {
  m_guideRuns.clear();
  auto* pixels = static_cast<std::uint32_t*>(m_pBits);
  const int count = kFrameWidth * kFrameHeight;
  std::vector<std::uint32_t> onBlack(static_cast<size_t>(count));
  std::fill_n(pixels, count, 0u);
  DrawGuides();
  std::copy_n(pixels, count, onBlack.begin());
  std::fill_n(pixels, count, 0xFFFFFFFFu);
  DrawGuides();
  for (int i = 0; i < count;) {
    const bool pen = onBlack[static_cast<size_t>(i)] != 0 || pixels[i] != 0xFFFFFFFFu;
    if (!pen) {
      ++i;
      continue;
    }
    const std::uint32_t value = pixels[i];
    int end = i + 1;
    while (end < count && pixels[end] == value &&
           (onBlack[static_cast<size_t>(end)] != 0 || pixels[end] != 0xFFFFFFFFu))
      ++end;
    m_guideRuns.push_back({i, end - i, value});
    i = end;
  }
  std::fill_n(pixels, count, 0u);
}

void PreviewCanvas::DrawGuides() {
  const int x1 = kFrameWidth / 2 - (5 * kFrameHeight) / 18;
  const int x2 = kFrameWidth / 2 + (5 * kFrameHeight) / 18;
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 255, 255));
  HGDIOBJ oldPen = SelectObject(m_hMemDC, pen);
  for (int i = 0; i < 24; ++i) {
    const int y = 10 + 20 * i;
    for (int x : {x1, x2}) {
      MoveToEx(m_hMemDC, x, y + 10, nullptr);
      LineTo(m_hMemDC, x, y);
    }
  }
  for (int i = 0; i < 14; ++i) {
    const int x = x1 + 20 * i;
    for (int y : {0, kFrameHeight}) {
      MoveToEx(m_hMemDC, x, y, nullptr);
      LineTo(m_hMemDC, x + 10, y);
    }
  }
  SelectObject(m_hMemDC, oldPen);
  DeleteObject(pen);
}

void PreviewCanvas::Release() {
  std::lock_guard<std::mutex> guard(m_lock);
  ReleaseLocked();
}

void PreviewCanvas::ReleaseLocked() {
  if (m_hWnd != nullptr) {
    if (m_hWndDC != nullptr) ReleaseDC(m_hWnd, m_hWndDC);
    InvalidateRect(m_hWnd, nullptr, TRUE);
  }
  m_hWndDC = nullptr;
  m_hWnd = nullptr;
  if (m_hMemDC != nullptr) {
    if (m_hOldFont != nullptr) SelectObject(m_hMemDC, m_hOldFont);
    if (m_hOldBitmap != nullptr) SelectObject(m_hMemDC, m_hOldBitmap);
    DeleteDC(m_hMemDC);
  }
  if (m_hFont != nullptr) DeleteObject(m_hFont);
  if (m_hHintFont != nullptr) DeleteObject(m_hHintFont);
  if (m_hBitmap != nullptr) DeleteObject(m_hBitmap);
  m_hMemDC = nullptr;
  m_hBitmap = nullptr;
  m_hOldBitmap = nullptr;
  m_hFont = nullptr;
  m_hHintFont = nullptr;
  m_hOldFont = nullptr;
  m_pBits = nullptr;
  ReleaseScaled();
}

void PreviewCanvas::ReleaseScaled() {
  if (m_hScaledDC != nullptr) {
    if (m_hOldScaled != nullptr) SelectObject(m_hScaledDC, m_hOldScaled);
    DeleteDC(m_hScaledDC);
  }
  if (m_hScaledBitmap != nullptr) DeleteObject(m_hScaledBitmap);
  m_hScaledDC = nullptr;
  m_hScaledBitmap = nullptr;
  m_hOldScaled = nullptr;
  m_pScaledBits = nullptr;
  m_scaledWidth = m_scaledHeight = 0;
}

void PreviewCanvas::Draw(const unsigned char* frame, bool changed) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_hMemDC == nullptr || frame == nullptr) return;
  GetClientRect(m_hWnd, &m_rcClient);
  const bool hint = !m_markOn && m_hHintFont != nullptr && PointerInClient();
  const bool sameSize = m_rcClient.right - m_rcClient.left == m_rcDrawn.right - m_rcDrawn.left &&
                        m_rcClient.bottom - m_rcClient.top == m_rcDrawn.bottom - m_rcDrawn.top;
  if (!changed && m_drawn && !m_markOn && hint == m_hintDrawn && sameSize) return;
  // Found on the writer's first frame, not while the window is made; the same for every
  // surface. It uses the surface as scratch, before the frame goes in.
  if (m_guideRuns.empty()) MakeGuideStamp();
  // Both are bottom-up: the frame's last row is the picture's top row in either.
  libyuv::RGB24ToARGB(frame, kFrameRowBytes, static_cast<std::uint8_t*>(m_pBits), kFrameWidth * 4,
                      kFrameWidth, kFrameHeight);
  DrawMarkAndGuides(hint);
  const int width = m_rcClient.right - m_rcClient.left;
  const int height = m_rcClient.bottom - m_rcClient.top;
  if (m_bStretch && (width != kFrameWidth || height != kFrameHeight))
    Present(width, height);
  else
    BitBlt(m_hWndDC, 0, 0, kFrameWidth, kFrameHeight, m_hMemDC, 0, 0, SRCCOPY);
  m_drawn = true;
  m_hintDrawn = hint;
  m_rcDrawn = m_rcClient;
  // Lets the window's own thread show what the writer drew.
  InvalidateRect(m_hWnd, nullptr, FALSE);
}

// One scaler call instead of a stretching copy pixel by pixel (nearest pixels, as the stretch
// mode asks); the window takes the result as it is.
void PreviewCanvas::Present(int width, int height) {
  if (width <= 0 || height <= 0) return;
  if (width != m_scaledWidth || height != m_scaledHeight) {
    ReleaseScaled();
    BITMAPINFO info = m_bmpInfo;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biSizeImage = 0;
    m_hScaledDC = CreateCompatibleDC(m_hWndDC);
    m_hScaledBitmap =
        CreateDIBSection(m_hScaledDC, &info, DIB_RGB_COLORS, &m_pScaledBits, nullptr, 0);
    if (m_hScaledBitmap == nullptr) {
      ReleaseScaled();
      return;
    }
    m_hOldScaled = SelectObject(m_hScaledDC, m_hScaledBitmap);
    m_scaledWidth = width;
    m_scaledHeight = height;
  }
  // Both pictures are bottom-up, so scaling their rows in memory order keeps them upright.
  if (libyuv::ARGBScale(static_cast<const std::uint8_t*>(m_pBits), kFrameWidth * 4, kFrameWidth,
                        kFrameHeight, static_cast<std::uint8_t*>(m_pScaledBits), width * 4, width,
                        height, libyuv::kFilterNone) == 0)
    BitBlt(m_hWndDC, 0, 0, width, height, m_hScaledDC, 0, 0, SRCCOPY);
}

void PreviewCanvas::SetDrawRecordMark(bool on, bool video) {
  m_markVideo = video;
  m_markRestart = true;
  m_markOn = on;
}

std::wstring PreviewCanvas::MarkText(DWORD elapsedMs, bool video) {
  const DWORD h = elapsedMs / 3600000;
  const DWORD m = elapsedMs % 3600000 / 60000;
  const DWORD sec = elapsedMs % 60000 / 1000;
  wchar_t text[64];
  std::swprintf(text, 64, video ? L"%d%d:%d%d:%d%d 录像中…" : L"%d%d:%d%d:%d%d 录音中…",
                static_cast<int>(h / 10), static_cast<int>(h % 10), static_cast<int>(m / 10),
                static_cast<int>(m % 10), static_cast<int>(sec / 10), static_cast<int>(sec % 10));
  return text;
}

// The recording mark, and the part of the picture a phone shows full screen (two dashed
// columns 266 pixels apart) with its hint while the pointer is over the preview.
void PreviewCanvas::DrawMarkAndGuides(bool hint) {
  if (m_markOn) {
    if (m_markRestart.exchange(false)) m_markStart = GetTickCount();
    const std::wstring text = MarkText(GetTickCount() - m_markStart, m_markVideo);
    SetBkMode(m_hMemDC, TRANSPARENT);
    SetTextColor(m_hMemDC, RGB(255, 0, 0));
    TextOutW(m_hMemDC, 10, 10, text.c_str(), static_cast<int>(text.size()));
  }
  auto* pixels = static_cast<std::uint32_t*>(m_pBits);
  for (const GuideRun& run : m_guideRuns) std::fill_n(pixels + run.start, run.length, run.value);
  const int x1 = kFrameWidth / 2 - (5 * kFrameHeight) / 18;
  const int x2 = kFrameWidth / 2 + (5 * kFrameHeight) / 18;
  if (hint) {
    HGDIOBJ oldFont = SelectObject(m_hMemDC, m_hHintFont);
    SetBkMode(m_hMemDC, TRANSPARENT);
    SetTextColor(m_hMemDC, RGB(255, 0, 0));
    RECT hint{x1, 10, x2, 50};
    DrawTextW(m_hMemDC, L"手机全屏可视区域", -1, &hint, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(m_hMemDC, oldFont);
  }
}

// Asked on the writer thread: the pointer query and the window's place are both safe there.
// The windows' crossings answer first, so the display is asked only while the pointer is on a
// window of the program over the preview.
bool PreviewCanvas::PointerInClient() const {
  if (!win32::PointerMayBeOver(m_hWnd)) return false;
  POINT pt{};
  if (!GetCursorPos(&pt) || !ScreenToClient(m_hWnd, &pt)) return false;
  return PtInRect(&m_rcClient, pt) != FALSE;
}
