#pragma once
// A bare window that background objects post to, and a wait for the next message posted to it.
#include <deque>
#include <functional>
#include <optional>

#include "testsupport/Windows.h"

namespace posted_test {

// Every message the receivers got from the queue, oldest first (the pump dispatches them here,
// so none is lost between two looks at the queue).
inline std::deque<MSG>& Received() {
  static std::deque<MSG> received;
  return received;
}

// Called with each message as it arrives: a posted record must be taken there, before the
// dispatch ends.
inline std::function<void(const MSG&)>& OnReceived() {
  static std::function<void(const MSG&)> hook;
  return hook;
}

inline LRESULT ReceiverProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m >= WM_APP) {
    MSG msg{};
    msg.hwnd = h;
    msg.message = m;
    msg.wParam = w;
    msg.lParam = l;
    if (OnReceived()) OnReceived()(msg);
    Received().push_back(msg);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

inline HWND MakeReceiver() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &ReceiverProc;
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
        auto& received = Received();
        for (auto it = received.begin(); it != received.end(); ++it)
          if (it->hwnd == window && it->message == message) {
            seen = *it;
            received.erase(it);
            return true;
          }
        return false;
      },
      boundMs);
  return seen;
}

}  // namespace posted_test
