#pragma once
// A way back to the thread that made it: Post, from any thread, runs the callback on that
// thread through a message-only window, after what already waits in its queue.
#include <functional>

#include "win32/Types.h"

class CWakeWindow {
 public:
  explicit CWakeWindow(std::function<void()> callback);
  // A call posted and not run yet is dropped.
  ~CWakeWindow();
  CWakeWindow(const CWakeWindow&) = delete;
  CWakeWindow& operator=(const CWakeWindow&) = delete;

  // False when the window could not be made: nothing can be posted.
  bool IsValid() const { return m_hwnd != nullptr; }
  // Any thread; false when the call could not be posted.
  bool Post() const;

 private:
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  std::function<void()> m_callback;
  HWND m_hwnd = nullptr;
};
