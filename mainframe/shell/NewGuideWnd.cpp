/*
 * Drives the new-user guide window. Creation builds its layout and shows page 0. ShowGuide hides
 * the parent's other visible children and records them; HideGuide shows exactly those again and
 * blocks further showing until Reset. Mouse handling turns clicks in the two hot areas into
 * next-page and close actions, and a press anywhere else into a drag that moves the parent window.
 */
#include "NewGuideWnd.h"

#include <string>

#include "PopupWindow.h"
#include "win32/Format.h"
#include "win32/Gdi.h"
#include "win32/Window.h"

namespace {

bool Inside(const RECT& area, POINT pt) {
  // Strict comparisons, so points on the edges of an area are outside it.
  return pt.x > area.left && pt.x < area.right && pt.y > area.top && pt.y < area.bottom;
}

std::wstring PagePicture(int page) { return win32::FormatWide(L"file='ng%d.png'", page); }

}  // namespace

NewGuideWnd::~NewGuideWnd() {
  // Destroys the window only if it still exists.
  if (m_hWnd != nullptr && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

void NewGuideWnd::Reset() {
  m_nPage = 0;
  m_bEnabled = true;
}

void NewGuideWnd::ShowGuide() {
  if (!m_bEnabled || m_hWnd == nullptr) return;
  HideSiblings();
  ShowPage();
  ::ShowWindow(m_hWnd, SW_SHOW);
  // Kept above other windows without taking the focus; the zero position and size are ignored
  // because of the flags.
  SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void NewGuideWnd::HideGuide() {
  m_bEnabled = false;
  // Only the windows this guide hid are shown again, and the list is emptied so a later show
  // starts fresh.
  for (HWND sibling : m_hiddenWindows) ::ShowWindow(sibling, SW_SHOW);
  m_hiddenWindows.clear();
  if (m_hWnd != nullptr) ::ShowWindow(m_hWnd, SW_HIDE);
}

void NewGuideWnd::HideSiblings() {
  HWND parent = GetParent(m_hWnd);
  if (parent == nullptr) return;
  if (m_refreshVideoPanel) m_refreshVideoPanel();
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    // Invisible children are skipped. A second ShowGuide therefore does not record the already
    // hidden windows twice.
    if (child == m_hWnd || !IsWindowVisible(child)) continue;
    ::ShowWindow(child, SW_HIDE);
    m_hiddenWindows.push_back(child);
  }
}

bool NewGuideWnd::HasPage(int page) {
  std::string bytes;
  return DuiLib::CPaintManagerUI::LoadResource(win32::FormatWide(L"ng%d.png", page).c_str(), bytes);
}

void NewGuideWnd::ShowPage() {
  if (m_pBackground != nullptr)
    m_pBackground->SetBkImage(PagePicture(m_nPage).substr(0, 259).c_str());
}

void NewGuideWnd::OnMouseMove(POINT client) {
  const bool hot = Inside(kNextArea, client) || Inside(kCloseArea, client);
  SetCursor(LoadCursorW(nullptr, hot ? IDC_HAND : IDC_ARROW));
  if (!dragging) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  RECT guide{};
  GetWindowRect(m_hWnd, &guide);
  // The parent moves by the cursor's travel since the last event. With the guide at left 100,
  // lastCursor.x 500 and the cursor at 510, the parent's left becomes 110.
  MoveWindow(GetParent(m_hWnd), cursor.x + guide.left - lastCursor.x,
             cursor.y + guide.top - lastCursor.y, guide.right - guide.left,
             guide.bottom - guide.top, TRUE);
  // Only the new travel is added on the next move.
  lastCursor = cursor;
}

void NewGuideWnd::OnButtonDown(POINT client) {
  // Recorded first, so a drag that starts with this press measures from here.
  GetCursorPos(&lastCursor);
  if (Inside(kNextArea, client)) {
    // Past the skin's last picture there is nothing more to show.
    if (HasPage(m_nPage + 1)) {
      ++m_nPage;
      ShowPage();
    }
  } else if (Inside(kCloseArea, client)) {
    HideGuide();
  } else {
    dragging = true;
  }
}

LRESULT NewGuideWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  const POINT client{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (msg) {
    case WM_CREATE: {
      m_pm.Init(m_hWnd);
      DuiLib::CDialogBuilder builder;
      DuiLib::CControlUI* root = builder.Create(L"NewGuideWnd.xml", nullptr, nullptr, &m_pm);
      if (root != nullptr) m_pm.AttachDialog(root);
      m_pm.AddNotifier(this);
      m_pBackground = m_pm.FindControl(L"guidebg");
      m_bEnabled = true;
      ShowPage();
      return 0;
    }
    case WM_MOUSEMOVE:
      OnMouseMove(client);
      break;
    case WM_LBUTTONDOWN:
      OnButtonDown(client);
      break;
    case WM_LBUTTONUP:
      GetCursorPos(&lastCursor);
      // Releasing the button anywhere ends the drag.
      dragging = false;
      break;
    default:
      break;
  }
  // Every message, the handled ones included, also goes to the shared popup handling.
  return HandlePopupMessage(m_hWnd, m_pm, msg, wParam, lParam);
}
