#pragma once
// The Ctrl+Q hot key that toggles the sound pad. Another program holding Ctrl+Q leaves the
// program without it, silently.
#include "win32/HotKey.h"

class CMainHotKey {
 public:
  BOOL Register(HWND window) {
    m_nId = 0;
    return RegisterHotKey(window, m_nId, MOD_CONTROL, 'Q');
  }
  void Unregister(HWND window) { UnregisterHotKey(window, m_nId); }

 private:
  int m_nId = 0;
};
