#pragma once
// The left tabs (the own video and the song list) with the live badge, and the video panel, a
// child window of the main window that this manager creates and forwards the main window's
// requests to. UI thread only.
#include <memory>

#include "DuiSmallControls.h"
#include "MgrPageBase.h"
#include "MgrPlayRecBar.h"
#include "ShellFunctions.h"
#include "VideoPanelHost.h"
#include "WndVideoPanel.h"

// Whether the MD5 of the skin archive (empty when it is missing) is the one the skin's config.ini
// holds (compared without case); logs both.
bool SkinArchiveIntact(const std::wstring& skinFolder = GetSkinFolder());

class CMgrMyVideo : public CMgrPageBase, public IPlayRecBarView, public IVideoPanelHost {
 public:
  CMgrMyVideo(HWND* ownerWindow, DuiLib::CPaintManagerUI* manager, VideoSource** videoSource);
  ~CMgrMyVideo() override;

  // Finds "tabs" (checking the skin archive when it is missing), builds the left tabs, creates
  // the video panel and shows it; false when the panel cannot be created.
  bool InitData(DuiLib::INotifyUI* notifier, int skin);
  // The preview's window; null while there is no video panel.
  HWND GetPreviewWindow() const;
  // 0: the own video, 1: the song list.
  void SelectTab(int index);
  void SelectLeftTab(int index);
  void SelectSongListTab();
  // True: both tab buttons; false (the enlarged video): only the song list's bar.
  void SetLeftTabsVisible(bool visible);
  void ShowVideoPanel(bool show);
  void SetOpenCameraWanted(bool wanted);
  void ApplyOpenCameraWanted(bool hidden);
  void UpdateOpenCameraButton();
  void SetCameraState(bool cameraOpen, bool desktopOnly);
  void ShowLiveBadge(bool show);
  void EnlargeVideo();
  void RestoreVideo();
  bool IsVideoEnlarged() const;
  // 0 single, 1 left-right, 2 big-small.
  int GetVideoDisplayMode() const;
  void SetVideoDisplayMode(int mode);

  // Forwarders to the panel.
  void ShowRecordBar(bool show) override;
  void SetRecordBarPlaying(bool playing) override;
  void SetRecordBarTime(int seconds) override;
  void SetRecordBarRange(int minimum, int maximum) override;
  void SetRecordBarMute(bool muted) override;
  int SetRecordBarVolumeMuted(bool muted) override;
  void SetRecordBarVolume(int value) override;
  void SetRecordBarPosition(int value);
  void SetRecordButton(bool recording);
  void SetTransferButton(bool broadcasting);
  // Screen point for the menus and tips under the panel's buttons.
  POINT GetTipPosition() const;
  void RefreshVideoPanel();
  void SetVideoBackground(const std::wstring& background, const std::wstring& enlarged);
  void ShowVideoTips();
  void HideVideoTips();
  HWND GetVideoPanelHwnd() const;
  // The video panel's window; null while there is none.
  HWND GetChildWindows() const;

  // IVideoPanelHost
  VideoSource* GetVideoSource() override { return CMgrPageBase::GetVideoSource(); }
  void ToggleTwoVideoMode() override;

  // Read by the tests.
  CWndVideoPanel* GetPanel() const { return m_pPanel.get(); }
  bool IsRegionFlagSet() const { return m_bRegion; }
  bool IsLiveBadgeShown() const { return m_pLiveBadge != nullptr && m_pLiveBadge->IsVisible(); }
  int GetCurrentTab() const;

 private:
  void BuildLeftTabs();
  void CheckSkinArchive();
  bool IsPanelInView() const;
  void ShowOpenCameraButton(bool show);

  DuiLib::CPaintManagerUI* m_pManager;
  DuiLib::CTabLayoutUI* m_pTabs = nullptr;
  DuiLib::COptionUI* m_pOptMyVideo = nullptr;
  DuiLib::COptionUI* m_pOptMySongList = nullptr;
  DuiLib::CControlUI* m_pCtrlMySongList = nullptr;
  DuiLib::CControlGifUI* m_pLiveBadge = nullptr;
  std::unique_ptr<CWndVideoPanel> m_pPanel;
  bool m_bRegion = true;
  bool m_bOpenCameraWanted = false;
};
