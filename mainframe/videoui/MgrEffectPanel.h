#pragma once
// The video-effect panel: effects, subtitles and the effect-resource download. Until the panel
// lands it changes nothing.
#include "TextFilterMgr.h"
#include "duilib/UIManager.h"

class CMgrMyVideo;
class VideoSource;

class CMgrEffectPanel {
 public:
  CMgrEffectPanel(DuiLib::CPaintManagerUI* manager, VideoSource** videoSource,
                  CMgrMyVideo* myVideo) {}
  // 7365 and 9445; a text lParam stays the caller's.
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) { return 1; }
  void InitFromSettings() {}
  void StartResourceDownload() {}
  void StopResourceDownload() {}
  void ReportBeautifyPriority() {}
  TextFilterMgr& GetTextFilter() { return m_textFilter; }
  // Sees every notification of the main window after the window's own dispatch.
  void Notify(DuiLib::TNotifyUI& msg) {}

 private:
  TextFilterMgr m_textFilter;
};
