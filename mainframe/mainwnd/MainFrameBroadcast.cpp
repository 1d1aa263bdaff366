// Sending the screen as the video picture: the full-screen broadcast with its picker, the region
// broadcast with its frame, and the release of the source a new one replaces.
#include "MainFrameWnd.h"
#include "ScreenRegionGeometry.h"
#include "UsageReport.h"
#include "VideoSource.h"
#include "tools/Tools.h"

namespace {

// The usage report action sent each time a full-screen broadcast starts.
constexpr int kReportFullScreen = 1354;
constexpr SIZE kBroadcastMenuSize{100, 59};
constexpr wchar_t kBroadcastMenuXml[] = L"menu_broadcast.xml";
// The capture leaves out the region's outer 3 pixels.
constexpr int kCaptureInset = 3;

// True when only the idle picture is left, in either slot.
bool IsIdleAlone(videotype a, videotype b) {
  return (a == kVideoDefault && b == kVideoNone) || (a == kVideoNone && b == kVideoDefault);
}

}  // namespace

// m_nBroadcastState is 0 when idle, 1 for full screen, 2 for a region: idle opens the picker menu,
// otherwise the button stops whichever broadcast runs.
void CMainFrameWnd::OnBroadcastButton(DuiLib::CControlUI* button) {
  switch (m_nBroadcastState) {
    case 0:
      ShowPanelButtonMenu(button, kBroadcastMenuXml, kBroadcastMenuSize);
      break;
    case 1:
      StopFullScreenBroadcast();
      break;
    case 2:
      StopRegionBroadcast();
      break;
    default:
      break;
  }
}

// Only from idle: the source the desk replaces is released before the type switches.
void CMainFrameWnd::StartFullScreenBroadcast() {
  if (m_nBroadcastState != 0) return;
  Log(LOG_INFO, "ScreenShots Start");
  ReportFuncStat(kReportFullScreen, 0, L"");
  m_nBroadcastState = 1;
  ReleaseReplacedSource(kVideoDesk);
  if (m_pVideoSource != nullptr) m_pVideoSource->SetSourceType(kVideoDesk);
  // Made once per broadcast and given the address of m_pVideoSource; StopFullScreenBroadcast
  // deletes it.
  if (m_pScreenSpy == nullptr) {
    m_pScreenSpy = new CScreenSpyDlg2(m_hWnd, &m_pVideoSource);
    m_pScreenSpy->CreatePicker();
    m_mgrMyVideo.RefreshVideoPanel();
    ::ShowWindow(m_hWnd, SW_SHOWMINIMIZED);
  }
  if (m_pVideoSource != nullptr) m_pVideoSource->ToCapture(kVideoDesk, true);
  ShowBroadcastState();
  RefreshVideoPanelState();
}

void CMainFrameWnd::StopFullScreenBroadcast() {
  if (m_nBroadcastState != 1) return;
  Log(LOG_INFO, "ScreenShots Stop");
  m_nBroadcastState = 0;
  delete m_pScreenSpy;
  m_pScreenSpy = nullptr;
  if (m_pVideoSource != nullptr) m_pVideoSource->ToCapture(kVideoDesk, false);
  RestoreAfterFullScreen();
  ShowBroadcastState();
  RefreshVideoPanelState();
}

void CMainFrameWnd::RestoreAfterFullScreen() {
  if (m_pVideoSource == nullptr) return;
  // The camera comes back only when the desk had replaced it and a camera exists; m_bCameraOpen
  // records whether OpenCamera succeeded.
  if (m_pVideoSource->GetLastVideoType(kVideoDesk) == kVideoCamera && !m_vecCameras.empty()) {
    m_bCameraOpen = OpenCamera();
    RefreshVideoPanelState();
  }
  // Without the camera back the idle picture shows, and the button to open one with it.
  m_mgrMyVideo.SetOpenCameraWanted(!m_bCameraOpen);
  m_pVideoSource->SetSourceTrans(kVideoDesk, kVideoDefault);
}

void CMainFrameWnd::ShowBroadcastState() { m_mgrMyVideo.SetTransferButton(m_nBroadcastState != 0); }

void CMainFrameWnd::ApplyRegionCapture(const RECT& region) {
  if (m_pVideoSource == nullptr) return;
  const RECT r = region::Grow(region, -kCaptureInset);
  // The rectangle goes top, left, right, bottom, not in RECT's order.
  m_pVideoSource->SetDeskCapRect(kVideoDeskKeepAspect, r.top, r.left, r.right, r.bottom);
}

// Runs only from idle, and state 2 is set last, after the frame shows and the capture rectangle is
// set.
void CMainFrameWnd::OnRegionStart(const RECT& region) {
  if (m_nBroadcastState != 0) return;
  ReleaseReplacedSource(kVideoDeskKeepAspect);
  m_mgrScreenBroadcast.ShowFrame(m_hWnd, region);
  if (m_pVideoSource != nullptr) m_pVideoSource->SetSourceType(kVideoDeskKeepAspect);
  ApplyRegionCapture(region);
  m_mgrMyVideo.SetOpenCameraWanted(false);
  m_nBroadcastState = 2;
  ShowBroadcastState();
}

void CMainFrameWnd::OnRegionStartRecord(const RECT& region) {
  // The recording goes with a region that starts; a busy broadcast starts neither.
  if (m_nRecordState != 0 || m_nBroadcastState != 0) return;
  m_bRegionRecording = true;
  OnRegionStart(region);
  // A failed recording start only clears the flag; the region broadcast stays on.
  if (!StartVideoRecording()) m_bRegionRecording = false;
}

void CMainFrameWnd::OnRegionMove(const RECT& frame) {
  // Moves outside a region broadcast are ignored.
  if (m_nBroadcastState != 2) return;
  m_mgrScreenBroadcast.MoveFrame(frame);
  // The frame reports its own rectangle, which lies outside the region by its margin.
  ApplyRegionCapture(region::Grow(frame, -region::kFrameGrow));
}

void CMainFrameWnd::OnRegionClose() {
  if (m_nBroadcastState == 2) StopRegionBroadcast();
}

// Runs in any state; the recording stops only when this region started it and it still runs
// (m_nRecordState 1).
void CMainFrameWnd::StopRegionBroadcast() {
  m_mgrScreenBroadcast.HideFrame();
  if (m_pVideoSource != nullptr) {
    m_pVideoSource->ToCapture(kVideoDeskKeepAspect, false);
    m_pVideoSource->SetSourceTrans(kVideoDeskKeepAspect, kVideoDefault);
    videotype first = kVideoNone, second = kVideoNone;
    m_pVideoSource->GetSourceType(first, second);
    // With only the idle picture left, the open-camera button returns.
    if (IsIdleAlone(first, second)) m_mgrMyVideo.SetOpenCameraWanted(true);
  }
  m_nBroadcastState = 0;
  ShowBroadcastState();
  if (m_bRegionRecording && m_nRecordState == 1) {
    ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
    StopVideoRecording();
  }
  m_bRegionRecording = false;
}

// Asks the source which type the new one replaces and stops that one.
void CMainFrameWnd::ReleaseReplacedSource(int newType) {
  if (m_pVideoSource == nullptr) return;
  const videotype type = static_cast<videotype>(newType);
  switch (m_pVideoSource->GetBeReplacedSourceType(type)) {
    case kVideoPicture:
      if (type != kVideoPicture) m_mgrPicturePage.StopPlay();
      return;
    case kVideoCamera:
      if (type == kVideoCamera) return;
      // A full-screen desk skips CloseCamera, yet m_bCameraOpen is cleared either way.
      if (type != kVideoDesk) CloseCamera();
      m_bCameraOpen = false;
      RefreshVideoPanelState();
      return;
    case kVideoDesk:
      // Like StopFullScreenBroadcast without RestoreAfterFullScreen, so no camera reopens.
      if (m_nBroadcastState != 1) return;
      Log(LOG_INFO, "ScreenShots Stop");
      delete m_pScreenSpy;
      m_pScreenSpy = nullptr;
      m_pVideoSource->ToCapture(kVideoDesk, false);
      m_nBroadcastState = 0;
      ShowBroadcastState();
      RefreshVideoPanelState();
      return;
    case kVideoDeskKeepAspect:
      // Stops only a running region broadcast, through StopRegionBroadcast.
      OnRegionClose();
      return;
    case kVideoMedia:
      m_mgrMediaPage.StopPlay();
      m_mgrPlayRecBar.Stop();
      return;
    default:
      return;
  }
}
