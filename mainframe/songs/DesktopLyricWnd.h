#pragma once
// The desktop lyric window. Until the desktop lyric lands it is an empty hidden window that
// keeps its lock state.
#include <string>

#include "mfc/Wnd.h"

class CDesktopLyricWnd : public CWnd {
 public:
  void SetLocked(bool locked) { m_bLocked = locked; }
  bool IsLocked() const { return m_bLocked; }
  void UpdatePlayTime(int ms) {}
  void SetTip(const std::wstring& text) {}
  void Redraw() {}

 private:
  bool m_bLocked = false;
};
