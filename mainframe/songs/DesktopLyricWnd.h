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
  // Until the window lands a lyric file is only remembered.
  bool LoadLyric(const std::wstring& path) {
    m_strLyricPath = path;
    return false;
  }
  void ClearLyric() { m_strLyricPath.clear(); }
  const std::wstring& GetLyricPath() const { return m_strLyricPath; }

 private:
  bool m_bLocked = false;
  std::wstring m_strLyricPath;
};
