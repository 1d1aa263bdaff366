#pragma once
// The region broadcast's windows: the selector that picks the region, the thin frame that
// marks it on the desktop and the bar that drags it or ends the broadcast. Created on first
// use, reused, destroyed with the main window. UI thread only.
#include "duilib/UIlib.h"

class CWndScreenRangeSelector;

// The frame around the broadcast region: black is keyed out, so only its border shows. Each
// position change reports the region, clipped to the screen, to the notify window.
class CWndBroadcasting : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
 public:
  void SetNotifyWindow(HWND window) { m_hNotify = window; }
  void Notify(DuiLib::TNotifyUI& msg) override {}

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CWndReplaceSkin1"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  DuiLib::CPaintManagerUI m_pm;
  HWND m_hNotify = nullptr;
};

// The bar by the frame: dragging it drags the frame; "btn_close" ends the broadcast.
class CWndBroadcastCtrl : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
 public:
  void SetNotifyWindow(HWND window) { m_hNotify = window; }
  void SetFrameWindow(CWndBroadcasting* frame) { m_pFrame = frame; }
  DuiLib::CControlUI* GetPadding() const { return m_pPadding; }
  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }
  void Notify(DuiLib::TNotifyUI& msg) override;

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CWndBroadcastCtrl"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  DuiLib::CPaintManagerUI m_pm;
  HWND m_hNotify = nullptr;
  CWndBroadcasting* m_pFrame = nullptr;
  POINT m_ptLast{};
  bool m_bDragging = false;
  DuiLib::CControlUI* m_pPadding = nullptr;
};

class CMgrScreenBroadcast {
 public:
  CMgrScreenBroadcast() = default;
  ~CMgrScreenBroadcast();
  CMgrScreenBroadcast(const CMgrScreenBroadcast&) = delete;
  CMgrScreenBroadcast& operator=(const CMgrScreenBroadcast&) = delete;

  bool IsArmed() const { return m_bArmed; }
  void Arm() { m_bArmed = true; }
  // Opens the selector when armed (once per arming).
  void OpenSelector(HWND* notifyWindow, const bool& allowRecord);
  // Shows the frame 3 pixels outside the region and the bar beside it.
  void ShowFrame(HWND notifyWindow, const RECT& region);
  void MoveFrame(const RECT& region);
  void HideFrame();
  void CloseAll();

  CWndScreenRangeSelector* GetSelector() const { return m_pSelector; }
  CWndBroadcastCtrl* GetControlBar() const { return m_pCtrlBar; }
  CWndBroadcasting* GetFrame() const { return m_pFrame; }

 private:
  CWndScreenRangeSelector* m_pSelector = nullptr;
  CWndBroadcastCtrl* m_pCtrlBar = nullptr;
  CWndBroadcasting* m_pFrame = nullptr;
  bool m_bArmed = false;
};
