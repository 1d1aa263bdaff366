/*
 * Shows a popup menu built from XML markup and reports which item the user picked. CMenuUI is the
 * list that holds the items and sizes itself from them. CMenuElementUI items measure and paint
 * their own text; on a mouse release inside an enabled item they broadcast a ContextMenuParam
 * through one process-wide observer and then post WM_CLOSE to their window. CMenuWnd opens as a
 * topmost tool popup at a point and builds its controls on WM_CREATE. It closes when it loses
 * activation or Escape is pressed, and deletes itself once the window is gone.
 */
#include "duilib/UIMenu.h"

#include <algorithm>
#include <cwchar>

#include "duilib/UIDlgBuilder.h"
#include "duilib/UIRender.h"

namespace DuiLib {

namespace {
constexpr int kDefaultItemHeight = 25;
}

// The function-local static gives one observer that every menu shares, constructed on the first
// call.
ContextMenuObserver& CMenuWnd::GetGlobalContextMenuObserver() {
  static ContextMenuObserver observer;
  return observer;
}

// ---------------------------------------------------------------- CMenuUI

CMenuUI::CMenuUI() {
  SetBkColor(0xFFFFFFFF);
  SetBorderColor(0xFFB0B0B0);
  SetBorderSize(1);
  SetInset(RECT{1, 1, 1, 1});
  GetListInfo()->dwHotBkColor = 0xFFE9F5FF;
  GetListInfo()->dwSelectedBkColor = 0;
}

void* CMenuUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"Menu") == 0) return this;
  return CListUI::GetInterface(name);
}

// Width is the widest visible item and height is the sum of their heights, plus the inset.
// Example: items 80x25 and 120x25 with inset 1 give 122x52.
SIZE CMenuUI::EstimateSize(SIZE available) {
  SIZE sz{0, 0};
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* c = GetItemAt(i);
    if (!c->IsVisible()) continue;
    const SIZE item = c->EstimateSize(available);
    sz.cx = std::max(sz.cx, item.cx);
    sz.cy += item.cy;
  }
  sz.cx += m_rcInset.left + m_rcInset.right;
  sz.cy += m_rcInset.top + m_rcInset.bottom;
  return sz;
}

// ---------------------------------------------------------------- CMenuElementUI

CMenuElementUI::CMenuElementUI() { m_cxyFixed.cy = kDefaultItemHeight; }

void* CMenuElementUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"MenuElement") == 0) return this;
  return CListContainerElementUI::GetInterface(name);
}

// A fixed size wins. A zero width is measured from the text plus padding, so text 70 wide with
// padding 10 and 10 gives 90.
SIZE CMenuElementUI::EstimateSize(SIZE) {
  SIZE sz = m_cxyFixed;
  if (sz.cx == 0) {
    const SIZE text = CRenderEngine::GetTextSize(nullptr, m_pManager, m_sText, -1, DT_SINGLELINE);
    sz.cx = text.cx + m_rcTextPadding.left + m_rcTextPadding.right;
  }
  if (sz.cy == 0) sz.cy = kDefaultItemHeight;
  return sz;
}

void CMenuElementUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_BUTTONUP && IsEnabled() && PtInRect(&m_rcItem, event.ptMouse)) {
    // A chosen item goes to every receiver, then the menu closes.
    ContextMenuParam param;
    param.wParam = 1;
    param.hWnd = m_pManager != nullptr ? m_pManager->GetPaintWindow() : nullptr;
    param.pMenuElement = this;
    // The handle is read before Broadcast and checked with IsWindow afterwards, so a receiver that
    // destroys the window does not get a message posted to a dead handle.
    HWND menu = param.hWnd;
    CMenuWnd::GetGlobalContextMenuObserver().Broadcast(param);
    if (menu != nullptr && IsWindow(menu)) PostMessageW(menu, WM_CLOSE, 0, 0);
    return;
  }
  CListContainerElementUI::DoEvent(event);
}

void CMenuElementUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  RECT rc;
  // Nothing is drawn when the item lies outside the area being repainted.
  if (!IntersectRect(&rc, &rcPaint, &m_rcItem)) return;
  CListContainerElementUI::DoPaint(hDC, rcPaint);
  if (m_sText.IsEmpty()) return;
  TListInfoUI* info = m_pOwner != nullptr ? m_pOwner->GetListInfo() : nullptr;
  // With no owner list, text is opaque black and the font is -1.
  DWORD color = info != nullptr ? info->dwTextColor : 0xFF000000;
  if (!IsEnabled() && info != nullptr) color = info->dwDisabledTextColor;
  RECT text = m_rcItem;
  text.left += m_rcTextPadding.left;
  text.right -= m_rcTextPadding.right;
  CRenderEngine::DrawText(hDC, m_pManager, text, m_sText, color, info != nullptr ? info->nFont : -1,
                          DT_SINGLELINE | DT_VCENTER);
}

void CMenuElementUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (std::wcscmp(name, L"textpadding") == 0)
    m_rcTextPadding = ParseRect(value);
  else
    CListContainerElementUI::SetAttribute(name, value);
}

// ---------------------------------------------------------------- CMenuWnd

CMenuWnd::CMenuWnd(HWND parent) : m_hParent(parent) {}

CMenuWnd::~CMenuWnd() = default;

// The point and XML are stored before Create because WM_CREATE reads them during that call. The
// window starts with zero size, and WM_CREATE sets the real size.
void CMenuWnd::Init(CMenuElementUI* owner, STRINGorID xml, const wchar_t* skinType, POINT point) {
  (void)owner;
  (void)skinType;
  m_ptBase = point;
  m_sXml = xml.m_lpstr != nullptr ? xml.m_lpstr : L"";
  Create(m_hParent, L"DuiMenuWnd", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, point.x, point.y, 0,
         0);
  if (m_hWnd != nullptr) ShowWindow(true);
}

void CMenuWnd::Notify(TNotifyUI&) {}

LRESULT CMenuWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      m_pm.Init(m_hWnd);
      CDialogBuilder builder;
      CControlUI* root = builder.Create(m_sXml.c_str(), L"xml", nullptr, &m_pm);
      if (root == nullptr) {
        // Nothing to show: the menu goes away on its own, the object stays valid till then.
        PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        return 0;
      }
      m_pm.AttachDialog(root);
      m_pm.AddNotifier(this);
      // The layout's window size, else what the items need.
      SIZE size = m_pm.GetInitSize();
      // Each missing dimension falls back to the estimate, with a floor of 60 for width and 10 for
      // height. A 50x0 estimate gives 60x10.
      if (size.cx <= 0 || size.cy <= 0) {
        const SIZE need =
            root->EstimateSize(SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
        if (size.cx <= 0) size.cx = std::max<LONG>(need.cx, 60);
        if (size.cy <= 0) size.cy = std::max<LONG>(need.cy, 10);
      }
      int x = m_ptBase.x;
      int y = m_ptBase.y;
      const int screenW = GetSystemMetrics(SM_CXSCREEN);
      const int screenH = GetSystemMetrics(SM_CYSCREEN);
      // A menu that would run off the screen opens to the left of or above the point, clamped at
      // 0. With a screen width of 1920, x 1900 and width 100, x becomes 1800.
      if (screenW > 0 && x + size.cx > screenW) x = std::max(0, static_cast<int>(x - size.cx));
      if (screenH > 0 && y + size.cy > screenH) y = std::max(0, static_cast<int>(y - size.cy));
      SetWindowPos(m_hWnd, nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_ACTIVATE:
      // Clicking elsewhere takes activation away, which closes the menu.
      if (LOWORD(wParam) == WA_INACTIVE) PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
      break;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) {
        PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    default:
      break;
  }
  LRESULT lRes = 0;
  if (m_pm.MessageHandler(msg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

// Because of this delete, a CMenuWnd must be created with new and must not be used after its
// window is destroyed.
void CMenuWnd::OnFinalMessage(HWND) { delete this; }

}  // namespace DuiLib
