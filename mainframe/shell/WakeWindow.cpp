/*
 * Lets another thread run a callback on the creating thread: Post queues a private message to a
 * message-only window whose user data points back to the object, and WindowProc runs the callback
 * when it is dispatched.
 */
#include "WakeWindow.h"

#include <utility>

#include "win32/Message.h"
#include "win32/Window.h"

namespace {

constexpr UINT kMsgWake = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"CvtbWakeWindow";

}  // namespace

CWakeWindow::CWakeWindow(std::function<void()> callback) : m_callback(std::move(callback)) {
  // The class is registered once per process; if that failed, m_hwnd stays null.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &CWakeWindow::WindowProc;
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc) != 0;
  }();
  if (!registered) return;
  m_hwnd =
      CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (m_hwnd != nullptr) SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

CWakeWindow::~CWakeWindow() {
  if (m_hwnd == nullptr) return;
  // Cleared first, so a wake dispatched during destruction finds null and does nothing.
  SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
  DestroyWindow(m_hwnd);
}

bool CWakeWindow::Post() const {
  return m_hwnd != nullptr && PostMessageW(m_hwnd, kMsgWake, 0, 0) != FALSE;
}

LRESULT CWakeWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kMsgWake) {
    auto* self = reinterpret_cast<CWakeWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self != nullptr) self->m_callback();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
