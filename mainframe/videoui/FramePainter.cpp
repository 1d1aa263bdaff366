/*
 * Shows raw frames in a window through a GDI DIB section. The order of calls is SetTarget and
 * SetFormat, then Start, which takes the window DC and client rectangle and creates the DIB from
 * m_info. Draw then copies each frame into the DIB's bits and blits it to the DC, and the
 * destructor returns the DC and deletes the bitmap. Start creates the image only when there is
 * none, so a later SetFormat does not change an existing image.
 */
#include "FramePainter.h"

#include <cstdlib>
#include <cstring>

#include "win32/Window.h"

CFramePainter::~CFramePainter() {
  if (m_hDC != nullptr) ReleaseDC(m_hTarget, m_hDC);
  if (m_hTarget != nullptr && IsWindow(m_hTarget)) InvalidateRect(m_hTarget, nullptr, TRUE);
  if (m_hImage != nullptr) DeleteObject(m_hImage);
}

void CFramePainter::SetFormat(int width, int height, int bits, DWORD redMask, DWORD greenMask,
                              DWORD blueMask) {
  BITMAPINFOHEADER& h = m_info.bmiHeader;
  h = BITMAPINFOHEADER{};
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  // Non-24-bit formats use BI_BITFIELDS; the three masks sit right after the header in Info, where
  // BITMAPINFO expects them.
  h.biCompression = bits == 24 ? BI_RGB : BI_BITFIELDS;
  // Rows are padded to 4 bytes. At width 641 and 24 bits, (15384 + 31) / 32 * 4 = 1924 bytes per
  // row, times the row count.
  h.biSizeImage = static_cast<DWORD>(RowBytes() * std::abs(height));
  m_info.masks[0] = redMask;
  m_info.masks[1] = greenMask;
  m_info.masks[2] = blueMask;
}

bool CFramePainter::Start() {
  if (m_hTarget == nullptr) return false;
  // The DC is kept from the first Start until the destructor.
  if (m_hDC == nullptr) m_hDC = GetDC(m_hTarget);
  GetClientRect(m_hTarget, &m_rcClient);
  // COLORONCOLOR applies to the StretchBlt in Draw.
  if (m_hDC != nullptr) SetStretchBltMode(m_hDC, COLORONCOLOR);
  if (m_hImage == nullptr) {
    void* bits = nullptr;
    // m_pBits points into memory owned by m_hImage and is valid only while the image exists.
    m_hImage = CreateDIBSection(m_hDC, reinterpret_cast<const BITMAPINFO*>(&m_info), DIB_RGB_COLORS,
                                &bits, nullptr, 0);
    m_pBits = static_cast<BYTE*>(bits);
  }
  return m_hDC != nullptr && m_hImage != nullptr;
}

void CFramePainter::Draw(const unsigned char* frame, bool bottomUp) {
  // frame must hold rows * RowBytes() bytes, laid out with the image's own stride.
  if (m_hImage == nullptr || m_pBits == nullptr || frame == nullptr || m_hDC == nullptr) return;
  const int width = m_info.bmiHeader.biWidth;
  const int rows = std::abs(m_info.bmiHeader.biHeight);
  const int stride = RowBytes();
  // A positive height keeps the image's top row last in memory.
  const bool imageBottomUp = m_info.bmiHeader.biHeight > 0;
  for (int r = 0; r < rows; ++r) {
    // Two flips combine. With 3 rows, a bottom-up frame and a positive height, row r goes from
    // source 2 - r to target 2 - r, so the memory order is kept.
    const int source = bottomUp ? rows - 1 - r : r;
    const int target = imageBottomUp ? rows - 1 - r : r;
    std::memcpy(m_pBits + static_cast<size_t>(target) * stride,
                frame + static_cast<size_t>(source) * stride, stride);
  }
  HDC memory = CreateCompatibleDC(m_hDC);
  HGDIOBJ old = SelectObject(memory, m_hImage);
  // The stretch size is the client rectangle read at the last Start.
  if (m_bStretch)
    StretchBlt(m_hDC, 0, 0, m_rcClient.right - m_rcClient.left, m_rcClient.bottom - m_rcClient.top,
               memory, 0, 0, width, rows, SRCCOPY);
  else
    BitBlt(m_hDC, 0, 0, width, rows, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  // The target shows what was drawn into its surface when it next paints.
  InvalidateRect(m_hTarget, nullptr, FALSE);
}
