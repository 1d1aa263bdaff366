#include <algorithm>
#include <filesystem>
#include <system_error>

#include "BoboIni.h"
#include "MainFrameWnd.h"
#include "ShellFunctions.h"
#include "tools/Tools.h"
#include "win32/Path.h"
#include "win32/PostRecord.h"

namespace fs = std::filesystem;

bool IsDeletableCacheFile(const std::wstring& path, const std::wstring& bufferDir) {
  std::error_code error;
  const fs::path file = win32::ToPath(path);
  // A link could point anywhere; only a plain file of the buffer folder is ours to delete.
  if (!fs::is_regular_file(fs::symlink_status(file, error))) return false;
  const fs::path folder = fs::canonical(win32::ToPath(bufferDir), error);
  if (error) return false;
  const fs::path resolved = fs::canonical(file, error);
  if (error) return false;
  const auto mismatch = std::mismatch(folder.begin(), folder.end(), resolved.begin());
  return mismatch.first == folder.end() && mismatch.second != resolved.end();
}

std::wstring GetBufferFolder() {
  return GetAppSetting(L"BUFFERDIR", GetDocumentsFolder() + L"/Buffer");
}

void CMainFrameWnd::PostCommand(WPARAM code, LPARAM lParam) {
  PostMessageW(m_hWnd, kMsgMainCommand, code, lParam);
}

void CMainFrameWnd::OnPlayStart(const int& playId) { PostCommand(kCmdPlayStarted, playId); }

void CMainFrameWnd::OnPlayStop(const int& playId) { PostCommand(kCmdPlayStopped, playId); }

void CMainFrameWnd::OnPlayEnd(const int& playId) { PostCommand(kCmdPlayFinished, playId); }

// The decoder's length of the song: a list's or a service's figure may be wrong. It travels
// with its play id, as it may come after the next song started.
void CMainFrameWnd::OnPlayInfo(const int& playId, int64_t value) {
  win32::PostRecord(m_hWnd, kMsgMainCommand, kCmdDecodedDuration,
                    std::make_unique<DecodedLength>(DecodedLength{playId, value}));
}

void CMainFrameWnd::OnPlayPosition(int64_t position) {
  m_llPosition.store(position);
  PostCommand(kCmdPlayProgress, 0);
}

void CMainFrameWnd::OnBufferingProgress(int64_t percent) {
  PostCommand(kCmdBuffering, static_cast<LPARAM>(percent));
}

void CMainFrameWnd::OnPlaying() { PostCommand(kCmdNameAgain, 0); }

void CMainFrameWnd::OnBufferingDone() { OnPlaying(); }

void CMainFrameWnd::OnDownloadTotal(int64_t bytes) {
  m_llStreamLength.store(bytes);
  PostCommand(kCmdStreamTotalSize, 0);
}

void CMainFrameWnd::OnDownloadProgress(int64_t bytes) {
  m_delayedReport.Disarm();
  m_llStreamReceived.store(bytes);
  PostCommand(kCmdStreamDownloaded, 0);
}

void CMainFrameWnd::OnUnrecognizedMedia(int* media) {
  PostCommand(kCmdUndecodable, media != nullptr ? *media : -1);  // the engine's word: the play id
}

bool CMainFrameWnd::HandleEngineHop(WPARAM code, LPARAM lParam, MessageRecord& record) {
  switch (code) {
    case kCmdBuffering:
      m_mgrLoopSongname.ShowBuffering(static_cast<int64_t>(lParam));
      return true;
    case kCmdNameAgain:
      m_mgrLoopSongname.ShowPendingName();
      m_nSkipped = 0;  // a song is heard: a run of unplayable songs is over
      m_pSkipNext = nullptr;
      ReleasePlayNotice();
      return true;
    case kCmdUndecodable:
      OnUndecodableMedia(lParam);
      return true;
    case kCmdSkipUnplayable:
      PlayOnAfterUnplayable();
      return true;
    case kCmdDecodedDuration:
      if (record.length) OnDecodedDuration(*record.length);
      return true;
    default:
      return false;
  }
}

void CMainFrameWnd::OnDecodedDuration(const DecodedLength& length) {
  if (length.playId != m_nCurPlayId) return;  // about a song already replaced
  const int64_t duration = length.duration;
  if (m_nPlayState == 0 || duration <= 0 || duration == m_llDuration) return;
  m_llDuration = duration;
  DuiLib::CControlUI* current = m_pm.FindControl(L"txtCurTime");
  const std::wstring position = current != nullptr ? std::wstring(current->GetText()) : L"";
  SetDurationDisplay();  // as for a new song; the place the song has reached stays shown
  if (current != nullptr) current->SetText(position.c_str());
}

void CMainFrameWnd::OnUndecodableMedia(LPARAM playId) {
  if (playId != -1 && playId != m_nCurPlayId) return;  // about a song already replaced
  CSongListItem* playing = m_mgrSongList.GetPlayingSong();
  if (playing == nullptr) return;
  QueueUndecodableCache(playing->GetSongInfo());
  // The engine gave up on the song: say so and go on.
  SkipSongThatCannotPlay(playing);
}

void CMainFrameWnd::QueueUndecodableCache(SongItemInfo song) {
  if (song.IsLocalMusic || !IsDeletableCacheFile(song.CachedFilePath, GetBufferFolder())) return;
  Log(LOG_WARNING, L"UnrecognizedMedia! name:%s url:%s", song.FileName.c_str(), song.Url.c_str());
  m_mgrSongList.AddFileToDelete(song.CachedFilePath);
}
