#pragma once
// A bare window that background objects post to, and a wait for the next posted message.
#include <optional>

#include "testsupport/Windows.h"

namespace posted_test {

inline LRESULT QuietProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

inline HWND MakeReceiver() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &QuietProc;
    wc.lpszClassName = L"PostedReceiver";
    return RegisterClassExW(&wc) != 0;
  }();
  if (!registered) return nullptr;
  return CreateWindowExW(0, L"PostedReceiver", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                         nullptr);
}

// The next message of that number posted to the window, pumping meanwhile; none within the
// bound.
inline std::optional<MSG> WaitPosted(HWND window, UINT message, int boundMs) {
  std::optional<MSG> seen;
  testsupport::PumpUntil(
      [&] {
        MSG msg;
        if (PeekMessageW(&msg, window, message, message, PM_REMOVE)) seen = msg;
        return seen.has_value();
      },
      boundMs);
  return seen;
}

}  // namespace posted_test
