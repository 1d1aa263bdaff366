/*
 * A full-screen topmost window for picking a screen region over a still capture of the screen.
 * Open captures the screen into a file, makes it the background and starts the creating state, in
 * which moving highlights either a snapped window or the rectangle a drag spans. Releasing after a
 * press ends creation and shows the control bar. After that, moving hit-tests the region's
 * handles, and a drag resizes or moves the region through the region helpers. The start and record
 * buttons post the packed region to the window given to Open, and every exit deletes the capture
 * file.
 */
#include "WndScreenRangeSelector.h"

#include "DesktopInput.h"
#include "PopupWindow.h"
#include "RegionMessages.h"
#include "win32/Format.h"

using namespace DuiLib;

namespace {

POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

bool Inside(const RECT& r, POINT p) {
  // Half-open: the right and bottom edges are outside.
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A hidden or missing control never counts as under the point.
bool VisibleAt(CControlUI* control, POINT p) {
  return control != nullptr && control->IsVisible() && Inside(control->GetPos(), p);
}

}  // namespace

// The primary screen's size is taken once, here.
CWndScreenRangeSelector::CWndScreenRangeSelector()
    : m_rcScreen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)} {}

CWndScreenRangeSelector::~CWndScreenRangeSelector() {
  // The capture file is removed even when the window was never closed.
  m_capture.DeleteFile();
  if (IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

LRESULT CWndScreenRangeSelector::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      // A layout that fails to build leaves the manager with no root; the notifier is still added
      // so clicks reach Notify.
      m_pm.Init(m_hWnd);
      CDialogBuilder builder;
      CControlUI* root = builder.Create(L"wnd_screensel.xml", nullptr, nullptr, &m_pm);
      if (root != nullptr) m_pm.AttachDialog(root);
      m_pm.AddNotifier(this);
      m_pBackground = m_pm.FindControl(L"verScreenSel");
      return 0;
    }
    case WM_KEYDOWN:
      // Escape closes as the close button does, with nothing posted.
      if (wParam == VK_ESCAPE) {
        Close();
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
      // After the mouse handlers run, the break still lets the popup handling see the message.
      OnMouseMove(PointOf(lParam));
      break;
    case WM_LBUTTONDOWN:
      OnButtonDown(PointOf(lParam));
      break;
    case WM_LBUTTONUP:
      OnButtonUp();
      break;
    default:
      break;
  }
  return HandlePopupMessage(m_hWnd, m_pm, msg, wParam, lParam);
}

void CWndScreenRangeSelector::Open(HWND notifyWindow, bool allowRecord) {
  // Drops the previous capture from the paint manager's images, so the background is not drawn
  // from an image kept under that path.
  if (!m_capture.GetPath().empty()) m_pm.RemoveImage(m_capture.GetPath().c_str());
  m_capture.Capture();
  if (m_pBackground != nullptr) m_pBackground->SetBkImage(m_capture.GetPath().c_str());
  ResetSelection(allowRecord);
  m_hNotify = notifyWindow;
  ::ShowWindow(m_hWnd, SW_SHOW);
  // Covers the primary screen from 0, 0 and takes the foreground so Escape reaches this window.
  SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, m_rcScreen.right, m_rcScreen.bottom, SWP_SHOWWINDOW);
  SetForegroundWindow(m_hWnd);
}

void CWndScreenRangeSelector::Close() {
  ::ShowWindow(m_hWnd, SW_HIDE);
  m_capture.DeleteFile();
}

void CWndScreenRangeSelector::ResetSelection(bool allowRecord) {
  if (m_pHighlight == nullptr) m_pHighlight = m_pm.FindControl(L"rctNowMoveOn");
  // An impossible rectangle, so the first HighlightUpdate is never skipped as unchanged.
  m_rcCurrent = RECT{-1, -1, -1, -1};
  m_bDragging = false;
  m_bCreating = true;
  m_nHandle = 0;
  // The bar's controls are looked up once and kept.
  if (m_pCtrlBar == nullptr) {
    m_pCtrlBar = m_pm.FindControl(L"horCtrlBar");
    m_pBtnStart = m_pm.FindControl(L"btn_start");
    m_pBtnRecord = m_pm.FindControl(L"btn_recvideo");
    m_pBtnClose = m_pm.FindControl(L"btn_close");
  }
  if (m_pCtrlBar != nullptr) m_pCtrlBar->SetVisible(false);
  if (m_pBtnRecord != nullptr) {
    m_pBtnRecord->SetEnabled(allowRecord);
    m_pBtnRecord->SetToolTip(allowRecord ? L"将屏幕内容转播到视频窗口并录制到本地"
                                         : L"您已开启视频录制哦");
  }
  // Rebuilt on each Open, since windows may have moved since the last one.
  BuildSnapList();
  m_pEscTips = m_pm.FindControl(L"txtEscTips");
  if (m_pHighlight != nullptr) m_pHighlight->SetVisible(false);
}

namespace {

struct SnapWalk {
  HWND self;
  std::vector<region::SnapCandidate> windows;
};

BOOL CollectWindow(HWND window, LPARAM lParam) {
  auto* walk = reinterpret_cast<SnapWalk*>(lParam);
  // A minimised window shows nothing to capture (the main window is always one here).
  if (window == walk->self || IsIconic(window)) return TRUE;
  RECT r{};
  if (!GetWindowRect(window, &r)) return TRUE;
  // Hidden windows are kept, with their visibility, for the snap list builder to judge.
  walk->windows.push_back({r, IsWindowVisible(window) != FALSE});
  return TRUE;
}

}  // namespace

void CWndScreenRangeSelector::BuildSnapList() {
  SnapWalk walk{m_hWnd, {}};
  // EnumWindows visits top-level windows only.
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&walk));
  m_snapList = region::BuildSnapList(walk.windows, m_rcScreen);
}

void CWndScreenRangeSelector::HighlightUpdate(const RECT& r) {
  // An unchanged rectangle does not touch the control, so moving inside one snapped window costs
  // nothing.
  if (SameRect(r, m_rcCurrent) || m_pHighlight == nullptr) return;
  // The highlight shows the capture's own pixels for that rectangle at the same place.
  m_pHighlight->SetBkImage(win32::FormatWide(L"file='%s' source='%d,%d,%d,%d'",
                                             m_capture.GetPath().c_str(), r.left, r.top, r.right,
                                             r.bottom)
                               .c_str());
  m_rcCurrent = r;
  m_pHighlight->SetVisible(true);
  m_pHighlight->SetPos(r);
}

void CWndScreenRangeSelector::PlaceControlBar() {
  if (m_pCtrlBar == nullptr) return;
  m_pCtrlBar->SetVisible(true);
  m_pCtrlBar->SetPos(region::PlaceControlBar(m_rcCurrent, m_rcScreen.right, m_rcScreen.bottom));
}

void CWndScreenRangeSelector::PlaceEscTip(bool show) {
  if (m_pEscTips == nullptr) return;
  m_pEscTips->SetVisible(show);
  if (show) m_pEscTips->SetPos(region::PlaceEscTip(m_rcCurrent, m_rcScreen.right));
}

void CWndScreenRangeSelector::OnMouseMove(POINT p) {
  if (m_bCreating) {
    RECT r;
    // Both coordinates must differ from the press point; a drag along one axis would span an empty
    // rectangle, so snapping is used instead.
    if (m_bDragging && p.x != m_ptStart.x && p.y != m_ptStart.y)
      r = region::SpanRect(m_ptStart, p);
    else
      r = region::SnapLookup(m_snapList, p, m_rcScreen);
    HighlightUpdate(r);
    PlaceEscTip(true);
    return;
  }
  if (!m_bDragging) {
    const bool overBar = VisibleAt(m_pCtrlBar, p);
    const bool overButton =
        VisibleAt(m_pBtnStart, p) || VisibleAt(m_pBtnRecord, p) || VisibleAt(m_pBtnClose, p);
    // Hovering only picks the handle and cursor that the next press will drag.
    const region::HitResult hit = region::HitTest(m_rcCurrent, p, overBar, overButton);
    m_nHandle = hit.handle;
    SetRegionCursor(hit.cursor);
    return;
  }
  SetRegionCursor(region::CursorOfHandle(m_nHandle));
  // Handle 0 means the press was on no handle, so only the cursor follows.
  if (m_nHandle == 0) return;
  HighlightUpdate(region::DragHandle(m_nHandle, m_rcSaved, m_rcCurrent, p, m_ptLast,
                                     m_rcScreen.right, m_rcScreen.bottom));
  // Only for handle 9 does the reference point follow the pointer; the other handles keep the
  // point of the press.
  if (m_nHandle == 9) m_ptLast = p;
  PlaceControlBar();
}

void CWndScreenRangeSelector::OnButtonDown(POINT p) {
  m_bDragging = true;
  if (m_bCreating) {
    // Every press counts as a drag, so a plain click while creating accepts the snapped rectangle
    // on release.
    m_ptStart = p;
  } else {
    // The region and point as they were at the press, which DragHandle works from.
    m_rcSaved = m_rcCurrent;
    m_ptLast = p;
  }
}

void CWndScreenRangeSelector::OnButtonUp() {
  if (m_bCreating && m_bDragging) {
    m_bCreating = false;
    // The helper may adjust the finished rectangle before it is highlighted and the bar placed.
    HighlightUpdate(region::FinishCreated(m_rcCurrent));
    PlaceControlBar();
    PlaceEscTip(false);
  }
  // Any release ends the drag, whether or not creation was under way.
  m_bDragging = false;
}

void CWndScreenRangeSelector::PostRegion(UINT message) {
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // The helper packs the rectangle into both message parameters.
  region::PackRegion(m_rcCurrent, wParam, lParam);
  PostMessageW(m_hNotify, message, wParam, lParam);
}

void CWndScreenRangeSelector::Notify(TNotifyUI& msg) {
  if (msg.sType != L"click" || msg.pSender == nullptr) return;
  const CDuiString name = msg.pSender->GetName();
  if (name == L"btn_start") {
    PostRegion(kMsgRegionStart);
    // The message carries only the rectangle, posted before Close deletes the capture file.
    Close();
  } else if (name == L"btn_recvideo") {
    PostRegion(kMsgRegionStartRecord);
    Close();
  } else if (name == L"btn_close") {
    Close();
  }
}
