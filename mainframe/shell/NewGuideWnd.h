#pragma once
// The new-user guide. Until the guide lands it never shows.
#include "win32/Types.h"

class NewGuideWnd {
 public:
  virtual ~NewGuideWnd() = default;
  void ShowGuide() {}
  void Reset() {}
  // The guide as a child of the main window.
  HWND Create(HWND parent, const wchar_t* title, DWORD style, DWORD exStyle) { return nullptr; }
};
