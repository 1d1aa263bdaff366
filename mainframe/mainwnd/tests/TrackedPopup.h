#pragma once
// The popups the test's thread shows now: the tracked popup menu, for tests that act from inside
// the menu's loop, and the toolkit's menus and drop-down lists; and acting from inside such a
// loop or a modal box's.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "duilib/UIBase.h"
#include "win32/Thread.h"
#include "win32/Window.h"

// The visible windows of the test's thread whose class is `cls`.
inline std::vector<HWND> ShownOfClass(const wchar_t* cls) {
  struct Search {
    const wchar_t* cls;
    std::vector<HWND> found;
  } search{cls, {}};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM out) {
        auto* s = reinterpret_cast<Search*>(out);
        wchar_t name[64];
        GetClassNameW(hwnd, name, 64);
        if (std::wstring(name) == s->cls && IsWindowVisible(hwnd)) s->found.push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

inline HWND ShownPopup() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM out) {
        wchar_t name[16];
        GetClassNameW(hwnd, name, 16);
        if (std::wstring(name) == L"#32768") *reinterpret_cast<HWND*>(out) = hwnd;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The program's message box while it shows, or null.
inline HWND ShownMessageBox() {
  const HWND box = FindWindowW(L"Warning", nullptr);
  return box != nullptr && IsWindowVisible(box) ? box : nullptr;
}

// Acts once, from whichever loop pumps the thread's messages (a tracked menu or a modal box runs
// its own), as soon as `ready` holds; it looks on a timer.
class ActWhen : public DuiLib::CWindowWnd {
 public:
  ActWhen(std::function<bool()> ready, std::function<void()> act)
      : ready_(std::move(ready)), act_(std::move(act)) {
    Create(nullptr, L"act when", WS_POPUP, 0);
    SetTimer(m_hWnd, kTimer, 20, nullptr);
  }
  ~ActWhen() override {
    if (IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  }
  bool Acted() const { return acted_; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"ActWhen"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_TIMER && wParam == kTimer) {
      if (!acted_ && ready_()) {
        KillTimer(m_hWnd, kTimer);
        acted_ = true;
        act_();
      }
      return 0;
    }
    return DuiLib::CWindowWnd::HandleMessage(msg, wParam, lParam);
  }

 private:
  static constexpr UINT_PTR kTimer = 79;
  std::function<bool()> ready_;
  std::function<void()> act_;
  bool acted_ = false;
};
