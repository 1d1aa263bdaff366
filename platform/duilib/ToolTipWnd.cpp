/*
 * Shows a one-line tooltip in a topmost popup that never takes the activation. The window is made
 * on the first Show, and its WM_CREATE sets up a paint manager that hosts a single label. Show
 * puts the new text into that label, then sizes and places the window around it.
 */
#include "ToolTipWnd.h"

#include <algorithm>

#include "duilib/UIRender.h"

namespace DuiLib::internal {

namespace {
constexpr RECT kPadding{4, 2, 4, 2};
}

ToolTipWnd::~ToolTipWnd() {
  if (IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

void ToolTipWnd::Show(const wchar_t* text, POINT screenPt) {
  if (m_hWnd == nullptr) {
    // Layered and transparent, as the system's tooltips: a click where it lies goes to what lies
    // under it.
    Create(nullptr, nullptr, WS_POPUP,
           WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT,
           0, 0, 1, 1);
    if (m_hWnd != nullptr) SetLayeredWindowAttributes(m_hWnd, 0, 255, LWA_ALPHA);
  }
  if (m_hWnd == nullptr || m_pLabel == nullptr) return;
  m_pLabel->SetText(text);
  const SIZE sz = CRenderEngine::GetTextSize(nullptr, &m_pm, text, -1, DT_SINGLELINE);
  // The extra 2 is the label's one-pixel border on both sides: text 100 pixels wide gives 100 + 4
  // + 4 + 2 = 110.
  const int w = sz.cx + kPadding.left + kPadding.right + 2;
  const int h = sz.cy + kPadding.top + kPadding.bottom + 2;
  const int screenW = GetSystemMetrics(SM_CXSCREEN);
  // Pulls the tip left to keep its right edge on the primary screen: with a screen 1920 wide, w
  // 110 and x 1900, x becomes 1810; max(0, x) then keeps a tip wider than the screen from starting
  // off its left edge.
  const int x = screenW > 0 ? std::min<int>(screenPt.x, screenW - w) : screenPt.x;
  SetWindowPos(m_hWnd, HWND_TOPMOST, std::max(0, x), screenPt.y, w, h,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(m_hWnd, nullptr, FALSE);
}

void ToolTipWnd::Hide() {
  if (m_hWnd != nullptr && IsWindowVisible(m_hWnd)) ::ShowWindow(m_hWnd, SW_HIDE);
}

LRESULT ToolTipWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    m_pm.Init(m_hWnd);
    m_pm.UseParentResource(m_pOwner);
    m_pLabel = new CLabelUI;
    m_pLabel->SetBkColor(0xFFFFFFE1);
    m_pLabel->SetBorderColor(0xFF767676);
    m_pLabel->SetBorderSize(1);
    m_pLabel->SetTextColor(0xFF000000);
    // Each side is one more than kPadding, so the text clears the border the label draws.
    m_pLabel->SetTextPadding(
        RECT{kPadding.left + 1, kPadding.top + 1, kPadding.right + 1, kPadding.bottom + 1});
    m_pm.AttachDialog(m_pLabel);
    return 0;
  }
  if (msg == WM_MOUSEACTIVATE) return 3;  // never takes the activation
  LRESULT lRes = 0;
  if (m_pm.MessageHandler(msg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

}  // namespace DuiLib::internal
