#pragma once
// The main window until the main-window room provides its own: an empty top-level window of
// the main window's class and title, which another start can find and restore. Closing it ends
// the program the way the main window's teardown does (exit time, live-room link, quit).
#include "win32/Window.h"

class CStandInMainWnd {
 public:
  // Creates and shows the window (null on failure).
  HWND Create();
  virtual ~CStandInMainWnd();
  HWND GetHWND() const { return m_hWnd; }

 private:
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND m_hWnd = nullptr;
};
