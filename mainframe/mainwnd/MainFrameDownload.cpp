// The main window's online requests: their dispatch, song URLs from the tracker, and song
// downloads with their queue.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

#include "CodecSignature.h"
#include "MainFrameWnd.h"
#include "MessageBox.h"
#include "OnlineRequests.h"
#include "ShellFunctions.h"
#include "UsageReport.h"
#include "tools/Tools.h"
#include "utility/Files.h"
#include "utility/HttpDownload.h"
#include "win32/Error.h"
#include "win32/File.h"
#include "win32/FileReplace.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace {

constexpr int kReportDownloadFailed = 1365;
constexpr const wchar_t* kDownloadNotSavedText = L"歌曲下载失败：文件无法写入";

void DeleteDownloadFiles(const std::wstring& target) {
  if (target.empty()) return;
  DeleteFileW(target.c_str());
  DeleteFileW(PartialDownloadPath(target).c_str());
}

// The files (or links) of the folder whose names are the program's own, left by an earlier run.
void RemoveLeftFiles(const std::wstring& folder,
                     const std::function<bool(const std::wstring&)>& isLeft) {
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(win32::ToPath(folder), error)) {
    const std::wstring name = win32::FromPath(item.path().filename());
    std::error_code ignored;
    const auto type = item.symlink_status(ignored).type();
    if (!isLeft(name) || (type != std::filesystem::file_type::regular &&
                          type != std::filesystem::file_type::symlink))
      continue;
    if (std::filesystem::remove(item.path(), ignored))
      Log(LOG_INFO, L"left download removed:%s", name.c_str());
  }
}

// What a download of the program leaves in the temporary folder: a song's file and its lyrics
// (IsSongTempFileName), the video-codec package and its signature, each also unfinished.
bool IsLeftDownloadName(std::wstring name) {
  const std::wstring unfinished = PartialDownloadPath(L"");
  if (name.ends_with(unfinished)) name.resize(name.size() - unfinished.size());
  const std::wstring package = NSFileHelper::GetLastName(VideoCodecDownloader::TargetFile());
  if (!package.empty() && (name == package || name == CodecSignaturePath(package))) return true;
  return IsSongTempFileName(name);
}

// The temporaries in the folder that a run ended midway left (see win32/FileReplace.h).
void RemoveLeftTemporaries(const std::wstring& folder) {
  for (const std::string& name : win32::RemoveLeftTemporaries(win32::ToUtf8(folder)))
    Log(LOG_INFO, L"left temporary removed:%s", win32::FromUtf8(name).c_str());
}

std::wstring SettingOr(const wchar_t* key, const wchar_t* fallback) {
  return GetAppSetting(key, fallback);
}

// The entry whose play waits on a song-URL request: the latest play that joined it, else the
// entry that asked for it to play; none for a download or an add that no play joined.
std::wstring WaitingPlayKey(const HttpRequestContext& context) {
  if (!context.PlayKey.empty()) return context.PlayKey;
  return context.RequestType == kReqSongUrlPlay ? context.Key : std::wstring();
}

void StoreTrackerAnswer(SongItemInfo& song, const TrackerAnswer& answer, bool withBackup) {
  song.Url = answer.url;
  if (withBackup) song.BackupUrl = answer.backupUrl;
  song.FileSize = answer.fileSize;
  song.Bitrate = answer.bitRate;
  song.Duration = answer.timeLength * 1000;
}

}  // namespace

std::wstring GetDownloadFolder() {
  return GetAppSetting(L"DOWNLOADDIR", GetDocumentsFolder() + L"/Download");
}

bool CMainFrameWnd::StartRequest(const std::wstring& url,
                                 std::unique_ptr<HttpRequestContext> context) {
  if (StartContextRequest(m_httpDownload, url, std::move(context))) return true;
  // The same address is already on its way: this request has failed.
  Log(LOG_WARNING, L"request refused, already running:%s", UrlForLog(url).c_str());
  return false;
}

std::wstring CMainFrameWnd::TrackerUrl(const std::wstring& hash, bool cdn) {
  const std::wstring host = cdn ? SettingOr(kTrackerCdnHostKey, kTrackerCdnHostDefault)
                                : SettingOr(kTrackerHostKey, kTrackerHostDefault);
  return BuildTrackerUrl(host, hash, SettingOr(kTrackerSaltKey, kTrackerSaltDefault));
}

bool CMainFrameWnd::IsCdnTrackerUrl(const std::wstring& hash, const std::wstring& url) {
  return url == TrackerUrl(hash, true);
}

bool CMainFrameWnd::RequestSongUrl(const std::wstring& hash, const std::wstring& dataKey, int type,
                                   bool cdn, const std::wstring& playKey) {
  auto context = std::make_unique<HttpRequestContext>(dataKey, hash, type, L"", true);
  context->IsRetry = !cdn;
  context->PlayKey = playKey;
  return StartRequest(TrackerUrl(hash, cdn), std::move(context));
}

bool CMainFrameWnd::PlayOnRunningSongUrl(const std::wstring& hash, const std::wstring& playKey) {
  HttpRequestContext* running = FindSongUrlRequest(m_httpDownload, hash);
  if (running == nullptr || playKey.empty()) return false;
  running->PlayKey = playKey;
  return true;
}

void CMainFrameWnd::RequestSongUrlForPlay(const SongItemInfo& song) {
  // The song's address is asked for already, most often by its download, or its answer waits
  // to be read: that answer plays the entry too. A second request could only race it.
  if (PlayOnRunningSongUrl(song.MusicFileHash, song.GetDataKey())) return;
  // Without a hash the tracker has nothing to answer.
  if (song.MusicFileHash.empty() ||
      !RequestSongUrl(song.MusicFileHash, song.GetDataKey(), kReqSongUrlPlay, true))
    FailPlayWithoutUrl(song.GetDataKey());
}

void CMainFrameWnd::FailPlayWithoutUrl(const std::wstring& playKey) {
  if (playKey.empty()) return;
  m_mgrDjSong.NotifyPlayFailed();
  CSongListItem* playing = m_mgrSongList.GetPlayingSong();
  // An entry with an address no longer waits for one: it may be heard already.
  if (playing == nullptr || playing->GetSongInfo().GetDataKey() != playKey ||
      !playing->GetSongInfo().Url.empty())
    return;
  SkipSongThatCannotPlay(playing);
}

void CMainFrameWnd::ReportSongRequestFailed(const SongItemInfo& song) {
  ReportFuncStat(kReportDownloadFailed, 0,
                 song.GetFileNameWithoutExtension() + L"," + song.MusicFileHash);
}

void CMainFrameWnd::HandleRequestResult(const DownloadResult& result) {
  // The context comes back here once; a file download reuses it and hands it on.
  std::unique_ptr<HttpRequestContext> context =
      TakeRequestContext(m_httpDownload, result.userValue);
  if (!context) return;
  if (result.errorCode != 0) {
    OnRequestFailed(result, context);
    return;
  }
  switch (context->RequestType) {
    case kReqSongUrlPlay:
      OnSongUrlForPlay(*context);
      break;
    case kReqSongUrlDownload:
      OnSongUrlForDownload(context);
      break;
    case kReqSongUrlAdd:
      OnSongUrlForList(*context);
      break;
    case kReqSongDownload:
      OnSongDownloaded(result, *context);
      break;
    case kReqSearchMusic:
      OnSearchMusicResult(*context);
      break;
    case kReqSearchTips:
      OnSearchTipsResult(*context);
      break;
    case kReqLyricByHash:
      OnLyricByHashDownloaded(result, *context);
      break;
    case kReqSearchLyric:
      OnSearchLyricResult(*context);
      break;
    case kReqLyricByKid:
      OnLyricByKidDownloaded(result, *context);
      break;
    default:
      break;
  }
}

SongItemInfo* CMainFrameWnd::ReadSongUrlAnswer(const HttpRequestContext& context,
                                               TrackerAnswer& answer, bool& readable) {
  readable = false;
  SongItemInfo* song = m_mgrSongList.FindSongInfoByDataKey(context.Key);
  if (song == nullptr) {
    Log(LOG_WARNING, L"song with datakey:%s not found", context.Key.c_str());
    // Moved or removed while its download asked for the URL: its slot goes to the next.
    if (context.RequestType == kReqSongUrlDownload) DownloadNextQueued();
    return nullptr;
  }
  std::string error;
  readable =
      ParseTrackerAnswer(context.ReplyBuffer ? *context.ReplyBuffer : std::string(), answer, error);
  if (!readable) Log(LOG_ERROR, "trylistenurl error:%s", error.c_str());
  return song;
}

SongItemInfo* CMainFrameWnd::StoreForWaitingPlay(const std::wstring& playKey,
                                                 const TrackerAnswer& answer) {
  // The play that waited on this answer; it may be the same song in another list.
  SongItemInfo* waiting = playKey.empty() ? nullptr : m_mgrSongList.FindSongInfoByDataKey(playKey);
  if (waiting != nullptr) StoreTrackerAnswer(*waiting, answer, true);
  return waiting;
}

void CMainFrameWnd::ShowSongUrls(const SongItemInfo& song, const SongItemInfo* waiting, bool play) {
  ShowSongUrl(song, play || waiting == &song);
  if (waiting != nullptr && waiting != &song) ShowSongUrl(*waiting, true);
}

void CMainFrameWnd::OnSongUrlForPlay(const HttpRequestContext& context) {
  TrackerAnswer answer;
  bool readable = false;
  SongItemInfo* song = ReadSongUrlAnswer(context, answer, readable);
  if (song == nullptr) return;
  if (!readable || answer.url.empty()) {
    FailPlayWithoutUrl(WaitingPlayKey(context));
    return;
  }
  StoreTrackerAnswer(*song, answer, true);
  ShowSongUrls(*song, StoreForWaitingPlay(context.PlayKey, answer), true);
}

void CMainFrameWnd::OnSongUrlForDownload(std::unique_ptr<HttpRequestContext>& context) {
  TrackerAnswer answer;
  bool readable = false;
  SongItemInfo* song = ReadSongUrlAnswer(*context, answer, readable);
  if (song == nullptr) return;
  if (!readable || answer.url.empty()) {
    FailPlayWithoutUrl(WaitingPlayKey(*context));
    EndFailedDownload(*song);
    return;
  }
  StoreTrackerAnswer(*song, answer, true);
  SongItemInfo* waiting = StoreForWaitingPlay(context->PlayKey, answer);
  context->RequestType = kReqSongDownload;
  context->TargetFile = song->GetDownloadTempPath();
  context->ReplyBuffer.reset();
  context->IsRetry = false;
  // A new start, not a resume: what an earlier attempt left goes first.
  RemoveDownloadTempFiles(context->TargetFile);
  if (context->TargetFile.empty() || !StartRequest(song->Url, std::move(context)))
    EndFailedDownload(*song);
  ShowSongUrls(*song, waiting, false);
}

void CMainFrameWnd::OnSongUrlForList(const HttpRequestContext& context) {
  TrackerAnswer answer;
  bool readable = false;
  SongItemInfo* song = ReadSongUrlAnswer(context, answer, readable);
  if (song == nullptr) return;
  if (!readable || answer.url.empty()) {
    FailPlayWithoutUrl(WaitingPlayKey(context));
    return;
  }
  StoreTrackerAnswer(*song, answer, false);
  ShowSongUrls(*song, StoreForWaitingPlay(context.PlayKey, answer), false);
}

void CMainFrameWnd::ShowSongUrl(const SongItemInfo& song, bool play) {
  CSongListItem* entry = m_mgrSongList.FindSongByDataKey(song.GetDataKey());
  // Only while the entry is still the one the user wants to hear.
  if (play && entry != nullptr && entry == m_mgrSongList.GetPlayingSong())
    m_mgrSongList.PlaySong(entry, false);
  if (entry != nullptr) entry->RefreshInfo();
  m_mgrSongList.UpdateSongInDb(song);
}

void CMainFrameWnd::OnSongDownloaded(const DownloadResult& result, HttpRequestContext& context) {
  SongItemInfo* song = m_mgrSongList.FindSongInfoByDataKey(context.Key);
  if (song == nullptr) {
    Log(LOG_WARNING, L"song with datakey:%s not found", context.Key.c_str());
    RemoveDownloadTempFiles(context.TargetFile);
    DownloadNextQueued();
    return;
  }
  const std::wstring folder = GetDownloadFolder();
  // The same song overwrites its own file; any other file of that name (another song's, one a
  // removed row left, the singer's own) stays as it is.
  const std::wstring destination = OwnSongFilePath(song->MusicFileHash, [&](bool marked) {
    return DownloadDestination(folder, song->FileName, song->MusicFileHash, marked);
  });
  // Only a copied file makes the entries local. A download started again fetches the whole
  // file anew, so the temporary copy serves nothing once the download ends either way.
  DWORD error = ERROR_INVALID_NAME;
  if (song->FileName.empty() ||
      !CopyFileW(context.TargetFile.c_str(), destination.c_str(), FALSE)) {
    if (!song->FileName.empty()) error = GetLastError();
    Log(LOG_ERROR, L"copy of the downloaded song failed:%s error:%u", destination.c_str(), error);
    ReportSongRequestFailed(*song);
    EndFailedDownload(*song);
    // Last: the notice waits for the singer while other answers come in.
    TellDownloadNotSaved(error);
    return;
  }
  RemoveDownloadTempFiles(context.TargetFile);
  const SongItemInfo copy = *song;
  m_mgrSongList.OnSongDownloaded(copy, destination);
  DownloadNextQueued();
}

void CMainFrameWnd::OnRequestFailed(const DownloadResult& result,
                                    std::unique_ptr<HttpRequestContext>& context) {
  Log(LOG_ERROR, L"download_complete fail,code:%u,url:%s\n", result.errorCode,
      UrlForLog(result.url).c_str());
  SongItemInfo* song = m_mgrSongList.FindSongInfoByDataKey(context->Key);
  const int type = context->RequestType;
  if (song == nullptr) {
    if (type == kReqSongDownload) RemoveDownloadTempFiles(context->TargetFile);
    if (type == kReqSongUrlDownload || type == kReqSongDownload) DownloadNextQueued();
    return;
  }
  switch (type) {
    case kReqSongUrlPlay:
    case kReqSongUrlAdd:
    case kReqSongUrlDownload: {
      const std::wstring playKey = WaitingPlayKey(*context);
      bool waitsElsewhere = false;
      if (!context->IsRetry && IsCdnTrackerUrl(song->MusicFileHash, result.url)) {
        if (RequestSongUrl(song->MusicFileHash, song->GetDataKey(), type, false, context->PlayKey))
          return;
        // The plain host is asked for this song already: a play that waited here waits there.
        waitsElsewhere = PlayOnRunningSongUrl(song->MusicFileHash, playKey);
      }
      // Both hosts failed: no address is coming for a play that waited.
      if (!waitsElsewhere) FailPlayWithoutUrl(playKey);
      if (type == kReqSongUrlDownload) {
        ReportSongRequestFailed(*song);
        EndFailedDownload(*song);
      }
      break;
    }
    case kReqSongDownload:
      // The backup copy goes on from the unfinished part when the server allows.
      if (!context->IsRetry && result.url == song->Url && !song->BackupUrl.empty()) {
        context->IsRetry = true;
        if (StartRequest(song->BackupUrl, std::move(context))) return;
      }
      ReportSongRequestFailed(*song);
      EndFailedDownload(*song);
      break;
    default:
      break;
  }
}

void CMainFrameWnd::EndFailedDownload(SongItemInfo& song) {
  // A download that has failed for good neither runs nor waits: its slot goes to the next, and
  // nothing of it stays in the temporary folder (which may live in memory).
  RemoveDownloadTempFiles(song.GetDownloadTempPath());
  if (CSongListItem* entry = m_mgrSongList.FindSongByDataKey(song.GetDataKey())) {
    entry->SetDownloadPercent(-1);
    entry->ClearDownloadMark();
  } else {
    song.DownloadPercent = -1;
  }
  DownloadNextQueued();
}

void CMainFrameWnd::TellDownloadNotSaved(DWORD error) {
  // Songs that end alike while the notice shows are told by it too.
  if (m_bTellingDownloadNotSaved) return;
  m_bTellingDownloadNotSaved = true;
  ShowMessageBox(m_hWnd, error == ERROR_DISK_FULL ? kDownloadDiskFullText : kDownloadNotSavedText,
                 L"提示", 48, L"确定");
  m_bTellingDownloadNotSaved = false;
}

std::wstring CMainFrameWnd::OwnSongFilePath(
    const std::wstring& hash, const std::function<std::wstring(bool marked)>& pathOf) {
  const std::wstring plain = pathOf(false);
  return IsFileOfOtherSong(plain, hash) ? pathOf(true) : plain;
}

bool CMainFrameWnd::IsFileOfOtherSong(const std::wstring& path, const std::wstring& hash) {
  SongFileClaims claims(path, hash);
  m_mgrSongList.GetModel().NoteClaims(claims);
  NoteRequestClaims(m_httpDownload, claims);
  return claims.IsOthers();
}

void CMainFrameWnd::RemoveDownloadTempFiles(const std::wstring& target) {
  // The same song in another list downloads into the same file.
  const std::vector<std::wstring> running = SongDownloadTargets(m_httpDownload);
  if (std::find(running.begin(), running.end(), target) != running.end()) return;
  DeleteDownloadFiles(target);
}

void CMainFrameWnd::RemoveStoppedDownloadFiles() {
  for (const std::wstring& target : SongDownloadTargets(m_httpDownload))
    DeleteDownloadFiles(target);
}

void CMainFrameWnd::RemoveLeftDownloadFiles() {
  // One program runs at a time and none of its downloads has started yet: what is here was
  // left by an earlier run that ended first. Downloads go to the temporary folder alone; the
  // lyrics folder is the singer's, where only an unfinished copy is the program's.
  const std::wstring temp = DownloadTempFolder();
  if (!temp.empty()) RemoveLeftFiles(temp, IsLeftDownloadName);
  // An import's copy of the desktop player's lists in the data folder, and copies into the
  // folders of downloaded songs and lyrics, that ended before they were done.
  RemoveLeftTemporaries(GetAppDataFolder());
  RemoveLeftTemporaries(GetDownloadFolder());
  RemoveLeftTemporaries(GetLyricsFolder());
}

void CMainFrameWnd::OnHttpProgress(WPARAM wParam, LPARAM lParam) {
  const auto* task = reinterpret_cast<const DownloadTask*>(lParam);
  if (task == nullptr) return;
  const auto* context = reinterpret_cast<const HttpRequestContext*>(task->userValue);
  if (context == nullptr || context->RequestType != kReqSongDownload) return;
  const SongItemInfo* song = m_mgrSongList.FindSongInfoByDataKey(context->Key);
  if (song == nullptr) return;
  if (CSongListItem* entry = m_mgrSongList.FindSongByDataKey(song->GetDataKey()))
    entry->SetDownloadPercent(static_cast<int>(wParam));
}

void CMainFrameWnd::DownloadSong(const SongItemInfo& song) {
  const int running = m_mgrSongList.GetDownloadingCount();
  // A count of none would leave every download waiting for good.
  const int limit = GetAppSettingIntWithin(L"DOWNLOADCOUNT", kDefaultDownloadCount,
                                           kMinDownloadCount, kMaxDownloadCount);
  const std::wstring key = song.GetDataKey();
  if (running >= limit) {
    auto queued = std::find(m_downloadQueue.begin(), m_downloadQueue.end(), key);
    if (queued == m_downloadQueue.end()) {
      m_downloadQueue.push_back(key);
      if (CSongListItem* entry = m_mgrSongList.FindSongByDataKey(key)) {
        entry->SetDownloadPercent(-1);
        entry->MarkWaitingDownload();
      }
      return;
    }
    // Asked again while waiting: it starts at once.
    m_downloadQueue.erase(queued);
  }
  if (CSongListItem* entry = m_mgrSongList.FindSongByDataKey(key)) {
    entry->ClearDownloadMark();
    entry->SetDownloadPercent(0);
  }
  const std::wstring hash = song.MusicFileHash;
  if (!RequestSongUrl(hash, key, kReqSongUrlDownload, true)) {
    if (SongItemInfo* listed = m_mgrSongList.FindSongInfoByDataKey(key)) EndFailedDownload(*listed);
  }
}

void CMainFrameWnd::StartSongDownload(const SongItemInfo& song) { DownloadSong(song); }

CSongListItem* CMainFrameWnd::DownloadSongRecord(const SongItemInfo& song) {
  const std::wstring key = song.GetDataKey();
  CSongListItem* entry = m_mgrSongList.FindSongInGroup(key, song.GroupKey);
  if (entry != nullptr) {
    const SongItemInfo& info = entry->GetInfo();
    const bool onDisk = !info.LocalFilePath.empty() &&
                        GetFileAttributesW(info.LocalFilePath.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!onDisk && !IsQueuedForDownload(CString(key.c_str())) && !info.IsDownloading())
      DownloadSong(info);
    return m_mgrSongList.FindSongByDataKey(key);
  }
  m_mgrSongList.AddSong(song);
  DownloadSong(song);
  return m_mgrSongList.FindSongByDataKey(key);
}

bool CMainFrameWnd::IsQueuedForDownload(const CString& dataKey) {
  const std::wstring key(dataKey.GetString());
  return std::find(m_downloadQueue.begin(), m_downloadQueue.end(), key) != m_downloadQueue.end();
}

void CMainFrameWnd::DownloadNextQueued() {
  // A song moved or removed while waiting left its key behind: the next one goes instead.
  while (!m_downloadQueue.empty()) {
    const std::wstring key = m_downloadQueue.front();
    m_downloadQueue.erase(m_downloadQueue.begin());
    if (CSongListItem* entry = m_mgrSongList.FindSongByDataKey(key)) {
      const SongItemInfo song = entry->GetInfo();
      DownloadSong(song);
      return;
    }
  }
}
