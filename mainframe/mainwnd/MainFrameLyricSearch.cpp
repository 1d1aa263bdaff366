// The main window's lyric answers: a playing song's lyric by its hash, the lyric search
// window's candidates and the lyric chosen there, and the window itself.
#include "MainFrameWnd.h"
#include "tools/Tools.h"
#include "win32/Error.h"
#include "win32/File.h"
#include "win32/Strings.h"

namespace {

constexpr DWORD kNoLyricBelowBytes = 51;
constexpr const wchar_t* kNoLyricTip = L"抱歉，暂时没有找到相应的歌词。";

}  // namespace

void CMainFrameWnd::OpenLyricSearch() {
  if (m_pLyricSearchWnd == nullptr) {
    auto* window = new LyricSearchWnd(&m_httpDownload);
    if (window->Create(m_hWnd, L"歌词搜索", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE) ==
        nullptr) {
      delete window;
      return;
    }
    m_pLyricSearchWnd = window;
    window->SetOnGone([this] { m_pLyricSearchWnd = nullptr; });
  }
  if (CSongListItem* playing = m_mgrSongList.GetPlayingSong()) {
    m_pLyricSearchWnd->OpenForSong(playing->GetInfo());
  } else {
    m_pLyricSearchWnd->SetSongDuration(0);
    m_pLyricSearchWnd->CenterAndShow();
  }
}

void CMainFrameWnd::ActivateLyricSearch() {
  if (m_pLyricSearchWnd == nullptr) return;
  const HWND window = m_pLyricSearchWnd->GetHWND();
  if (IsWindow(window) && IsWindowVisible(window)) SetForegroundWindow(window);
}

void CMainFrameWnd::ShowLyricOfPlayingSong(const SongItemInfo& song) {
  CSongListItem* playing = m_mgrSongList.GetPlayingSong();
  if (playing == nullptr || playing->GetInfo().GetDataKey() != song.GetDataKey()) return;
  if (IsOptionSelected(L"btnDesktopLyric") && m_pDesktopLyric != nullptr)
    m_pDesktopLyric->LoadLyricFile(song.LyricLocalPath.c_str());
  if (IsOptionSelected(L"btnInnerLyric")) ShowLyricOnVideo(song.LyricLocalPath.c_str());
}

void CMainFrameWnd::TellNoLyric(DWORD received) {
  if (m_pDesktopLyric != nullptr) m_pDesktopLyric->SetTip(kNoLyricTip);
  Log(LOG_ERROR, "download lyric fail.size:%d", static_cast<int>(received));
}

bool CMainFrameWnd::PutLyricInPlace(SongItemInfo& song, const std::wstring& arrived,
                                    const std::wstring& destination) {
  // The copy takes the file's place only once whole: until then the file stays as it was.
  if (!CopyFileW(arrived.c_str(), destination.c_str(), FALSE)) {
    Log(LOG_ERROR, L"lyric not put in place:%s error:%u", destination.c_str(), GetLastError());
    return false;
  }
  song.LyricLocalPath = destination;
  return true;
}

void CMainFrameWnd::OnLyricByHashDownloaded(const DownloadResult& result,
                                            const HttpRequestContext& context) {
  SongItemInfo* song = m_mgrSongList.FindSongInfoByDataKey(context.Key);
  if (song == nullptr) {
    Log(LOG_WARNING, L"song with datakey:%s not found", context.Key.c_str());
    DeleteFileW(context.TargetFile.c_str());
    return;
  }
  // A lyric the song got while the answer was on its way (the singer's choice) stays. The
  // service answers a song it has no lyric for with a few bytes, which go nowhere.
  bool hasLyric = !TakeExistingLyric(*song).empty();
  if (!hasLyric && result.received >= kNoLyricBelowBytes)
    hasLyric =
        PutLyricInPlace(*song, context.TargetFile,
                        GetLyricFilePath(song->FileName.c_str(), song->MusicFileHash).GetString());
  DeleteFileW(context.TargetFile.c_str());
  if (hasLyric) {
    ShowLyricOfPlayingSong(*song);
    // An entry of the song in another list that played while this answer was on its way.
    SongItemInfo* waiting =
        context.PlayKey.empty() ? nullptr : m_mgrSongList.FindSongInfoByDataKey(context.PlayKey);
    if (waiting != nullptr && waiting != song && !TakeExistingLyric(*waiting).empty())
      ShowLyricOfPlayingSong(*waiting);
  } else {
    TellNoLyric(result.received);
    ClearAccompanyTime();
  }
  m_mgrSongList.UpdateSongInDb(*song);
}

void CMainFrameWnd::OnSearchLyricResult(const HttpRequestContext& context) {
  Log(LOG_INFO, "search lyric result come");
  int status = 0;
  std::vector<LyricSearchInfo> candidates;
  std::string error;
  if (!ParseLyricCandidates(context.ReplyBuffer ? *context.ReplyBuffer : std::string(), status,
                            candidates, error)) {
    Log(LOG_ERROR, "%s", error.c_str());
    return;
  }
  if (m_pLyricSearchWnd != nullptr) m_pLyricSearchWnd->ShowResults(candidates);
  Log(LOG_INFO, "search lyric.drop down");
}

void CMainFrameWnd::OnLyricByKidDownloaded(const DownloadResult& result,
                                           const HttpRequestContext& context) {
  SongItemInfo* song = m_mgrSongList.FindSongInfoByDataKey(context.Key);
  if (song == nullptr) {
    Log(LOG_WARNING, L"song with datakey:%s not found", context.Key.c_str());
    DeleteFileW(context.TargetFile.c_str());
    return;
  }
  const std::wstring destination =
      !song->LyricLocalPath.empty()
          ? song->LyricLocalPath
          : GetLyricFilePath(song->FileName.c_str(), song->MusicFileHash).GetString();
  const bool placed = PutLyricInPlace(*song, context.TargetFile, destination);
  DeleteFileW(context.TargetFile.c_str());
  if (!placed) {
    TellNoLyric(result.received);
    return;
  }
  ShowLyricOfPlayingSong(*song);
  m_mgrSongList.UpdateSongInDb(*song);
}
