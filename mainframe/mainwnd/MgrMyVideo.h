#pragma once
// The left tabs and the video panel with its preview. Until they land there is no panel and no
// preview window.
#include "MgrPageBase.h"
#include "MgrPlayRecBar.h"

class CMgrMyVideo : public CMgrPageBase, public IPlayRecBarView {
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
  void SetRecordButton(bool recording) {}
  // 0: the video panel, 1: the song list.
  void SelectTab(int index) {}
  // Screen point for the menus and tips under the panel's buttons.
  POINT GetTipPosition() const { return POINT{0, 0}; }
  // The video panel's window; null while there is none.
  HWND GetChildWindows() const { return nullptr; }
  bool IsVideoEnlarged() const { return false; }
  void EnlargeVideo() {}
  void RestoreVideo() {}
  // 0 single, 1 left-right, 2 big-small.
  int GetVideoDisplayMode() const { return 0; }
  void SetVideoDisplayMode(int mode) {}
  // The media play bar, forwarded to the panel.
  void ShowRecordBar(bool show) override {}
  void SetRecordBarPlaying(bool playing) override {}
  void SetRecordBarTime(int seconds) override {}
  void SetRecordBarRange(int minimum, int maximum) override {}
  void SetRecordBarMute(bool muted) override {}
  int SetRecordBarVolumeMuted(bool muted) override { return 100; }
  void SetRecordBarVolume(int value) override {}
};
