// The main window's side of the song lists: what the lists ask of the window.
#include "MainFrameWnd.h"
#include "UsageReport.h"
#include "VideoSource.h"

namespace {

constexpr int kIdentifyAfterPlayMs = 5000;

}  // namespace

void CMainFrameWnd::EnsureAudioPlayer() {
  if (!CAudioManager::IsAudioPlayerInit()) InitAudioPlayer();
}

void CMainFrameWnd::StopPlaying() {
  // Only a list entry is stopped here; without one nothing of the list plays.
  CSongListItem* playing = m_mgrSongList.GetPlayingSong();
  if (playing == nullptr) return;
  playing->SetPlaying(false);
  StopCurrentSong();
  if (m_pVideoSource != nullptr) m_pVideoSource->HideLyric(true);
}

void CMainFrameWnd::StartPlayingEntry(CSongListItem* entry) {
  if (entry == nullptr) return;
  if (m_pDesktopLyric != nullptr) m_pDesktopLyric->ClearLyric();
  m_nLyricOffset = 0;
  const SongItemInfo& song = entry->GetInfo();
  PlaySongItem(song);
  PlayStatInfo stat;
  stat.MusicFileHash = song.MusicFileHash;
  stat.FileName = song.FileName;
  stat.Bitrate = song.Bitrate;
  stat.IsLocalMusic = song.IsLocalMusic;
  ReportPlayStat(stat);
  ReportSongPlay();
  ArmIdentifySongTimer(kIdentifyAfterPlayMs);
}

void CMainFrameWnd::SelectSongListTab() { m_mgrMyVideo.SelectLeftTab(1); }

bool CMainFrameWnd::IsSongQueuedForDownload(const std::wstring& dataKey) {
  return IsQueuedForDownload(CString(dataKey.c_str()));
}

int64_t CMainFrameWnd::GetAudioDuration(const std::wstring& path) {
  return CAudioManager::GetAudioDuration(path);
}
