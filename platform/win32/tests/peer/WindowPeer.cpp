// A second process for window tests: shows a window with the given class and title and ends
// with exit code 7 when it is asked to restore (WM_SYSCOMMAND / SC_RESTORE).
#include <cstdlib>
#include <string>

#include "win32/Strings.h"
#include "win32/Window.h"

namespace {
LRESULT Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SYSCOMMAND && (wp & 0xFFF0u) == SC_RESTORE) {
    PostQuitMessage(7);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  unsetenv("DISPLAY");
  const std::wstring cls = win32::FromUtf8(argv[1]), title = win32::FromUtf8(argv[2]);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = cls.c_str();
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, cls.c_str(), title.c_str(), WS_POPUP | WS_VISIBLE, 0, 0, 10, 10,
                           nullptr, nullptr, nullptr, nullptr);
  if (w == nullptr) return 3;
  SetTimer(w, 1, 10000, nullptr);  // never wait forever
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER) return 4;
    DispatchMessageW(&msg);
  }
  DestroyWindow(w);
  return static_cast<int>(msg.wParam);
}
