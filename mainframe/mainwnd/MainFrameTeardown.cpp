#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "DirectXVersion.h"
#include "EffectInfoIni.h"
#include "LastExitTime.h"
#include "MainFrameWnd.h"
#include "MainframeApp.h"
#include "UsageReport.h"
#include "VideoSource.h"
#include "WindowHelpers.h"
#include "tools/Tools.h"
#include "utility/AudioGather.h"
#include "win32/Format.h"
#include "win32/Path.h"
#include "win32/Thread.h"
#include "win32/Time.h"

namespace {

constexpr int kActionDisplayInfo = 1453;
constexpr DWORD kLastReportWaitMs = 300;
constexpr const wchar_t* kDrmFolder = L"/sys/class/drm";

// Frees the records of messages still queued for the window.
void DropQueuedRecords(HWND window) {
  static constexpr std::pair<UINT, UINT> kRanges[] = {
      {kMsgHttpDone, kMsgHttpReceived},
      {kMsgLiveLossTip, kMsgDjCommand},
      {kMsgResDownload, kMsgResDownload},
      {kMsgMainCommand, kMsgMainCommand},
  };
  MSG msg{};
  for (const auto& [first, last] : kRanges)
    while (PeekMessageW(&msg, window, first, last, PM_REMOVE))
      TakeMessageRecord(msg.message, msg.wParam, msg.lParam);
}

BOOL CloseIfCaptionedPopup(HWND window, LPARAM) {
  const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  if ((style & WS_VISIBLE) == 0 || (style & WS_POPUP) == 0 || (style & WS_CAPTION) == 0)
    return TRUE;
  wchar_t caption[260] = {};
  wchar_t className[260] = {};
  GetWindowTextW(window, caption, 260);
  GetClassNameW(window, className, 260);
  const LRESULT result = SendMessageW(window, WM_CLOSE, 0, 0);
  Log(LOG_INFO, L"send WM_CLOSE to ModalWnd. Caption:%s ClassName:%s Handle:%08X ret:%d", caption,
      className, static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(window)),
      static_cast<int>(result));
  return TRUE;
}

}  // namespace

CString ListDisplayAdapters(const std::wstring& drmFolder) {
  // One "cardN" entry per adapter ("cardN-<connector>" entries are its outputs); its device's
  // uevent names the driver and the PCI vendor:device pair, which together describe it.
  std::vector<std::filesystem::path> cards;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(win32::ToPath(drmFolder), error)) {
    const std::wstring name = win32::FromPath(entry.path().filename());
    if (name.rfind(L"card", 0) == 0 && name.find(L'-') == std::wstring::npos)
      cards.push_back(entry.path());
  }
  std::sort(cards.begin(), cards.end());
  CString text;
  for (const auto& card : cards) {
    std::ifstream uevent(card / "device" / "uevent");
    std::string driver, pciId;
    for (std::string line; std::getline(uevent, line);) {
      if (line.rfind("DRIVER=", 0) == 0) driver = line.substr(7);
      if (line.rfind("PCI_ID=", 0) == 0) pciId = line.substr(7);
    }
    std::string description = driver;
    if (!pciId.empty()) description += (description.empty() ? "" : " ") + pciId;
    text += description.empty() ? win32::FromPath(card.filename()).c_str()
                                : win32::FromUtf8(description).c_str();
  }
  return text;
}

void CMainFrameWnd::OnDestroy() {
  CStopwatch stopwatch(L"mainwnd destroy", false);
  stopwatch.QueryCounter();
  Log(LOG_INFO, "mainwnd destroy enter");
  // A window destroyed without being closed first must not keep Ctrl+Q from other programs.
  m_hotKey.Unregister(m_hWnd);
  WriteLastExitTime(static_cast<std::int64_t>(std::time(nullptr)));
  g_bClosing = true;
  // Lists whose last save failed get one more write: the disk may have room by now.
  m_mgrWndSound.SaveUnsavedList();
  m_mgrMediaPage.SaveUnsavedList();
  m_mgrPicturePage.SaveUnsavedList();

  if (m_pScreenSpy != nullptr) {
    delete m_pScreenSpy;
    m_pScreenSpy = nullptr;
  }
  m_mgrScreenBroadcast.CloseAll();
  // A recording left running would lose its file when the engine is released below. Only the
  // recorder stops: no record-finished window opens while everything goes.
  StopRecorderForTeardown();
  if (m_nPlayState != 0) {
    StopCurrentSong();
    Log(LOG_INFO, "mainwnd destroy DeleteCurrentMusic");
  }
  CAudioGather::GetInstance()->StopSynthCapture();
  CAudioManager::ReleaseSrc();
  Log(LOG_INFO, "mainwnd destroy CAudioManager ReleaseSrc");

  DestroyBrowsers();
  m_trayIcon.RemoveListener(this);
  m_trayIcon.DeleteIcon();
  Log(LOG_INFO, "mainwnd destroy tray Delete");

  m_mgrEffectPanel.WaitForSupportCheck();
  if (m_pVideoSource != nullptr) {
    delete m_pVideoSource;
    m_pVideoSource = nullptr;
  }
  if (g_fis != nullptr) {
    delete g_fis;
    g_fis = nullptr;
    Log(LOG_INFO, "mainwnd destroy delete g_fis");
  }
  KillTimer(m_hWnd, kTimerTrayState);
  m_mgrEffectPanel.StopResourceDownload();

  const CString display = GetDisplayInfo();
  ReportFuncStat(kActionDisplayInfo, 0, display.GetString());
  Log(LOG_INFO, L"dispInfo:%s", display.GetString());
  Sleep(kLastReportWaitMs);

  if (m_codecDownloader.IsBusy()) {
    Log(LOG_INFO, "video codec download stop in OnDestroy");
    m_codecDownloader.Cancel();
  }
  // Requests still running end here; their contexts go with the results left in the queue, and
  // the songs' unfinished files with them.
  m_httpDownload.CancelAllDownload();
  RemoveStoppedDownloadFiles();
  m_pLyricSearchWnd = nullptr;  // an owned window, gone before its owner
  m_pm.RemovePreMessageFilter(this);
  PostQuitMessage(0);
  Log(LOG_INFO, L"mainwnd destroy exit.time used:%s", stopwatch.Format().c_str());
  DropQueuedRecords(m_hWnd);
  FreeRequestContexts(m_httpDownload);
}

CString CMainFrameWnd::GetDisplayAdapters() { return ListDisplayAdapters(kDrmFolder); }

CString CMainFrameWnd::GetDisplayInfo() {
  CString text = GetDisplayAdapters();
  const bool gl = ReadEffectInfoInt(L"Prismade", L"SupportedOpenGL", 0) != 0;
  text += win32::FormatWide(L"|gl:%s|glsl:%s", gl ? L"version>=2.0" : L"version<2.0",
                            gl ? L"yes" : L"no")
              .c_str();
  int major = 0, minor = 0;
  wchar_t letter = L' ';
  if (GetDirectXVersion(&major, &minor, &letter) >= 0)
    text += win32::FormatWide(L"|dx:%d.%d.%c", major, minor, letter).c_str();
  else
    text += L"|dx:0.0";
  const bool dx = ReadEffectInfoInt(L"Prismade", L"SupportedDirectX", 0) != 0;
  text += win32::FormatWide(L"|dx = %s", dx ? L"yes" : L"no").c_str();
  return text;
}

void CMainFrameWnd::CloseOtherWindows() {
  EnumThreadWindows(GetCurrentThreadId(), &CloseIfCaptionedPopup, 0);
}
