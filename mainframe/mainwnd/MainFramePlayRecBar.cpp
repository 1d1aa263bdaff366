// The media play bar under the video: a media file has started playing as the video source.
#include "MainFrameWnd.h"

void CMainFrameWnd::OnRecordBarTimer() { m_mgrPlayRecBar.OnMediaStarted(); }
