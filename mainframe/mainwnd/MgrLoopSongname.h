#pragma once
// The song-name label: the current song's name, scrolled as a marquee by the owner's timer 1000
// when it is too wide, or a status text while the song connects or buffers.
#include <cstdint>
#include <string>

#include "MgrPageBase.h"

class CMgrLoopSongname : public CMgrPageBase {
 public:
  static constexpr int kScrollAbovePixels = 234;
  static constexpr int kLeft = 10;
  static constexpr int kRestWidth = 240;
  static constexpr UINT_PTR kTimer = 1000;
  static constexpr UINT kTimerMs = 30;

  using CMgrPageBase::CMgrPageBase;
  // connecting: the text waits as pending name while "正在连接..." shows.
  void SetSongName(const std::wstring& text, bool connecting);
  void ShowPendingName();
  void ShowBuffering(int64_t percent);
  void OnScrollTimer();
  void ShowText(const std::wstring& text);
  bool IsScrolling() const { return m_bScrolling; }
  const std::wstring& GetPendingName() const { return m_strPending; }

 private:
  bool FindLabels();
  void StartScrolling(int width);
  void StopScrolling();
  void LayOut(int width);

  DuiLib::CControlUI* m_pName = nullptr;
  DuiLib::CControlUI* m_pOther = nullptr;
  bool m_bScrolling = false;
  std::wstring m_strPending;
};
