// The live room: which song plays and where it stands, and the DJ songs' pause notices.
#include "MainFrameWnd.h"
#include "MainframeApp.h"

namespace {

constexpr UINT kIdentifyPeriodMs = 60000;
constexpr int64_t kTicksPerMs = 10000;

}  // namespace

void CMainFrameWnd::ArmIdentifySongTimer(const int& periodMs) {
  // The cast to UINT reaches SetTimer, and no timer is set while not live.
  if (IsLiving()) SetTimer(m_hWnd, kTimerIdentifySong, static_cast<UINT>(periodMs), nullptr);
}

void CMainFrameWnd::IdentifySongNow() {
  CSongListItem* entry = m_mgrSongList.GetPlayingSong();
  if (entry != nullptr && m_nPlayState == 1) {
    if (!IsLiving()) {
      KillTimer(m_hWnd, kTimerIdentifySong);
      return;
    }
    const SongItemInfo& song = entry->GetInfo();
    SongStatInfo info;
    info.Hash = song.MusicFileHash.c_str();
    info.Duration = song.Duration;
    // Ticks divided by 10,000 give milliseconds; 1,230,000 ticks are 123 ms.
    info.Position = static_cast<int>(m_llPosition.load() / kTicksPerMs);
    info.FileSize = song.FileSize;
    // 320000 becomes 320 after the unsigned division.
    info.Bitrate = static_cast<int>(static_cast<unsigned>(song.Bitrate) / 1000u);
    if (g_fis != nullptr) g_fis->Identifysong(song.FileName.c_str(), info);
    // Rearmed at 60 s whatever period ArmIdentifySongTimer used.
    SetTimer(m_hWnd, kTimerIdentifySong, kIdentifyPeriodMs, nullptr);
    return;
  }
  // With nothing playing in state 1, an empty song is reported and the timer stops.
  if (g_fis != nullptr) g_fis->Identifysong(CString(), SongStatInfo());
  KillTimer(m_hWnd, kTimerIdentifySong);
}

void CMainFrameWnd::SendDjPauseNotice(bool paused) {
  if (paused)
    m_mgrDjSong.NotifyPaused();
  else
    m_mgrDjSong.NotifyResumed();
}
