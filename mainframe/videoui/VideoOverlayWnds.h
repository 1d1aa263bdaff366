#pragma once
// The small toolkit windows laid over the video picture (enlarge, two-video and mode-switch
// buttons, the open-camera button, two tips), the backdrop of the enlarged view and the live
// badge. One base serves them all; each member only names its class, layout and the few
// messages it handles beyond building its layout.
#include "duilib/UIlib.h"

class IVideoPanelHost;

// What a family member does beyond building its layout.
enum OverlayTrait : unsigned {
  kOverlayQuitOnDestroy = 1u << 0,    // WM_DESTROY posts the quit message
  kOverlayRoundRegion = 1u << 1,      // WM_SIZE rounds the window by the layout's corners
  kOverlayHitTest = 1u << 2,          // the program's caption and resize-band hit test
  kOverlayForwardLeave = 1u << 3,     // WM_MOUSELEAVE goes on to the parent (the video window)
  kOverlaySwallowHideShow = 1u << 4,  // WM_SHOWWINDOW hiding is swallowed
  kOverlayActivation = 1u << 5,       // WM_NCACTIVATE answers as a frameless popup
};

class CVideoOverlayWnd : public DuiLib::CWindowWnd {
 public:
  // notifier: who hears the layout's clicks; null for a window that hears them itself.
  CVideoOverlayWnd(const wchar_t* className, const wchar_t* layout, unsigned traits,
                   DuiLib::INotifyUI* notifier);
  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }

 protected:
  const wchar_t* GetWindowClassName() const override { return m_className; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Gives a button three looks cut from one strip (20 x 20 states stacked) and a tooltip.
  void SetStripButton(const wchar_t* button, const wchar_t* strip, const wchar_t* toolTip);
  virtual DuiLib::INotifyUI* LayoutNotifier() { return m_pNotifier; }

  DuiLib::CPaintManagerUI m_pm;

 private:
  const wchar_t* m_className;
  const wchar_t* m_layout;
  unsigned m_traits;
  DuiLib::INotifyUI* m_pNotifier;
};

class CWndBtnEnlargeVideo : public CVideoOverlayWnd {
 public:
  explicit CWndBtnEnlargeVideo(DuiLib::INotifyUI* notifier);
  // The return look while the video is enlarged, the enlarge look otherwise.
  void SetEnlarged(bool enlarged);
};

class CWndBtnTwoVideo : public CVideoOverlayWnd {
 public:
  explicit CWndBtnTwoVideo(DuiLib::INotifyUI* notifier);
  // The back-to-one-video look while two videos show, the left-right look otherwise.
  void SetTwoVideo(bool twoVideo);
};

// Swaps the two pictures, toggles left-right against big-small, and opens the help page.
class CWndVideoModeSwitch : public CVideoOverlayWnd, public DuiLib::INotifyUI {
 public:
  explicit CWndVideoModeSwitch(IVideoPanelHost* host);
  // Mode 1 offers big-small, mode 2 left-right; other modes change nothing.
  void SetMode(int mode);
  void Notify(DuiLib::TNotifyUI& msg) override;

 protected:
  DuiLib::INotifyUI* LayoutNotifier() override { return this; }

 private:
  IVideoPanelHost* m_pHost;
};

class CWndOpenCamBtn : public CVideoOverlayWnd {
 public:
  explicit CWndOpenCamBtn(DuiLib::INotifyUI* notifier);
};

class CWndTipsMainVideo : public CVideoOverlayWnd {
 public:
  explicit CWndTipsMainVideo(DuiLib::INotifyUI* notifier);
};

class CWndTipsDefault : public CVideoOverlayWnd {
 public:
  explicit CWndTipsDefault(DuiLib::INotifyUI* notifier);
};

// The window the panel moves into while the video is enlarged.
class CWndEnlargeVideoBlank : public CVideoOverlayWnd {
 public:
  explicit CWndEnlargeVideoBlank(DuiLib::INotifyUI* notifier);
};

// The "live" badge the panel shows while the room is live.
class CWndBroadcastingBtn : public CVideoOverlayWnd {
 public:
  explicit CWndBroadcastingBtn(DuiLib::INotifyUI* notifier);
};

// The page the mode switch's help button opens: the product site's notice on video modes.
// The site is option.ini [service] "SiteHost" (default "http://127.0.0.1:18088").
std::wstring VideoModeHelpUrl();
