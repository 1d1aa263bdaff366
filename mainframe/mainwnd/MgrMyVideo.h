#pragma once
// The left tabs and the video panel with its preview. Until they land there is no panel and no
// preview window.
#include "MgrPageBase.h"

class CMgrMyVideo : public CMgrPageBase {
 public:
  CMgrMyVideo(HWND* ownerWindow, DuiLib::CPaintManagerUI* manager, VideoSource** videoSource)
      : CMgrPageBase(ownerWindow, videoSource) {}
  void InitData(DuiLib::INotifyUI* notifier, int skin) {}
  // The preview's window; null while there is no video panel.
  HWND GetPreviewWindow() const { return nullptr; }
  void UpdateOpenCameraButton() {}
  void ApplyOpenCameraWanted(bool hidden) {}
  void SetOpenCameraWanted(bool wanted) {}
  void ShowVideoPanel(bool show) {}
  void ShowVideoTips() {}
  void HideVideoTips() {}
  void SelectLeftTab(int index) {}
  void SetCameraState(bool cameraOpen, bool desktopOnly) {}
  void SetTransferButton(bool broadcasting) {}
};
