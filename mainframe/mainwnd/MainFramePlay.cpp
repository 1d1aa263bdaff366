// Playing a song: the start by file or URL, pause and resume, stop, the song that comes next,
// the engine's start, and the hand-off of lyric files to the desktop lyric and the video.
#include "AudioSettings.h"
#include "BoboIni.h"
#include "LyricRequest.h"
#include "LyricToolbar.h"
#include "MainFrameWnd.h"
#include "MessageBox.h"
#include "OptionIni.h"
#include "PlayOrder.h"
#include "ShellFunctions.h"
#include "SongListControls.h"
#include "VideoSource.h"
#include "tools/Tools.h"
#include "utility/AudioGather.h"
#include "win32/File.h"
#include "win32/Format.h"

namespace {

constexpr const wchar_t* kIdleSongName = L"才艺直播，尽在Corvane";
constexpr const wchar_t* kAccompanimentMark = L"伴奏";
constexpr int64_t kTicksPerMs = 10000;
// Why a song was passed over stays until the next song is heard and this long after, long
// enough to read a song's name; at most the longer time when none is heard.
constexpr UINT kPlayNoticeMs = 6000;
constexpr UINT kPlayNoticeLongestMs = 30000;

bool FileExists(const std::wstring& path) {
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

template <typename T>
T* Find(DuiLib::CPaintManagerUI& pm, const wchar_t* name) {
  return dynamic_cast<T*>(pm.FindControl(name));
}

void SetDownloadBar(DuiLib::CPaintManagerUI& pm, int value) {
  if (auto* bar = Find<DuiLib::CProgressUI>(pm, L"pgsSongDl")) {
    bar->SetMinValue(0);
    bar->SetMaxValue(100);
    bar->SetValue(value);
  }
}

// Where a song stands among the lists; nothing for an entry no list holds.
std::optional<SongSpot> SpotOf(CMgrSongList& lists, const CSongListItem* entry,
                               std::vector<int>& counts) {
  counts.clear();
  std::optional<SongSpot> spot;
  for (int i = 0; i < lists.GetGroupCount(); ++i) {
    CSongGroup* group = lists.GetGroupAt(i);
    counts.push_back(group->GetSongCount());
    if (entry != nullptr && group == entry->GetGroup() && group->IndexOf(entry) >= 0)
      spot = SongSpot{i, group->IndexOf(entry)};
  }
  return spot;
}

int SongTotal(CMgrSongList& lists) {
  int total = 0;
  for (int i = 0; i < lists.GetGroupCount(); ++i) total += lists.GetGroupAt(i)->GetSongCount();
  return total;
}

CSongListItem* Step(CMgrSongList& lists, const CSongListItem* entry, PlayStep step) {
  std::vector<int> counts;
  const auto from = SpotOf(lists, entry, counts);
  if (!from) return nullptr;
  const auto to = StepSong(counts, *from, step);
  return to ? lists.GetGroupAt(to->list)->GetSongAt(to->index) : nullptr;
}

}  // namespace

void CMainFrameWnd::ShowPlayButton() {
  auto* button = Find<DuiLib::CButtonUI>(m_pm, L"btnAppPlay");
  if (button == nullptr) return;
  const wchar_t* file = m_nPlayState == 1 ? L"pause.png" : L"play.png";
  button->SetNormalImage(win32::FormatWide(L"file='%ls' source='0,0,42,42'", file).c_str());
  button->SetHotImage(win32::FormatWide(L"file='%ls' source='42,0,84,42'", file).c_str());
  button->SetPushedImage(win32::FormatWide(L"file='%ls' source='84,0,126,42'", file).c_str());
  button->SetToolTip(m_nPlayState == 1 ? L"暂停" : L"播放");
  if (m_pDesktopLyric != nullptr && m_pDesktopLyric->GetToolbar() != nullptr)
    m_pDesktopLyric->GetToolbar()->UpdatePlayButton();
}

void CMainFrameWnd::ResetPlayPanel() {
  m_nPlayState = 0;
  ShowPlayButton();
  m_llDuration = 0;
  SetDurationDisplay();
  SetDownloadBar(m_pm, 0);
  if (auto* slider = Find<DuiLib::CSliderUI>(m_pm, L"sliderPlay")) slider->SetValue(0);
  m_bDurationKnown = false;
  m_mgrLoopSongname.SetSongName(kIdleSongName, false);
}

void CMainFrameWnd::StopCurrentSong() {
  CAudioManager::PlayMusicStop();
  ResetPlayPanel();
}

void CMainFrameWnd::ApplySongNameAndVocalRemove(const std::wstring& name) {
  auto* button = m_pm.FindControl(L"btnVocalRemove");
  if (name.find(kAccompanimentMark) == std::wstring::npos) {
    CAudioManager::EnableVocalRemove(m_bVocalRemove);
    if (button != nullptr) button->SetEnabled(true);
    ShowVocalRemoveButton(m_bVocalRemove);
    return;
  }
  CAudioManager::EnableVocalRemove(false);
  if (auto* vocal = dynamic_cast<DuiLib::CButtonUI*>(button)) {
    vocal->SetToolTip(L"您正在播放的歌曲已是伴奏了哦");
    vocal->SetNormalImage(m_bVocalRemove ? L"file='vocal_remove.png' source='0,64,47,80'"
                                         : L"file='vocal_remove.png' source='0,0,47,16'");
    vocal->SetEnabled(false);
  }
}

void CMainFrameWnd::PlaySongItem(const SongItemInfo& song) {
  if (m_nPlayState != 0) StopCurrentSong();
  ApplySongNameAndVocalRemove(song.NameInList);
  const bool local = FileExists(song.LocalFilePath);
  const int command = local ? 1 : 2;
  const std::wstring& path = local ? song.LocalFilePath : song.CachedFilePath;
  const std::wstring url = local ? L"" : song.Url;
  const std::wstring backupUrl = local ? L"" : song.BackupUrl;
  Log(LOG_INFO, L"play music.playcmd:%d,path:%s,url1:%s,url2:%s,name:%s,duration:%ld", command,
      path.c_str(), url.c_str(), backupUrl.c_str(), song.NameInList.c_str(),
      static_cast<long>(song.Duration));
  // A finished play-while-download leaves the whole song in the cache file.
  const bool asFile = local || FileExists(song.CachedFilePath);
  const long result = asFile ? CAudioManager::PlayFileMusicStart(path, m_nCurPlayId)
                             : CAudioManager::PlayUrlMusicStart(url, backupUrl, path, m_nCurPlayId);
  if (result == 0) {
    m_nPlayState = 1;
    if (!asFile) m_delayedReport.Arm(song.MusicFileHash, song.NameInList);
    m_mgrLoopSongname.SetSongName(song.NameInList, true);
    SetDownloadBar(m_pm, asFile ? 100 : 0);
    m_llDuration = static_cast<int64_t>(song.Duration) * kTicksPerMs;
    SetDurationDisplay();
  }
  auto* desktop = Find<DuiLib::COptionUI>(m_pm, L"btnDesktopLyric");
  auto* inner = Find<DuiLib::COptionUI>(m_pm, L"btnInnerLyric");
  const bool desktopOn = desktop != nullptr && desktop->IsSelected();
  const bool innerOn = inner != nullptr && inner->IsSelected();
  const std::wstring lyric = desktopOn || innerOn ? TakeExistingLyric(song) : L"";
  if (desktopOn) {
    if (!lyric.empty()) {
      if (m_pDesktopLyric != nullptr) m_pDesktopLyric->LoadLyricFile(lyric.c_str());
    } else {
      RequestLyricByHash(song);
    }
  }
  if (innerOn) {
    if (!lyric.empty()) {
      ShowLyricOnVideo(lyric.c_str());
    } else {
      if (m_pVideoSource != nullptr) m_pVideoSource->HideLyric(true);
      RequestLyricByHash(song);
    }
  }
  ShowPlayButton();
}

void CMainFrameWnd::TogglePlayPause() {
  if (m_nPlayState == 0) {
    CSongListItem* entry = m_mgrSongList.GetContextSong();
    if (entry == nullptr) entry = m_mgrSongList.GetFirstSong();
    if (entry != nullptr) m_mgrSongList.PlaySong(entry, true);
    return;
  }
  const bool pausing = m_nPlayState == 1;
  if ((pausing ? CAudioManager::PlayMusicPause() : CAudioManager::PlayMusicResume()) == 0) {
    m_nPlayState = pausing ? 2 : 1;
    ArmIdentifySongTimer(1000);
    if (m_pVideoSource != nullptr) m_pVideoSource->HideLyric(pausing);
    SendDjPauseNotice(pausing);
  }
  ShowPlayButton();
}

void CMainFrameWnd::PlayNextOrPrevious(bool next) {
  CSongListItem* chosen = nullptr;
  CSongListItem* playing = m_mgrSongList.GetPlayingSong();
  if (m_nPlayMode == 3) {
    chosen = m_mgrSongList.GetRandomSong();
  } else if (playing == nullptr) {
    chosen = m_mgrSongList.GetFirstSong();
  } else {
    const PlayStep step = next
                              ? (m_bAutoSwitchList ? PlayStep::kNextAcross : PlayStep::kNextInList)
                              : (m_bAutoSwitchList ? PlayStep::kPrevAcross : PlayStep::kPrevInList);
    chosen = Step(m_mgrSongList, playing, step);
  }
  if (chosen != nullptr) m_mgrSongList.PlaySong(chosen, false);
}

void CMainFrameWnd::PlayNextSong() { PlayNextOrPrevious(true); }

void CMainFrameWnd::PlayPreviousSong() { PlayNextOrPrevious(false); }

void CMainFrameWnd::SkipUnplayableSong(CSongListItem* entry) {
  SkipUnplayable(entry, L"歌曲文件不存在：%ls");
}

void CMainFrameWnd::SkipSongThatCannotPlay(CSongListItem* entry) {
  // Nothing more is waited for: what the play bar still shows ends there.
  if (m_nPlayState != 0) StopCurrentSong();
  SkipUnplayable(entry, L"歌曲无法播放：%ls");
}

void CMainFrameWnd::SkipUnplayable(CSongListItem* entry, const wchar_t* notice) {
  // A song the user chose starts a run; one the run chose itself continues it.
  const bool continuing = m_bSkipping || (entry != nullptr && entry == m_pSkipNext);
  m_pSkipNext = nullptr;
  if (!continuing) {
    m_nSkipped = 0;
    // As much of the name as its row shows: a name of any length costs the labels no more.
    const std::wstring name = entry != nullptr ? SongRowName(entry->GetInfo().NameInList) : L"";
    m_strSkipNotice = win32::FormatWide(notice, name.c_str());
  }
  m_mgrLoopSongname.ShowText(m_strSkipNotice);
  // The name label goes on to the next song at once; the notice stays a while beside it.
  ShowPlayNotice(m_strSkipNotice);
  if (entry != nullptr && entry->GetRow() == m_pEnlargedSongRow) ShrinkEnlargedSongRow();
  ++m_nSkipped;
  CSongListItem* next = GetNextSongByPlayMode(entry);
  // Nothing follows, or the mode repeats this song (a random pick of it is only chance).
  if (next == nullptr || (next == entry && m_nPlayMode != 3)) {
    ReleasePlayNotice();
    return;
  }
  if (m_nSkipped >= SongTotal(m_mgrSongList)) {
    // Once through the lists and nothing could be played: stop there.
    StopPlaying();
    m_nSkipped = 0;
    m_mgrLoopSongname.ShowText(L"列表中的歌曲都无法播放");
    ReleasePlayNotice();
    return;
  }
  // Posted, not called: a long run of missing files must not deepen the stack.
  PostCommand(kCmdSkipUnplayable, 0);
}

void CMainFrameWnd::ShowPlayNotice(const std::wstring& text) {
  DuiLib::CControlUI* label = m_pm.FindControl(L"txtPlayNotice");
  if (label == nullptr) return;
  label->SetText(text.c_str());
  label->SetToolTip(text.c_str());  // the whole notice, where the label cuts it
  label->SetVisible(true);
  // It stands at the foot of the left pane: the song list and its find panel move up above it.
  m_mgrSongList.GetSearchBar().SetFootCover(label);
  m_bPlayNoticeHeld = true;
  SetTimer(m_hWnd, kTimerPlayNotice, kPlayNoticeLongestMs, nullptr);
}

void CMainFrameWnd::ReleasePlayNotice() {
  if (!m_bPlayNoticeHeld) return;
  m_bPlayNoticeHeld = false;
  SetTimer(m_hWnd, kTimerPlayNotice, kPlayNoticeMs, nullptr);
}

void CMainFrameWnd::HidePlayNotice() {
  KillTimer(m_hWnd, kTimerPlayNotice);
  m_bPlayNoticeHeld = false;
  if (DuiLib::CControlUI* label = m_pm.FindControl(L"txtPlayNotice")) label->SetVisible(false);
  m_mgrSongList.GetSearchBar().SetFootCover(nullptr);
}

void CMainFrameWnd::PlayOnAfterUnplayable() {
  if (m_nSkipped == 0) return;  // a song was heard meanwhile
  m_bSkipping = true;
  PlayNextSong();
  m_bSkipping = false;
  if (m_nSkipped > 0) m_pSkipNext = m_mgrSongList.GetPlayingSong();
}

CSongListItem* CMainFrameWnd::GetNextSongByPlayMode(CSongListItem* entry) {
  CSongListItem* reference = entry != nullptr ? entry : m_mgrSongList.GetPlayingSong();
  PlayStep step = PlayStep::kNextInList;
  switch (FollowUpByPlayMode(m_nPlayMode, m_bAutoSwitchList, &step)) {
    case FollowUp::kSame:
      return reference;
    case FollowUp::kNext:
      return Step(m_mgrSongList, reference, step);
    case FollowUp::kRandom:
      return m_mgrSongList.GetRandomSong();
    case FollowUp::kNone:
      break;
  }
  return nullptr;
}

void CMainFrameWnd::InitAudioPlayer() {
  const long result = CAudioManager::InitAudioPlayerDelay(this);
  if (result != 0) {
    ShowMessageBox(m_hWnd, win32::FormatWide(L"CAudioPlayer初始化失败(返回值: %ld)。", result),
                   L"提示", MB_OK, L"");
    return;
  }
  ApplyAudioOutputSetting();
  ReapplySliderValues();
  CAudioManager::EnableVocalRemove(m_bVocalRemove);
  ShowVocalRemoveButton(m_bVocalRemove);
}

std::wstring GetLyricsFolder() {
  return GetAppSetting(L"LYRICSDIR", GetDocumentsFolder() + L"/Lyrics");
}

CString CMainFrameWnd::GetLyricFilePath(const CString& fileName, const std::wstring& hash) {
  const std::wstring folder = GetLyricsFolder();
  return CString(OwnSongFilePath(hash, [&](bool marked) {
                   return LyricFilePathIn(folder, fileName.GetString(), hash, marked);
                 }).c_str());
}

std::wstring CMainFrameWnd::TakeExistingLyric(const SongItemInfo& song) {
  if (FileExists(song.LyricLocalPath)) return song.LyricLocalPath;
  // The same song in another list may have its lyric already, perhaps one the singer chose:
  // the entry takes that file rather than asking the service, whose answer would replace it.
  const std::wstring lyric = m_mgrSongList.GetModel().FindLyricOfSong(song.MusicFileHash);
  if (lyric.empty()) return lyric;
  if (SongItemInfo* stored = m_mgrSongList.FindSongInfoByDataKey(song.GetDataKey())) {
    stored->LyricLocalPath = lyric;
    m_mgrSongList.UpdateSongInDb(*stored);
  }
  return lyric;
}

void CMainFrameWnd::RequestLyricByHash(const SongItemInfo& song) {
  const std::wstring host = GetAppSetting(kServiceHostKey, kServiceHostDefault);
  const std::wstring url = LyricRequestUrl(host, song.FileName, song.MusicFileHash, song.Duration);
  if (SongItemInfo* stored = m_mgrSongList.FindSongInfoByDataKey(song.GetDataKey()))
    stored->LyricUrl = url;
  // The song's answer has one temporary file: an entry of it in another list waits on the
  // request already on its way.
  if (HttpRequestContext* running =
          FindLyricRequest(m_httpDownload, song.MusicFileHash, kReqLyricByHash)) {
    running->PlayKey = song.GetDataKey();
    return;
  }
  // The answer goes to the temporary folder; only a lyric goes on to the lyrics folder.
  const std::wstring arrival = song.GetLyricTempPath();
  if (arrival.empty()) {
    Log(LOG_WARNING, L"no lyric request for hash:%s", song.MusicFileHash.c_str());
    return;
  }
  StartRequest(url, std::make_unique<HttpRequestContext>(song.GetDataKey(), song.MusicFileHash,
                                                         kReqLyricByHash, arrival, false));
}

void CMainFrameWnd::ShowLyricOnVideo(const CString& path) {
  if (m_pVideoSource == nullptr) return;
  std::vector<AccompanyTime> gaps;
  int offset = 0;
  std::wstring file = path.GetString();
  m_pVideoSource->ShowLyric(file.data(), gaps, offset);
  CAudioGather::GetInstance()->SetSongAccompanyTime(gaps, offset);
}

void CMainFrameWnd::ClearAccompanyTime() {
  CAudioGather::GetInstance()->SetSongAccompanyTime({}, 0);
}

void CMainFrameWnd::ShowInnerLyric(bool show) {
  SetShowInnerLyricOption(show ? 1 : 0);
  auto* inner = Find<DuiLib::COptionUI>(m_pm, L"btnInnerLyric");
  if (!show) {
    if (m_pVideoSource != nullptr) m_pVideoSource->HideLyric(true);
    if (inner != nullptr && inner->IsSelected()) inner->Selected(false);
    return;
  }
  CSongListItem* playing = m_mgrSongList.GetPlayingSong();
  if (inner == nullptr || !inner->IsSelected() || playing == nullptr) return;
  const SongItemInfo song = playing->GetInfo();
  if (const std::wstring lyric = TakeExistingLyric(song); !lyric.empty()) {
    ShowLyricOnVideo(lyric.c_str());
  } else {
    if (m_pVideoSource != nullptr) m_pVideoSource->HideLyric(true);
    RequestLyricByHash(song);
  }
}
