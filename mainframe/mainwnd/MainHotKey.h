#pragma once
// The Ctrl+Q hot key of the sound pad. Until the hot key lands no key is registered.
#include "win32/Types.h"

class CMainHotKey {
 public:
  BOOL Register(HWND window) { return FALSE; }
  void Unregister(HWND window) {}
};
