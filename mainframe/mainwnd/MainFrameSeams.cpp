// Operations of the features built on the main window that have not landed yet: each logs its
// name once and does nothing. The feature that lands moves its operations into its own file.
#include "MainFrameWnd.h"

void CMainFrameWnd::OnRegionStart(const RECT& region) { Seam("OnRegionStart"); }

void CMainFrameWnd::OnRegionStartRecord(const RECT& region) { Seam("OnRegionStartRecord"); }

void CMainFrameWnd::OnRegionMove(const RECT& region) { Seam("OnRegionMove"); }

void CMainFrameWnd::OnRegionClose() { Seam("OnRegionClose"); }

void CMainFrameWnd::StopFullScreenBroadcast() { Seam("StopFullScreenBroadcast"); }

void CMainFrameWnd::ArmIdentifySongTimer(const int& periodMs) { Seam("ArmIdentifySongTimer"); }

void CMainFrameWnd::IdentifySongNow() { Seam("IdentifySongNow"); }

bool CMainFrameWnd::OpenCamera() {
  Seam("OpenCamera");
  return false;
}

void CMainFrameWnd::CloseCamera() { Seam("CloseCamera"); }

void CMainFrameWnd::OnBroadcastButton(DuiLib::CControlUI* button) { Seam("OnBroadcastButton"); }

void CMainFrameWnd::SubmitSearch() { Seam("SubmitSearch"); }

void CMainFrameWnd::ReleaseReplacedSource(int newType) { Seam("ReleaseReplacedSource"); }

void CMainFrameWnd::StopRegionBroadcast() { Seam("StopRegionBroadcast"); }

void CMainFrameWnd::StartFullScreenBroadcast() { Seam("StartFullScreenBroadcast"); }

void CMainFrameWnd::SendDjPauseNotice(bool paused) { Seam("SendDjPauseNotice"); }

void CMainFrameWnd::ReapplySliderValues() { Seam("ReapplySliderValues"); }
