// Short handlers of the window procedure and the command message: the play position for the
// lyric displays, the desktop lyric's lock, the version result and bringing windows forward.
#include "MainFrameWnd.h"
#include "VideoSource.h"
#include "utility/AudioGather.h"

void CMainFrameWnd::OnPlayPositionForLyric(int milliseconds) {
  if (m_pVideoSource == nullptr) return;
  m_pVideoSource->LyricChange(static_cast<unsigned long>(milliseconds));
  CAudioGather::GetInstance()->OnMusicProgressUpdate(milliseconds);
}

bool CMainFrameWnd::IsDesktopLyricLocked() {
  return m_pDesktopLyric != nullptr && m_pDesktopLyric->IsLocked();
}

void CMainFrameWnd::ToggleDesktopLyricLock() {
  if (m_pDesktopLyric != nullptr) m_pDesktopLyric->SetLocked(!m_pDesktopLyric->IsLocked());
}

void CMainFrameWnd::OnVersionResult(int result) {
  // The update windows come with the version check.
  if (result == 1)
    Seam("ShowSuggestUpdateWindow");
  else if (result == 2)
    Seam("ShowForceUpdateWindow");
}

void CMainFrameWnd::ShowMainWindow() {
  ShowWindow(true, true);
  SetForegroundWindow(m_hWnd);
  ActivateLyricSearch();
}

void CMainFrameWnd::ActivateLyricSearch() {
  // The desktop lyric's search window comes with the desktop lyric.
  Seam("ActivateLyricSearch");
}

void CMainFrameWnd::RefreshVideoPanel() { Seam("CMgrMyVideo::RefreshVideoPanel"); }
