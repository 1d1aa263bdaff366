/*
 * The preview child window. SetDisplayMode stores the mode that the mouse handlers rely on,
 * updates the mode switch and two-video buttons and reports the mode through g_fis. Moving over
 * the window shows the three overlay buttons, and leaving it hides them unless the pointer is
 * still inside. Only in mode 2, a press on the 10-pixel handle starts a drag that resizes the
 * inset through the host's compositor along the 4:3 diagonal. Release or leaving ends the drag.
 * MoveVideoWindow keeps the handle in step when the window switches between the half-size and
 * full-size picture.
 */
#include "WndMyVideo.h"

#include "MainframeApp.h"
#include "VideoOverlayWnds.h"
#include "VideoPanelHost.h"
#include "VideoSource.h"
#include "win32/Gdi.h"

namespace {

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;
constexpr int kHandleSize = 10;

// Larger than the half-size picture: the enlarged layout's full-size one.
bool IsFullSize(const RECT& rc) {
  // Both sides must exceed 320 x 240: 640 x 480 counts as full size, and 320 x 240 itself does
  // not.
  return rc.right - rc.left > kPictureWidth / 2 && rc.bottom - rc.top > kPictureHeight / 2;
}

bool HasWindow(DuiLib::CWindowWnd* window) {
  // True only when a button was given and its window exists.
  return window != nullptr && window->GetHWND() != nullptr;
}

}  // namespace

BOOL CWndMyVideo::CreateVideoWindow(HWND parent, const RECT& rect, UINT id) {
  LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW));
  if (!CreateEx(0, cls, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect.left, rect.top,
                rect.right - rect.left, rect.bottom - rect.top, parent,
                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
    return FALSE;
  // Set from the first rectangle, so the first MoveVideoWindow scales the handle only if the scale
  // really changes.
  m_bLarge = IsFullSize(rect);
  return TRUE;
}

void CWndMyVideo::SetOverlayButtons(CWndBtnEnlargeVideo* enlarge, CWndBtnTwoVideo* twoVideo,
                                    CWndVideoModeSwitch* modeSwitch) {
  m_pBtnEnlarge = enlarge;
  m_pBtnTwoVideo = twoVideo;
  m_pModeSwitch = modeSwitch;
}

const char* CWndMyVideo::ModeReport(int mode) {
  switch (mode) {
    case 0:
      return "The current screen is single";
    case 1:
      return "The current screen is left and right";
    case 2:
      return "The current screen is big and small";
    default:
      return "";
  }
}

void CWndMyVideo::SetDisplayMode(int mode) {
  m_nDisplayMode = mode;
  // The switch shows only in the two-video modes 1 and 2.
  if (HasWindow(m_pModeSwitch)) {
    ::ShowWindow(m_pModeSwitch->GetHWND(), mode != 0 ? SW_SHOW : SW_HIDE);
    m_pModeSwitch->SetMode(mode);
  }
  if (HasWindow(m_pBtnTwoVideo)) m_pBtnTwoVideo->SetTwoVideo(mode != 0);
  const std::string report = ModeReport(mode);
  // Unknown modes are still stored but not reported; nothing is reported while g_fis is null.
  if (!report.empty() && g_fis != nullptr) g_fis->NotifyVideoModeToFlash(mode, report);
}

void CWndMyVideo::MoveVideoWindow(const RECT& rect, BOOL repaint) {
  const bool large = IsFullSize(rect);
  // Scaled only when the picture's scale changes: moving twice in one layout keeps the handle.
  if (large != m_bLarge) {
    // For example, the default handle at 200, 150 becomes 400, 300 to 410, 310 when the picture
    // grows, and going back halves it. Odd coordinates lose their remainder when halved.
    POINT topLeft{m_rcHandle.left, m_rcHandle.top};
    if (large) {
      topLeft.x *= 2;
      topLeft.y *= 2;
    } else {
      topLeft.x /= 2;
      topLeft.y /= 2;
    }
    m_rcHandle = RECT{topLeft.x, topLeft.y, topLeft.x + kHandleSize, topLeft.y + kHandleSize};
  }
  m_bLarge = large;
  MoveWindow(rect, repaint);
}

void CWndMyVideo::SetCursorShape(bool sizing) {
  ::SetCursor(::LoadCursorW(nullptr, sizing ? IDC_SIZENWSE : IDC_ARROW));
}

void CWndMyVideo::ShowOverlayButtons(bool show) {
  const int cmd = show ? SW_SHOW : SW_HIDE;
  if (HasWindow(m_pBtnEnlarge)) ::ShowWindow(m_pBtnEnlarge->GetHWND(), cmd);
  if (HasWindow(m_pBtnTwoVideo)) ::ShowWindow(m_pBtnTwoVideo->GetHWND(), cmd);
  // Mode 0 keeps the switch hidden even when the other buttons show.
  if (m_nDisplayMode != 0 && HasWindow(m_pModeSwitch)) ::ShowWindow(m_pModeSwitch->GetHWND(), cmd);
}

void CWndMyVideo::OnMouseMove(POINT pt) {
  // Leave tracking ends after each WM_MOUSELEAVE, so every move asks for it again.
  TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
  ::TrackMouseEvent(&track);
  ShowOverlayButtons(true);
  // Only the cursor changes here; m_bOverHandle also decides WM_SETCURSOR below.
  if (m_nDisplayMode == 2 && !m_bResizing) {
    m_bOverHandle = PtInRect(&m_rcHandle, pt) != FALSE;
    SetCursorShape(m_bOverHandle);
  }
  if (!m_bResizing) return;
  // The point projected onto the picture's 4:3 diagonal.
  const int t = (3 * pt.y + 4 * pt.x) / 25;
  // Doubled in the half-size window so that dx and dy are on the 640 x 480 scale. With t = 50 and
  // a small window, dx = 400 and dy = 300, so the inset becomes 240 x 180.
  const int dx = m_bLarge ? 4 * t : 8 * t;
  const int dy = m_bLarge ? 3 * t : 6 * t;
  // Keeps the inset between 120 x 90 and 520 x 390 pixels; a point outside leaves both the size
  // and the handle unchanged.
  if (dx <= 120 || dx >= 520 || dy <= 90 || dy >= 390) return;
  VideoSource* source = m_pHost != nullptr ? m_pHost->GetVideoSource() : nullptr;
  if (source != nullptr) source->SetSmallSize(kPictureWidth - dx, kPictureHeight - dy);
  // The handle moves to the projected point in window coordinates, whatever the scale.
  m_rcHandle = RECT{4 * t, 3 * t, 4 * t + kHandleSize, 3 * t + kHandleSize};
}

void CWndMyVideo::OnMouseLeave() {
  // The pointer may have gone onto one of the buttons, which lie over this window.
  POINT cursor{};
  ::GetCursorPos(&cursor);
  RECT window{};
  GetWindowRect(&window);
  // The buttons stay shown only while the cursor is still within this window's rectangle.
  ShowOverlayButtons(PtInRect(&window, cursor) != FALSE);
  // Leaving ends a drag, because this window does not capture the mouse and a release outside it
  // never arrives here.
  m_bResizing = false;
  m_bOverHandle = false;
}

void CWndMyVideo::OnLButtonDown(POINT pt) {
  // A drag can start only on the handle and only in big-small mode.
  if (m_nDisplayMode == 2 && PtInRect(&m_rcHandle, pt)) m_bResizing = true;
}

void CWndMyVideo::OnLButtonUp(POINT pt) {
  m_bResizing = false;
  // The arrow returns unless the release is over the handle, where the sizing cursor stays.
  if (m_nDisplayMode == 2 && !PtInRect(&m_rcHandle, pt)) SetCursorShape(false);
}

LRESULT CWndMyVideo::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (msg) {
    case WM_MOUSEMOVE:
      OnMouseMove(pt);
      return 0;
    case WM_MOUSELEAVE:
      OnMouseLeave();
      return 0;
    case WM_LBUTTONDOWN:
      OnLButtonDown(pt);
      return 0;
    case WM_LBUTTONUP:
      OnLButtonUp(pt);
      return 0;
    case WM_SETCURSOR:
      // Returning TRUE keeps the cursor that SetCursorShape set; default handling would put back
      // the class's arrow.
      if (m_bResizing || m_bOverHandle) return TRUE;
      break;
    default:
      break;
  }
  // Other messages and mouse messages' defaults go to MFC.
  return CWnd::WindowProc(msg, wParam, lParam);
}
