/*
 * Ties a C++ object to its window. Create passes the object as the creation parameter, and WndProc
 * stores it in a window property at WM_NCCREATE; from then on each message goes to the virtual
 * HandleMessage, whose default passes it on to the previous procedure. Window classes are
 * registered once per name, either as new classes or as superclasses of a system class, while
 * Subclass swaps the procedure of a window that already exists. At WM_NCDESTROY the object is
 * detached and OnFinalMessage runs, held back until any message still being handled returns.
 */
#include "duilib/UIBase.h"

#include "duilib/UIManager.h"

namespace DuiLib {

namespace {
const wchar_t kWindowProp[] = L"DuiLib.CWindowWnd";
}

// Detaches only while the property still names this object, so a window that another object has
// taken over is left alone.
CWindowWnd::~CWindowWnd() {
  // The window's later messages must not reach a destroyed object.
  if (m_hWnd == nullptr || !IsWindow(m_hWnd) || GetPropW(m_hWnd, kWindowProp) != this) return;
  if (m_bSubclassed)
    Unsubclass();
  else
    RemovePropW(m_hWnd, kWindowProp);
}

bool CWindowWnd::RegisterWindowClass() {
  WNDCLASSEXW existing{};
  // A class already registered under this name is reused as it is.
  if (GetClassInfoExW(nullptr, GetWindowClassName(), &existing)) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = GetClassStyle();
  wc.lpfnWndProc = &CWindowWnd::WndProc;
  wc.hInstance = CPaintManagerUI::GetInstance();
  wc.lpszClassName = GetWindowClassName();
  return RegisterClassExW(&wc) != 0;
}

bool CWindowWnd::RegisterSuperclass() {
  // The system class's procedure answers every message the object leaves to its default.
  WNDCLASSEXW super{};
  if (!GetClassInfoExW(nullptr, GetSuperClassName(), &super)) return false;
  // Set on every call, even when the class already exists, so each object of the superclass
  // forwards to the system procedure.
  m_OldWndProc = super.lpfnWndProc;
  WNDCLASSEXW existing{};
  if (GetClassInfoExW(nullptr, GetWindowClassName(), &existing)) return true;
  // Starting from the system class keeps its style, cursor, brush and extra bytes; only the
  // procedure, instance and name change.
  WNDCLASSEXW wc = super;
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &CWindowWnd::WndProc;
  wc.hInstance = CPaintManagerUI::GetInstance();
  wc.lpszClassName = GetWindowClassName();
  return RegisterClassExW(&wc) != 0;
}

HWND CWindowWnd::Create(HWND hwndParent, const wchar_t* name, DWORD style, DWORD exStyle,
                        const RECT& rc, HMENU menu) {
  return Create(hwndParent, name, style, exStyle, rc.left, rc.top, rc.right - rc.left,
                rc.bottom - rc.top, menu);
}

HWND CWindowWnd::Create(HWND hwndParent, const wchar_t* name, DWORD style, DWORD exStyle, int x,
                        int y, int cx, int cy, HMENU menu) {
  if (GetSuperClassName() != nullptr ? !RegisterSuperclass() : !RegisterWindowClass())
    return nullptr;
  // this arrives as lpCreateParams in WndProc's WM_NCCREATE; if creation fails, m_hWnd becomes
  // null.
  m_hWnd = CreateWindowExW(exStyle, GetWindowClassName(), name, style, x, y, cx, cy, hwndParent,
                           menu, CPaintManagerUI::GetInstance(), this);
  return m_hWnd;
}

HWND CWindowWnd::Subclass(HWND hWnd) {
  if (!IsWindow(hWnd)) return nullptr;
  m_OldWndProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWindowWnd::WndProc)));
  if (m_OldWndProc == nullptr) return nullptr;
  m_bSubclassed = true;
  m_hWnd = hWnd;
  SetPropW(hWnd, kWindowProp, this);
  return m_hWnd;
}

void CWindowWnd::Unsubclass() {
  if (!m_bSubclassed || !IsWindow(m_hWnd)) return;
  SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_OldWndProc));
  RemovePropW(m_hWnd, kWindowProp);
  m_OldWndProc = nullptr;
  m_bSubclassed = false;
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
  if (!IsWindow(m_hWnd)) return;
  ::ShowWindow(m_hWnd, show ? (takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

// Returns the wParam of the last WM_CLOSE posted to the window, which is what Close(ret) sends, or
// 0 when it was never closed that way.
UINT CWindowWnd::ShowModal() {
  if (!IsWindow(m_hWnd)) return 0;
  UINT ret = 0;
  HWND owner = GetWindow(m_hWnd, GW_OWNER);
  ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
  if (owner != nullptr) EnableWindow(owner, FALSE);
  MSG msg{};
  bool quit = false;
  int exitCode = 0;
  HWND self = m_hWnd;
  while (IsWindow(self)) {
    // 0 means WM_QUIT and -1 an error; either one ends the modal loop.
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
      quit = true;
      exitCode = static_cast<int>(msg.wParam);
      break;
    }
    if (msg.hwnd == self && msg.message == WM_CLOSE) {
      // The owner comes back before the box goes, so it keeps the activation.
      if (owner != nullptr) {
        EnableWindow(owner, TRUE);
        ::SetFocus(owner);
      }
      ret = static_cast<UINT>(msg.wParam);
    }
    // The paint manager gets the first look, and a message it consumes is neither translated nor
    // dispatched.
    if (!CPaintManagerUI::TranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // Also re-enables the owner when the loop ended through WM_QUIT, or through destruction without
  // a WM_CLOSE.
  if (owner != nullptr) {
    EnableWindow(owner, TRUE);
    ::SetFocus(owner);
  }
  // A WM_QUIT that ended the loop belongs to the outer loop.
  if (quit) PostQuitMessage(exitCode);
  return ret;
}

void CWindowWnd::Close(UINT ret) {
  if (!IsWindow(m_hWnd)) return;
  PostMessageW(m_hWnd, WM_CLOSE, static_cast<WPARAM>(ret), 0);
}

void CWindowWnd::CenterWindow() {
  if (!IsWindow(m_hWnd)) return;
  RECT rcDlg{0, 0, 0, 0};
  GetWindowRect(m_hWnd, &rcDlg);
  RECT rcArea{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT rcCenter = rcArea;
  HWND owner = GetWindow(m_hWnd, GW_OWNER);
  if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner))
    GetWindowRect(owner, &rcCenter);
  const int w = rcDlg.right - rcDlg.left;
  const int h = rcDlg.bottom - rcDlg.top;
  // On a screen 1920 wide with the owner centred at 1900 and w 400, x is 1700; because 2100 is
  // past 1920, it is then pulled back to 1520.
  int x = (rcCenter.left + rcCenter.right) / 2 - w / 2;
  int y = (rcCenter.top + rcCenter.bottom) / 2 - h / 2;
  // Keep it on the screen.
  if (x + w > rcArea.right) x = rcArea.right - w;
  if (x < rcArea.left) x = rcArea.left;
  if (y + h > rcArea.bottom) y = rcArea.bottom - h;
  if (y < rcArea.top) y = rcArea.top;
  SetWindowPos(m_hWnd, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::ResizeClient(int cx, int cy) {
  RECT rc{0, 0, 0, 0};
  if (!GetClientRect(m_hWnd, &rc)) return;
  // -1 keeps the current client width or height.
  if (cx != -1) rc.right = cx;
  if (cy != -1) rc.bottom = cy;
  SetWindowPos(m_hWnd, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
               SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(m_hWnd, msg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostMessageW(m_hWnd, msg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(m_OldWndProc, m_hWnd, msg, wParam, lParam);
}

LRESULT CWindowWnd::WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* self = nullptr;
  // Messages that come before WM_NCCREATE, or that go to windows without the property, are sent to
  // DefWindowProcW.
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    self = static_cast<CWindowWnd*>(cs->lpCreateParams);
    if (self != nullptr) {
      self->m_hWnd = hWnd;
      SetPropW(hWnd, kWindowProp, self);
    }
  } else {
    self = static_cast<CWindowWnd*>(GetPropW(hWnd, kWindowProp));
  }
  if (self == nullptr) return DefWindowProcW(hWnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    // WM_NCDESTROY is a window's last message: its handler still runs, then the property and any
    // subclassing are removed and m_hWnd is cleared.
    LRESULT r = self->HandleMessage(msg, wParam, lParam);
    RemovePropW(hWnd, kWindowProp);
    if (self->m_bSubclassed) self->Unsubclass();
    self->m_hWnd = nullptr;
    // Destroyed from inside one of its own messages: the object (which the final message
    // may delete) must outlive that message's handler.
    if (self->m_nHandling > 0)
      self->m_bFinalPending = true;
    else
      self->OnFinalMessage(hWnd);
    return r;
  }
  // m_nHandling counts nested HandleMessage calls, so a held-back OnFinalMessage runs only once
  // the outermost call returns.
  ++self->m_nHandling;
  const LRESULT r = self->HandleMessage(msg, wParam, lParam);
  if (--self->m_nHandling == 0 && self->m_bFinalPending) {
    self->m_bFinalPending = false;
    self->OnFinalMessage(hWnd);
  }
  return r;
}

}  // namespace DuiLib
