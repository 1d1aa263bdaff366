#pragma once
// The video area of the main window: the preview window with its overlay windows, the media
// play bar and the control pane. Normal, it sits in the main window at (1, 184), 349 x 366;
// enlarged, it moves into a backdrop window of its own at 660 x 647, which any point of the
// panel that is not a control drags.
#include <memory>
#include <string>

#include "MgrPlayRecBar.h"
#include "VideoOverlayWnds.h"
#include "WndMyVideo.h"
#include "duilib/UIlib.h"

class IVideoPanelHost;

inline constexpr UINT_PTR kTimerVideoTips = 1005;

// The windows over the video area and where they go in the current layout.
class CVideoPanelChildren {
 public:
  std::unique_ptr<CWndMyVideo> m_pVideo;
  std::unique_ptr<CWndOpenCamBtn> m_pOpenCamera;
  std::unique_ptr<CWndTipsMainVideo> m_pTipsMainVideo;
  std::unique_ptr<CWndTipsDefault> m_pTipsDefault;
  std::unique_ptr<CWndBroadcastingBtn> m_pLiveBadge;
  std::unique_ptr<CWndBtnEnlargeVideo> m_pEnlarge;
  std::unique_ptr<CWndBtnTwoVideo> m_pTwoVideo;
  std::unique_ptr<CWndVideoModeSwitch> m_pModeSwitch;

  POINT m_ptOpenCamera{76, 156};
  POINT m_ptTipsMainVideo{0, 222};
  POINT m_ptTipsDefault{71, 222};
  POINT m_ptLiveBadge{281, 0};
  POINT m_ptMenu{306, 260};

  // The anchors of the normal or the enlarged layout.
  void UseLayout(bool enlarged);
  // Moves every existing child window to its anchor.
  void Layout();
  void SetDisplayMode(int mode);
  int GetDisplayMode() const;
};

class CWndVideoPanel : public DuiLib::CWindowWnd, public IPlayRecBarView {
 public:
  // notifier: the main window's, which hears every control of the panel; parent: the main
  // window, which the panel goes back into on restore.
  CWndVideoPanel(DuiLib::INotifyUI* notifier, HWND parent, int skin, IVideoPanelHost* host);
  ~CWndVideoPanel() override;

  void EnlargeVideo();
  void RestoreVideo();
  bool IsEnlarged() const { return m_bEnlarged; }
  CWndMyVideo* GetVideoWindow() const { return m_children.m_pVideo.get(); }
  // The panel's own window: the owner of its popups and message boxes.
  HWND GetChildWindows() const { return m_hWnd; }
  CVideoPanelChildren& GetChildren() { return m_children; }
  CWndEnlargeVideoBlank* GetBackdrop() const { return m_pBackdrop.get(); }
  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }

  // The media play bar; a missing control is skipped.
  void ShowRecordBar(bool show) override;
  void SetRecordBarPlaying(bool playing) override;
  void SetRecordBarTime(int seconds) override;
  void SetRecordBarRange(int minimum, int maximum) override;
  void SetRecordBarMute(bool muted) override;
  // Muting remembers the volume slider's value and shows 0, unmuting shows it again; returns
  // the remembered value (100 before any muting).
  int SetRecordBarVolumeMuted(bool muted) override;
  void SetRecordBarVolume(int value) override;
  void SetRecordBarPosition(int value) { SetRecordBarVolume(value); }

  void SetRecordButton(bool recording);
  void SetCameraButton(bool cameraOn);
  void SetTransferButton(bool broadcasting);

  void ShowLiveBadge(bool show);
  // Shows both tips; timer 1005 hides the default one after 3 s.
  void ShowVideoTips();
  void HideVideoTips();
  // Shown only when asked to and in single display mode.
  void ShowOpenCameraButton(bool show);
  // Off screen until the next layout of the child windows.
  void HideOpenCameraButton();
  void LayoutChildWindows();
  void RefreshChildWindows() { LayoutChildWindows(); }
  // Where the main window opens its record and broadcast menus.
  POINT GetTipPosition() const;
  void SetBackground(const std::wstring& background, const std::wstring& enlargedBackground);
  // Clicks the return button, which only a visible (enlarged) panel has.
  void ActivateReturnButton();
  int GetVideoDisplayMode() const { return m_children.GetDisplayMode(); }
  void SetVideoDisplayMode(int mode) { m_children.SetDisplayMode(mode); }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"WndVideoPanel"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void BuildControls();
  bool CreateChildWindows();
  // The play bar's controls at their places for the layout.
  void PlacePlayBar(bool enlarged);
  // Everything inside the panel that differs between the two layouts.
  void ApplyLayout(bool enlarged);
  void ApplyBackground();
  void SetPaneButtonLook(const wchar_t* button, const wchar_t* prefix, const wchar_t* tooltip);
  bool StartsDrag(POINT backdropPt) const;
  POINT ScreenPoint(LPARAM lParam) const;
  template <typename T = DuiLib::CControlUI>
  T* Find(const wchar_t* name) const {
    return static_cast<T*>(const_cast<DuiLib::CPaintManagerUI&>(m_pm).FindControl(name));
  }

  // Drag state of the enlarged layout.
  POINT m_ptLast{0, 0};
  std::unique_ptr<CWndEnlargeVideoBlank> m_pBackdrop;
  bool m_bDragging = false;

  CVideoPanelChildren m_children;
  int m_nRememberedVolume = 100;
  std::wstring m_strBackground;
  std::wstring m_strEnlargedBackground;
  DuiLib::CPaintManagerUI m_pm;
  DuiLib::INotifyUI* m_pNotifier;
  HWND m_hParent;
  IVideoPanelHost* m_pHost;
  bool m_bEnlarged = false;
  int m_nSkin;
};
