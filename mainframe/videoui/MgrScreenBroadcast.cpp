/*
 * Manages the three windows of a region broadcast: a selector that picks the region, a layered
 * frame placed just outside it and a control bar beside the frame. CMgrScreenBroadcast creates
 * each window on first use, reuses it afterwards and destroys all three in CloseAll. The frame
 * reports every position change to its notify window as a packed rectangle clipped to the screen.
 * The bar drags itself and the frame together, and it posts a close request when its close button
 * is clicked.
 */
#include "MgrScreenBroadcast.h"

#include "DesktopInput.h"
#include "PopupWindow.h"
#include "RegionMessages.h"
#include "ScreenRegionGeometry.h"
#include "WndScreenRangeSelector.h"

using namespace DuiLib;

namespace {

constexpr DWORD kPopupStyle = 0x10CF0000;  // visible, overlapped window
constexpr DWORD kToolExStyle = 0x188;      // window edge, tool window, topmost
constexpr DWORD kFrameExStyle = 0x80088;   // layered, tool window, topmost
constexpr wchar_t kTitle[] = L"转播区域";

void BuildLayout(HWND window, CPaintManagerUI& pm, const wchar_t* layout, INotifyUI* notifier) {
  pm.Init(window);
  CDialogBuilder builder;
  CControlUI* root = builder.Create(layout, nullptr, nullptr, &pm);
  if (root != nullptr) pm.AttachDialog(root);
  pm.AddNotifier(notifier);
}

void OffsetWindow(HWND window, int dx, int dy) {
  RECT r{};
  if (window == nullptr || !GetWindowRect(window, &r)) return;
  MoveWindow(window, r.left + dx, r.top + dy, r.right - r.left, r.bottom - r.top, TRUE);
}

// The pointer is reset through the reference, so later lazy creation builds a new window. The HWND
// is destroyed only while it still exists.
template <typename T>
void DestroyAndDelete(T*& window) {
  if (window == nullptr) return;
  if (IsWindow(window->GetHWND())) DestroyWindow(window->GetHWND());
  delete window;
  window = nullptr;
}

}  // namespace

LRESULT CWndBroadcasting::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    BuildLayout(m_hWnd, m_pm, L"wnd_screenbroad.xml", this);
    return 0;
  }
  if (msg == WM_WINDOWPOSCHANGED) {
    RECT r{};
    GetWindowRect(m_hWnd, &r);
    // The reported rectangle is the frame's own window rectangle, which ShowFrame placed grown
    // around the region.
    const RECT clipped =
        region::ClipToScreen(r, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    WPARAM packedTopLeft = 0;
    LPARAM packedBottomRight = 0;
    region::PackRegion(clipped, packedTopLeft, packedBottomRight);
    if (m_hNotify != nullptr)
      PostMessageW(m_hNotify, kMsgRegionMove, packedTopLeft, packedBottomRight);
  }
  return HandlePopupMessage(m_hWnd, m_pm, msg, wParam, lParam);
}

LRESULT CWndBroadcastCtrl::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      BuildLayout(m_hWnd, m_pm, L"wnd_screenbroadctrl.xml", this);
      m_pPadding = m_pm.FindControl(L"horPadding");
      return 0;
    case WM_LBUTTONDOWN:
      // Screen coordinates are kept because the bar itself moves during the drag, which would
      // shift client coordinates under the pointer.
      GetCursorPos(&m_ptLast);
      m_bDragging = true;
      break;
    case WM_MOUSEMOVE:
      if (m_bDragging) {
        POINT now{};
        GetCursorPos(&now);
        // Only the delta since the last message is applied to both bar and frame, so they stay
        // aligned. For example, last (100,200) and now (110,195) give dx 10 and dy -5.
        const int dx = now.x - m_ptLast.x, dy = now.y - m_ptLast.y;
        OffsetWindow(m_hWnd, dx, dy);
        if (m_pFrame != nullptr) OffsetWindow(m_pFrame->GetHWND(), dx, dy);
        m_ptLast = now;
      }
      break;
    case WM_LBUTTONUP:
      m_bDragging = false;
      break;
    default:
      break;
  }
  return HandlePopupMessage(m_hWnd, m_pm, msg, wParam, lParam);
}

void CWndBroadcastCtrl::Notify(TNotifyUI& msg) {
  if (msg.sType == L"click" && msg.pSender != nullptr && msg.pSender->GetName() == L"btn_close")
    PostMessageW(m_hNotify, kMsgRegionClose, 0, 0);
}

CMgrScreenBroadcast::~CMgrScreenBroadcast() { CloseAll(); }

void CMgrScreenBroadcast::OpenSelector(HWND* notifyWindow, const bool& allowRecord) {
  // The flag is cleared before anything else, so another call does nothing until Arm is called
  // again.
  if (!m_bArmed) return;
  m_bArmed = false;
  if (m_pSelector == nullptr) {
    m_pSelector = new CWndScreenRangeSelector;
    m_pSelector->Create(nullptr, L"转播区域选择", kPopupStyle, kToolExStyle, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
  }
  m_pSelector->Open(notifyWindow != nullptr ? *notifyWindow : nullptr, allowRecord);
}

void CMgrScreenBroadcast::ShowFrame(HWND notifyWindow, const RECT& region) {
  const RECT r = region::Grow(region, region::kFrameGrow);
  if (m_pFrame == nullptr) {
    m_pFrame = new CWndBroadcasting;
    m_pFrame->Create(nullptr, kTitle, WS_POPUP, kFrameExStyle, 0, 0, 0, 0);
    SetWindowColorKey(m_pFrame->GetHWND(), 0);
  }
  // Refreshed on every call, so a reused frame reports to the latest caller.
  m_pFrame->SetNotifyWindow(notifyWindow);
  MoveWindow(m_pFrame->GetHWND(), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  ShowWindow(m_pFrame->GetHWND(), SW_SHOWNOACTIVATE);

  if (m_pCtrlBar == nullptr) {
    m_pCtrlBar = new CWndBroadcastCtrl;
    m_pCtrlBar->Create(nullptr, kTitle, kPopupStyle, kToolExStyle, 0, 0, region::kBarWidth,
                       region::kBarHeight);
  }
  m_pCtrlBar->SetNotifyWindow(notifyWindow);
  m_pCtrlBar->SetFrameWindow(m_pFrame);
  // The bar is placed from the grown rectangle, that is, from the frame's outer edge.
  MoveFrame(r);
  if (CControlUI* padding = m_pCtrlBar->GetPadding()) padding->SetPadding(RECT{1, 1, 0, 1});
  ShowWindow(m_pCtrlBar->GetHWND(), SW_SHOWNOACTIVATE);
}

void CMgrScreenBroadcast::MoveFrame(const RECT& region) {
  // Before ShowFrame creates the bar this does nothing. Only the bar moves here, never the frame.
  if (m_pCtrlBar == nullptr) return;
  const RECT bar =
      region::PlaceControlBar(region, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  MoveWindow(m_pCtrlBar->GetHWND(), bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top,
             TRUE);
}

void CMgrScreenBroadcast::HideFrame() {
  if (m_pCtrlBar != nullptr) ShowWindow(m_pCtrlBar->GetHWND(), SW_HIDE);
  if (m_pFrame != nullptr) {
    // Shrinking the frame to nothing still raises WM_WINDOWPOSCHANGED, so the notify window
    // receives one more clipped region before the frame hides.
    MoveWindow(m_pFrame->GetHWND(), -1, -1, 0, 0, TRUE);
    ShowWindow(m_pFrame->GetHWND(), SW_HIDE);
  }
}

// Each pointer ends null, so the destructor's repeat call does nothing and later calls build fresh
// windows.
void CMgrScreenBroadcast::CloseAll() {
  DestroyAndDelete(m_pSelector);
  DestroyAndDelete(m_pFrame);
  DestroyAndDelete(m_pCtrlBar);
}
