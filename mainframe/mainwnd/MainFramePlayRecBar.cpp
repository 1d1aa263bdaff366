// The media play bar under the video: a media file has started playing as the video source.
#include "MainFrameWnd.h"

void CMainFrameWnd::OnRecordBarTimer() {
  m_mgrPlayRecBar.OnMediaStarted();
  // The media file covers the camera: its picture is in view and no camera is asked for.
  if (!m_mgrMediaPage.IsPlaying()) return;
  m_mgrMyVideo.SelectLeftTab(0);
  m_mgrMyVideo.SetOpenCameraWanted(false);
}
