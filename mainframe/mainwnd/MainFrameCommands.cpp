/*
 * Dispatches the main window's command messages and handles those about play progress, song end
 * and stream download size. OnMainCommand first routes the code: unrouted codes are dropped,
 * engine hops go to HandleEngineHop, and only the rest reach the switch, where most cases call a
 * page manager or a window method. Play position and stream sizes come from atomic members and are
 * each read once per message. Web pages open only through OpenWebPage, which refuses anything that
 * is not a web address.
 */
#include "BoboIni.h"
#include "MainFrameWnd.h"
#include "MessageBox.h"
#include "OptionIni.h"
#include "VideoSource.h"
#include "duilib/UICommonControls.h"
#include "tools/Tools.h"
#include "utility/Files.h"
#include "win32/File.h"
#include "win32/Format.h"
#include "win32/Process.h"

namespace {

// Play positions are in 100-nanosecond ticks. Example: 35,000,000 ticks show as 3 on the slider
// and 3500 ms in the log.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kTicksPerMs = 10000;
// Tip put on the desktop lyric when playback stops.
constexpr const wchar_t* kIdleTip = L"Velnor Corvane Tembra，秀出你的才艺";

// The product site's FAQ page; only an http or https address built from the site setting is
// ever opened.
constexpr const wchar_t* kFaqPath = L"/index.php?action=faq&faq=faq&_source=tembra";

}  // namespace

void CMainFrameWnd::OnMainCommand(WPARAM code, LPARAM lParam, MessageRecord& record) {
  switch (RouteMainCommand(code)) {
    case CommandRow::kNone:
      return;
    case CommandRow::kEngineHop:
      HandleEngineHop(code, lParam, record);
      return;
    case CommandRow::kCommand:
      break;
  }
  switch (code) {
    case kCmdPlayProgress:
      OnPlayProgress();
      break;
    case kCmdPlayStarted:
      m_mgrDjSong.OnPlayStarted();
      break;
    case kCmdPlayStopped:
      m_mgrDjSong.OnSongEnd(false);
      break;
    case kCmdPlayFinished:
      OnPlayFinishedCommand(lParam);
      break;
    case kCmdStreamTotalSize:
      OnStreamTotalSizeCommand();
      break;
    case kCmdStreamDownloaded:
      OnStreamDownloadedCommand();
      break;
    case kCmdOpenFaq:
      OpenWebPage(SettingHostUrl(kSiteHostKey, kSiteHostDefault, kFaqPath));
      break;
    case kCmdShowSettings:
      ShowSettingsWnd();
      break;
    case kCmdShowAbout:
      ShowAboutWnd();
      break;
    case kCmdShowFeedback:
      ShowFeedbackWnd();
      break;
    case kCmdAddPictures:
      m_mgrPicturePage.AddFiles();
      break;
    case kCmdAddPictureFolder:
      m_mgrPicturePage.AddFolder();
      break;
    case kCmdAddMyPictures:
      m_mgrPicturePage.AddMyPictures();
      break;
    case kCmdToggleLyricLock:
      ToggleDesktopLyricLock();
      break;
    case kCmdShowMainWindow:
      ShowMainWindow();
      break;
    case kCmdStartAudioRecording:
      StartAudioRecording();
      break;
    case kCmdStartVideoRecording:
      StartVideoRecording();
      break;
    case kCmdBroadcastFullScreen:
      StartFullScreenBroadcast();
      break;
    case kCmdBroadcastScreenArea:
      m_mgrScreenBroadcast.Arm();
      RefreshVideoPanel();
      // The minimise's WM_SIZE opens the region selector.
      ::ShowWindow(m_hWnd, SW_SHOWMINIMIZED);
      break;
    case kCmdSearchMore:
      SearchMore();
      break;
    case kCmdSearchResultPlay:
      PlaySearchResults();
      break;
    case kCmdSearchResultAdd:
      AddSearchResults();
      break;
    case kCmdSearchResultDownload:
      DownloadSearchResults();
      break;
    case kCmdSearchSinger:
      SearchSinger();
      break;
    case kCmdSearchSongName:
      SearchSongName();
      break;
    case kCmdAddMediaFiles:
      m_mgrMediaPage.AddFiles();
      break;
    case kCmdAddMediaFolder:
      m_mgrMediaPage.AddFolder();
      break;
    case kCmdAddMyMedia:
      m_mgrMediaPage.AddMyVideos();
      break;
    case kCmdVersionResult:
      OnVersionResult(static_cast<int>(lParam));
      break;
    case kCmdOpenCamera:
      OpenChosenCamera();
      break;
    case kCmdCodecDownloaded:
      // The record belongs to the message: it is freed once, whatever happens here.
      OnCodecDownloaded(record.result.get());
      break;
    case kCmdCodecMissing:
      OnCodecMissing();
      break;
    case kCmdPlayModeSingle:
    case kCmdPlayModeSingleLoop:
    case kCmdPlayModeSequence:
    case kCmdPlayModeRandom:
      // The four play-mode codes must stay consecutive and in this order: the offset from
      // kCmdPlayModeSingle is the mode index 0 to 3 that SetPlayMode uses for its images.
      m_nPlayMode = static_cast<int>(code - kCmdPlayModeSingle);
      SetPlayMode();
      break;
    case kCmdToggleAutoSwitchList:
      ToggleAutoSwitchList();
      break;
    default:
      break;
  }
}

// Ignored until the duration is known. The position is read once so the time text, slider, log and
// lyrics all use the same value; the slider takes whole seconds.
void CMainFrameWnd::OnPlayProgress() {
  if (!m_bDurationKnown) return;
  const int64_t position = m_llPosition.load();
  const int seconds = static_cast<int>(position / kTicksPerSecond);
  if (auto* current = m_pm.FindControl(L"txtCurTime"))
    current->SetText(FormatPlayTime(position).c_str());
  m_mgrPlaySlider.SetPos(seconds);
  Log(LOG_DETAIL, "progress %lld ms\n", static_cast<long long>(position / kTicksPerMs));
  // The lyric time includes the user's lyric offset and goes to both the desktop lyric and the
  // inner lyric.
  const int ms = LyricTimeMs(position, m_nLyricOffset);
  if (m_pDesktopLyric != nullptr) m_pDesktopLyric->UpdatePlayTime(ms);
  OnPlayPositionForLyric(ms);
}

// An end whose id differs from the current play id is a late notice from an earlier song. For the
// current song the DJ manager may claim the end; otherwise the next song by play mode is looked
// up, and DecideOnPlayFinished picks ignore, play next or stop.
void CMainFrameWnd::OnPlayFinishedCommand(LPARAM playId) {
  const bool current = playId == static_cast<LPARAM>(m_nCurPlayId);
  // The DJ song is asked only for an end that belongs to the song now playing.
  const bool djEnded = current && m_mgrDjSong.OnSongEnd(true);
  CSongListItem* next = current && !djEnded ? GetNextSongByPlayMode(nullptr) : nullptr;
  switch (DecideOnPlayFinished(current, djEnded, next != nullptr)) {
    case FinishedAction::kIgnore:
      return;
    case FinishedAction::kPlayNext:
      m_mgrSongList.PlaySong(next, false);
      return;
    case FinishedAction::kStop:
      break;
  }
  // Stopping clears the playing mark, shows the idle tip on a visible desktop lyric and hides the
  // lyric over the video.
  StopCurrentSong();
  if (CSongListItem* playing = m_mgrSongList.GetPlayingSong()) playing->SetPlaying(false);
  auto* desktopLyric = dynamic_cast<DuiLib::COptionUI*>(m_pm.FindControl(L"btnDesktopLyric"));
  if (desktopLyric != nullptr && desktopLyric->IsSelected() && m_pDesktopLyric != nullptr) {
    m_pDesktopLyric->SetTip(kIdleTip);
    m_pDesktopLyric->Redraw();
  }
  if (m_pVideoSource != nullptr) m_pVideoSource->HideLyric(true);
}

// Bar units are KiB (shift by 10), so sizes up to about 2 TiB fit an int. Example: 5,242,880 bytes
// give a maximum of 5120.
void CMainFrameWnd::OnStreamTotalSizeCommand() {
  if (auto* progress = dynamic_cast<DuiLib::CProgressUI*>(m_pm.FindControl(L"pgsSongDl"))) {
    progress->SetMinValue(0);
    progress->SetMaxValue(static_cast<int>(m_llStreamLength.load() >> 10));
  }
}

void CMainFrameWnd::OnStreamDownloadedCommand() {
  if (auto* progress = dynamic_cast<DuiLib::CProgressUI*>(m_pm.FindControl(L"pgsSongDl")))
    progress->SetValue(static_cast<int>(m_llStreamReceived.load() >> 10));
}

void CMainFrameWnd::OpenWebPage(const std::wstring& url) {
  if (!win32::IsWebUrl(url)) {
    Log(LOG_WARNING, L"not a web address:%s", url.c_str());
    return;
  }
  ShellExecuteW(m_hWnd, L"open", url.c_str(), nullptr, nullptr, SW_SHOW);
}

// Flips the option and saves it as 1 or 0.
void CMainFrameWnd::ToggleAutoSwitchList() {
  m_bAutoSwitchList = !m_bAutoSwitchList;
  SetAutoswitchListOption(m_bAutoSwitchList ? 1 : 0);
}
