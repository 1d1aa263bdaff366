/*
 * Runs the main window's procedure in three stages and wires its managers together. HandleMessage
 * first moves any heap record a posted message carries into a MessageRecord. It then calls
 * HandlePrivateMessage for every message, then HandleCommonMessage, and passes the message to
 * DefaultHandling only when no final result was given. Because the record is freed when
 * HandleMessage returns, handlers get only borrowed pointers. The rest covers hit testing of the
 * frameless window, timers, the wheel filter for the embedded browsers, tray clicks, DirectShow
 * events and the live-room state.
 */
#include "MainFrameWnd.h"

#include <cstdio>
#include <cwchar>

#include "DuiHelpers.h"
#include "EffectInfoIni.h"
#include "OptionIni.h"
#include "UsageReport.h"
#include "VideoSource.h"
#include "WindowHelpers.h"
#include "dshow/Interfaces.h"
#include "tonwell/LiveVideo.h"
#include "tools/Tools.h"
#include "win32/Gdi.h"
#include "win32/PostRecord.h"
#include "win32/Strings.h"
#include "win32/Time.h"

// Set by the constructor and cleared by the destructor only while it still points at that object.
CMainFrameWnd* g_pMainFrame = nullptr;
HWND g_hMainWnd = nullptr;

namespace {

constexpr UINT kWmDrawItem = 0x002B;
constexpr UINT kWmMeasureItem = 0x002C;
constexpr UINT kWmDeviceChange = 0x0219;
constexpr UINT kWmDropFiles = 0x0233;
constexpr UINT kWmHotKey = 0x0312;
constexpr UINT kWmMouseWheel = WM_MOUSEWHEEL;
constexpr int kActionLossTip = 1451;
// How long DefaultHandling blocks the UI thread after a minimize before it opens the region
// selector.
constexpr DWORD kRegionMinimizeWaitMs = 300;

// The rectangle packed in a region message: left, top in wParam, right, bottom in lParam,
// each an unsigned 16-bit value.
RECT UnpackRegion(WPARAM wParam, LPARAM lParam) {
  // Only the low 32 bits matter: wParam 0x00C80064 gives left 100 and top 200, and a negative
  // coordinate packed into 16 bits comes back as a large positive one.
  const auto w = static_cast<DWORD_PTR>(wParam);
  const auto l = static_cast<DWORD_PTR>(lParam);
  return RECT{static_cast<LONG>(LOWORD(w)), static_cast<LONG>(HIWORD(w)),
              static_cast<LONG>(LOWORD(l)), static_cast<LONG>(HIWORD(l))};
}

// Controls a click reaches even inside the caption; any other enabled control drags.
bool IsInteractiveClass(const wchar_t* name) {
  // Compared case-sensitively with the control's exact class name, so a control reporting any
  // other class drags the window.
  static const wchar_t* const kClasses[] = {L"ButtonUI", L"OptionUI",     L"TextUI",
                                            L"SliderUI", L"ScrollBarUI",  L"ComboUI",
                                            L"EditUI",   L"EditSearchUI", L"RichEditUI"};
  for (const wchar_t* c : kClasses)
    if (std::wcscmp(name, c) == 0) return true;
  return false;
}

}  // namespace

// Takes ownership of the heap object behind lParam only where one is carried: main commands only
// for codes 32 and 44, resource notices only for 3 and 4, and any other message gives an empty
// record. The teardown's queue drain calls it too, to free records of messages never dispatched.
MessageRecord TakeMessageRecord(UINT message, WPARAM wParam, LPARAM lParam) {
  MessageRecord record;
  switch (message) {
    case kMsgHttpDone:
      record.result = win32::TakeRecord<DownloadResult>(lParam);
      break;
    case kMsgHttpSpeed:
    case kMsgHttpProgress:
    case kMsgHttpReceived:
      // The speed and received tasks are only freed; HandlePrivateMessage hands on just the
      // progress one.
      record.task = win32::TakeRecord<DownloadTask>(lParam);
      break;
    case kMsgMainCommand:
      if (wParam == kCmdCodecDownloaded) record.result = win32::TakeRecord<DownloadResult>(lParam);
      if (wParam == kCmdDecodedDuration) record.length = win32::TakeRecord<DecodedLength>(lParam);
      break;
    case kMsgResDownload:
      if (wParam == 3 || wParam == 4) record.text = win32::TakeRecord<std::wstring>(lParam);
      break;
    // The live-room library allocates these itself and leaves them to the receiver.
    case kMsgLiveLossTip:
      if (lParam != 0) record.bytes.reset(reinterpret_cast<char*>(lParam));
      break;
    case kMsgDjCommand:
      if (lParam != 0) record.dj.reset(reinterpret_cast<DjSongRequest*>(lParam));
      break;
    default:
      break;
  }
  return record;
}

// Members are built in their declaration order, not this list's. The managers get the addresses of
// m_hWnd, m_pm and m_pVideoSource, so each use reads the handle and source as they are then, also
// after creation sets them.
CMainFrameWnd::CMainFrameWnd()
    : m_mgrSongList(this),
      m_mgrDjSong(*this),
      m_mgrEffectPanel(&m_pm, &m_pVideoSource, &m_mgrMyVideo),
      m_mgrMyVideo(&m_hWnd, &m_pm, &m_pVideoSource),
      m_mgrWndSound(&m_hWnd, &m_pVideoSource),
      m_mgrPlaySlider(&m_hWnd, &m_pVideoSource),
      m_mgrPicturePage(&m_hWnd, &m_pVideoSource),
      m_mgrLoopSongname(&m_hWnd, &m_pVideoSource),
      m_mgrSearchPage(&m_hWnd, &m_pVideoSource),
      m_mgrWndRecord(&m_hWnd, &m_pVideoSource, &m_mgrMyVideo),
      m_mgrPlayRecBar(&m_hWnd, &m_pVideoSource, &m_mgrMyVideo),
      m_mgrMediaPage(&m_hWnd, &m_pVideoSource),
      m_mgrMenu(&m_hWnd, &m_pVideoSource),
      m_mgrSkinSwitch(&m_hWnd, &m_pm, &m_pVideoSource,
                      [this](const std::wstring& background, const std::wstring& videoPanel) {
                        m_mgrMyVideo.SetVideoBackground(background, videoPanel);
                      }) {
  m_downloadCenter.SetListener(this);
  m_mgrEffectPanel.SetLeftTabSelector([this](int tab) { m_mgrMyVideo.SelectLeftTab(tab); });
  m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"宋体");
  m_bAutoSwitchList = GetAutoswitchListOption(1) != 0;
  m_bOnlyMelody = GetOnlySearchMelodyOption(1) != 0;
  wchar_t buffer[64] = {};
  ReadEffectInfoString(L"Camera_Info", L"Camera_Name", buffer, 64);
  m_strCameraName = buffer;
  wchar_t format[64] = {};
  ReadEffectInfoString(L"Camera_Info", L"Camera_DataTypeAndResolution", format, 64);
  ParseCameraFormat(format, m_cameraFormat);
  g_pMainFrame = this;
}

// Deletes the windows held by raw pointer. After OnDestroy, which deletes and nulls m_pVideoSource
// and m_pScreenSpy, deleting them again here does nothing. m_pLyricSearchWnd is not deleted here.
CMainFrameWnd::~CMainFrameWnd() {
  Log(LOG_INFO, "mf destruct");
  // The menu observer outlives the window: it must not keep a receiver that is gone.
  DuiLib::CMenuWnd::GetGlobalContextMenuObserver().RemoveReceiver(this);
  DestroyBrowsers();
  delete m_pVideoSource;
  delete m_pDesktopLyric;
  delete m_pNewGuide;
  delete m_pImportWnd;
  delete m_pScreenSpy;
  if (g_pMainFrame == this) g_pMainFrame = nullptr;
}

// Only logs: the object is not freed here, so its creator keeps it and must delete it.
void CMainFrameWnd::OnFinalMessage(HWND hWnd) {
  Log(LOG_INFO, "mf final msg");
  Log(LOG_INFO, "final release enter");
  Log(LOG_INFO, "final release exit");
}

// Stage 1 runs for every message, also those stage 2 then finishes; stage 3 runs only when stage 2
// returns false, as for WM_COMMAND, WM_CLOSE and WM_DESTROY.
LRESULT CMainFrameWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  MessageRecord record = TakeMessageRecord(message, wParam, lParam);
  HandlePrivateMessage(message, wParam, lParam, record);
  LRESULT result = 0;
  if (HandleCommonMessage(message, wParam, lParam, record, result)) return result;
  return DefaultHandling(message, wParam, lParam);
}

void CMainFrameWnd::HandlePrivateMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                         MessageRecord& record) {
  switch (message) {
    case WM_MOVE:
      m_mgrMyVideo.UpdateOpenCameraButton();
      break;
    case WM_SHOWWINDOW:
      m_mgrMyVideo.ApplyOpenCameraWanted(wParam == 0);
      break;
    case WM_MOUSEMOVE:
      OnSliderHover(lParam);
      break;
    case kMsgLossTipAudio:
      m_lossTips.ShowAudio();
      break;
    case kMsgRegionStart:
      OnRegionStart(UnpackRegion(wParam, lParam));
      break;
    case kMsgRegionStartRecord:
      OnRegionStartRecord(UnpackRegion(wParam, lParam));
      break;
    case kMsgRegionMove:
      OnRegionMove(UnpackRegion(wParam, lParam));
      break;
    case kMsgRegionClose:
      OnRegionClose();
      break;
    case kMsgClipChildren:
      SetWindowLongW(m_hWnd, GWL_STYLE,
                     static_cast<LONG>(static_cast<DWORD>(GetWindowLongW(m_hWnd, GWL_STYLE)) |
                                       WS_CLIPCHILDREN));
      break;
    case kMsgHttpDone:
      if (record.result) HandleRequestResult(*record.result);
      break;
    case kMsgHttpProgress:
      // The task pointer is borrowed: it is freed when HandleMessage returns, so OnHttpProgress
      // must not keep it.
      if (record.task) OnHttpProgress(wParam, reinterpret_cast<LPARAM>(record.task.get()));
      break;
    case kMsgDjCommand:
      // dj is null when the message came with lParam 0.
      m_mgrDjSong.OnDjCommand(wParam, record.dj.get(), m_mgrSongList);
      break;
    default:
      break;
  }
}

bool CMainFrameWnd::HandleCommonMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                        MessageRecord& record, LRESULT& result) {
  if (message == WM_COMMAND) {
    OnCommand(wParam, lParam);
    return false;
  }
  // Windows uses the low four bits of a system command internally, so they are masked off before
  // comparing.
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0u) == SC_MINIMIZE) {
    RefreshVideoPanel();
    return false;
  }
  // Another start (or the updater) brings this instance back; the log shows it was asked.
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0u) == SC_RESTORE)
    Log(LOG_INFO, "main window restore requested");
  switch (message) {
    case WM_CREATE:
      OnCreate();
      result = 0;
      return true;
    // Returning 0 without default handling makes the client area cover the whole window, and a
    // caption double-click does not maximize it.
    case WM_NCCALCSIZE:
    case WM_NCLBUTTONDBLCLK:
      result = 0;
      return true;
    case WM_DESTROY:
      OnDestroy();
      return false;
    case WM_ACTIVATE:
      m_mgrMyVideo.UpdateOpenCameraButton();
      return false;
    case WM_PAINT:
      m_mgrMyVideo.UpdateOpenCameraButton();
      m_mgrSearchPage.CheckLoadMore();
      if (m_bFirstPaint) OnFirstPaint();
      return false;
    case WM_CLOSE:
      OnClose();
      return false;
    case kWmDrawItem:
      m_mgrMenu.OnDrawItem(wParam, lParam);
      m_mgrSongList.OnMenuDrawItem(wParam, lParam);
      return false;
    case kWmMeasureItem:
      m_mgrMenu.OnMeasureItem(wParam, lParam);
      m_mgrSongList.OnMenuMeasureItem(wParam, lParam);
      return false;
    case WM_NCHITTEST:
      result = OnNcHitTest(lParam);
      return true;
    case WM_NCPAINT:
      m_mgrMyVideo.UpdateOpenCameraButton();
      result = 0;
      return true;
    case WM_NCACTIVATE:
      m_mgrMyVideo.UpdateOpenCameraButton();
      if (IsIconic(m_hWnd)) return false;
      // Except while minimized, the default, which would paint the system caption, is skipped;
      // TRUE on deactivation lets the deactivation go ahead.
      result = wParam == 0 ? TRUE : FALSE;
      return true;
    case WM_TIMER:
      OnTimer(static_cast<UINT_PTR>(wParam));
      return false;
    case WM_LBUTTONDOWN:
      m_mgrPlaySlider.OnLButtonDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return false;
    case WM_LBUTTONUP:
      m_mgrPlaySlider.OnLButtonUp();
      return false;
    case kWmDeviceChange:
      OnDeviceChange(wParam, lParam);
      return false;
    case kWmDropFiles:
      OnDropFiles(wParam);
      return false;
    case kWmHotKey:
      if (!CAudioManager::IsAudioPlayerInit()) InitAudioPlayer();
      m_mgrWndSound.ToggleSoundWnd(this);
      return false;
    case kMsgMediaGraphEvent:
      OnMediaGraphEvent();
      return false;
    case kMsgVideoTipsShow:
      m_mgrMyVideo.ShowVideoTips();
      return false;
    case kMsgVideoTipsHide:
      m_mgrMyVideo.HideVideoTips();
      return false;
    case kMsgLiveState:
      OnLiveState(wParam, lParam);
      return false;
    case kMsgLiveLossTip:
      OnLiveLossTip(wParam, record.bytes.get());
      return false;
    case kMsgRichEditChanged:
    case kMsgBeautifySupport:
      m_mgrEffectPanel.HandleMessage(message, wParam, lParam);
      return false;
    case kMsgResDownload:
      // Notices 3 and 4 carry a name record; anything else in their parameter is no name.
      m_mgrEffectPanel.HandleMessage(
          message, wParam,
          wParam == 3 || wParam == 4 ? reinterpret_cast<LPARAM>(record.text.get()) : lParam);
      return false;
    case kMsgScreenSpyDone:
      StopFullScreenBroadcast();
      m_mgrMyVideo.SetTransferButton(m_nBroadcastState != 0);
      return false;
    case kMsgMainCommand:
      OnMainCommand(wParam, lParam, record);
      result = 0;
      return true;
    default:
      return false;
  }
}

LRESULT CMainFrameWnd::DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (message == WM_PAINT) {
    // Laid out first, so the panel is judged by where the rows are now, not drawn stale once.
    m_pm.UpdateLayout();
    KeepFloatPanelOnItsRow();
  }
  // The paint manager gets the message first; the default procedure gets it only when the paint
  // manager did not handle it.
  if (!m_pm.MessageHandler(message, wParam, lParam, result))
    result = CWindowWnd::HandleMessage(message, wParam, lParam);
  if (message == WM_SIZE) {
    // Minimized while a region broadcast is armed: after the wait the selector opens, told whether
    // no recording is running.
    if (m_mgrScreenBroadcast.IsArmed() && wParam == SIZE_MINIMIZED) {
      Sleep(kRegionMinimizeWaitMs);
      m_mgrScreenBroadcast.OpenSelector(&m_hWnd, m_nRecordState == 0);
    }
    // The rounded region is reapplied after every size change, once the window has its new size.
    ApplyRoundCorner();
  } else if (message == WM_PAINT) {
    m_mgrSongList.ScrollToPendingGroup();
  }
  return result;
}

void CMainFrameWnd::ApplyRoundCorner() { ApplyRoundRegion(m_hWnd, m_pm); }

// Hit testing in order: sizing edges unless maximized, then the caption band, then the control
// under the point. With a client 800 wide and a caption rect of left 0, top 0, right 100, bottom
// 30, a point at (750,10) is client and one at (300,10) over a label drags the window.
LRESULT CMainFrameWnd::OnNcHitTest(LPARAM lParam) {
  const POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  POINT pt = screen;
  ScreenToClient(m_hWnd, &pt);
  RECT client{};
  GetClientRect(m_hWnd, &client);

  if (!IsZoomed(m_hWnd)) {
    const LRESULT edge = SizeBoxHitTest(pt, client, m_pm.GetSizeBox());
    if (edge != HTNOWHERE) return edge;
  }

  // A press anywhere outside the song list's rename box or find panel closes them.
  m_mgrSongList.OnMouseDown(screen, &m_pm, m_hWnd);

  const RECT caption = m_pm.GetCaptionRect();
  // The caption's left and right are insets from the client edges; its top and bottom are absolute
  // rows.
  if (pt.x < client.left + caption.left || pt.x >= client.right - caption.right ||
      pt.y < caption.top || pt.y >= caption.bottom)
    return HTCLIENT;

  DuiLib::CControlUI* control = m_pm.FindControl(pt);
  // The popups and the search bar only get points inside the caption band here; OnSliderHover
  // covers the rest of the client area.
  m_volumeCtrl.OnMouseMove(screen, &m_pm);
  m_pitchCtrl.OnMouseMove(screen, &m_pm);
  m_searchBar.OnMouseDown(screen, &m_pm);

  if (control == nullptr) return HTCLIENT;
  // A disabled control drags the window even when it is a button.
  if (!control->IsEnabled()) return HTCAPTION;
  return IsInteractiveClass(control->GetClass()) ? HTCLIENT : HTCAPTION;
}

// Other ids, including kTimerRecordBar and kTimerAdvert, do nothing here.
void CMainFrameWnd::OnTimer(UINT_PTR id) {
  switch (id) {
    case kTimerSongNameScroll:
      m_mgrLoopSongname.OnScrollTimer();
      break;
    case kTimerDelayedReport:
      m_delayedReport.OnTimer();
      break;
    case kTimerPlayNotice:
      HidePlayNotice();
      break;
    case kTimerTrayState:
      OnTrayTimer();
      break;
    case kTimerIdentifySong:
      IdentifySongNow();
      break;
    default:
      break;
  }
}

// Each tick puts the tray icon and the live badge back in line with IsLiving.
void CMainFrameWnd::OnTrayTimer() {
  if (IsLiving())
    OnLiveStarted();
  else
    OnLiveStopped();
}

// Runs once, from the first WM_PAINT; the flag is cleared only after the guide shows.
void CMainFrameWnd::OnFirstPaint() {
  m_mgrMyVideo.SetOpenCameraWanted(true);
  m_mgrMyVideo.ShowVideoPanel(true);
  if (m_pAccompanyBrowser != nullptr && m_pAccompanyBrowser->GetHWND() != nullptr)
    ::ShowWindow(m_pAccompanyBrowser->GetHWND(), SW_SHOW);
  if (m_pNewGuide != nullptr) m_pNewGuide->ShowGuide();
  m_bFirstPaint = false;
}

// Wheel messages over a visible embedded browser go to its view window, with the accompaniment
// page checked before the music library. The message counts as handled once a browser is under the
// cursor, even when it has no view window.
LRESULT CMainFrameWnd::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  if (message != kWmMouseWheel) return 0;
  const POINT cursor = CursorPosIn();
  HWND target = nullptr;
  for (CHtmlBrowserCtrl* browser : {m_pAccompanyBrowser, m_pMusicLibBrowser}) {
    HWND window = browser != nullptr ? browser->GetHWND() : nullptr;
    if (window == nullptr || !IsWindowVisible(window)) continue;
    const RECT rc = WindowRectOf(window);
    if (PtInRect(&rc, cursor)) {
      target = window;
      break;
    }
  }
  if (target == nullptr) return 0;
  if (HWND view = GetBrowserViewWindow(target)) SendMessageW(view, message, wParam, lParam);
  handled = true;
  return 0;
}

void CMainFrameWnd::OnTrayNotify(UINT iconId, UINT mouseMessage) {
  if (mouseMessage == WM_LBUTTONDOWN) {
    ShowWindow(true, true);
    SetForegroundWindow(m_hWnd);
    ActivateLyricSearch();
  } else if (mouseMessage == WM_RBUTTONUP) {
    // Without a desktop lyric window the tray menu is told the lyric is unlocked.
    const bool locked = m_pDesktopLyric != nullptr && m_pDesktopLyric->IsLocked();
    POINT cursor{};
    GetCursorPos(&cursor);
    m_mgrMenu.ShowTrayMenu(cursor, locked);
  }
}

void CMainFrameWnd::OnMediaGraphEvent() {
  IMediaEventEx* events = m_pVideoSource != nullptr ? m_pVideoSource->GetDSEvent() : nullptr;
  if (events == nullptr) return;
  long code = 0;
  LONG_PTR param1 = 0, param2 = 0;
  // Drains queued events without waiting, and frees each event's parameters before its code is
  // looked at. On completion it moves to the next media and stops, leaving later events for the
  // next kMsgMediaGraphEvent.
  while (events->GetEvent(&code, &param1, &param2, 0) >= 0) {
    events->FreeEventParams(code, param1, param2);
    if (code == EC_COMPLETE) {
      m_mgrMediaPage.PlayNextMedia();
      OnRecordBarTimer();
      break;
    }
  }
}

void CMainFrameWnd::OnLiveState(WPARAM state, LPARAM detail) {
  // State 1 starts live; 2 stops it, and 3 stops it only with detail 2; any other pair changes
  // nothing.
  if (state == 1) {
    OnLiveStarted();
    m_mgrEffectPanel.GetTextFilter().SetLive(true);
    m_mgrEffectPanel.ReportBeautifyPriority();
  } else if (state == 2 || (state == 3 && detail == 2)) {
    OnLiveStopped();
    m_mgrEffectPanel.GetTextFilter().SetLive(false);
  }
}

void CMainFrameWnd::OnLiveLossTip(WPARAM kind, const char* text) {
  // Kinds 1 to 3 each show one tip. Any kind that has text is reported, the text read in the ANSI
  // code page and borrowed from the record that HandleMessage frees.
  if (kind == 1) m_lossTips.ShowHd();
  if (kind == 2) m_lossTips.ShowNormal();
  if (kind == 3) m_lossTips.ShowIsp();
  if (text != nullptr)
    ReportFuncStat(kActionLossTip, static_cast<int>(kind), win32::FromCodePage(CP_ACP, text));
}
