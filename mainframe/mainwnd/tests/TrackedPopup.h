#pragma once
// The popups the test's thread shows now: the tracked popup menu, for tests that act from inside
// the menu's loop, and the toolkit's menus and drop-down lists.
#include <string>
#include <vector>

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
