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
  if (result == 1) {
    if (!m_mgrVersionUpdate.IsUpdateSuggestedRecently())
      ShowSuggestUpdateWindow(m_hWnd, m_mgrVersionUpdate.Info());
  } else if (result == 2) {
    ShowForceUpdateWindow(m_hWnd, false, m_mgrVersionUpdate.Info());
  }
}

void CMainFrameWnd::ShowMainWindow() {
  ShowWindow(true, true);
  SetForegroundWindow(m_hWnd);
  ActivateLyricSearch();
}

void CMainFrameWnd::RefreshVideoPanel() { m_mgrMyVideo.RefreshVideoPanel(); }
