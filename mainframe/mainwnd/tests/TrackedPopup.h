#pragma once
// The popup menu the test's thread tracks now, for tests that act from inside the menu's loop.
#include <string>

#include "win32/Thread.h"
#include "win32/Window.h"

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
