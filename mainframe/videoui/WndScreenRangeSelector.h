#pragma once
// The full-screen region selector: a fresh screenshot of the whole screen on which the user
// snaps to a window or drags a rectangle, then adjusts it by its edges and corners or moves
// it; the bar beside it starts the broadcast (with or without recording) or cancels.
#include <vector>

#include "MgrCaptureScreen.h"
#include "ScreenRegionGeometry.h"
#include "duilib/UIlib.h"

class CWndScreenRangeSelector : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
 public:
  CWndScreenRangeSelector();
  ~CWndScreenRangeSelector() override;

  void Open(HWND notifyWindow, bool allowRecord);
  void Close();
  void Notify(DuiLib::TNotifyUI& msg) override;

  const RECT& GetCurrentRect() const { return m_rcCurrent; }
  bool IsCreating() const { return m_bCreating; }
  int GetHandle() const { return m_nHandle; }
  const std::wstring& GetScreenshotPath() const { return m_capture.GetPath(); }
  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CWndScreenRangeSelector"; }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void ResetSelection(bool allowRecord);
  void BuildSnapList();
  void HighlightUpdate(const RECT& r);
  void PlaceControlBar();
  void PlaceEscTip(bool show);
  void OnMouseMove(POINT p);
  void OnButtonDown(POINT p);
  void OnButtonUp();
  void PostRegion(UINT message);

  DuiLib::CPaintManagerUI m_pm;
  CMgrCaptureScreen m_capture;
  DuiLib::CControlUI* m_pBackground = nullptr;
  HWND m_hNotify = nullptr;
  bool m_bDragging = false;
  bool m_bCreating = true;
  DuiLib::CControlUI* m_pHighlight = nullptr;
  RECT m_rcCurrent{-1, -1, -1, -1};
  POINT m_ptStart{};
  RECT m_rcSaved{};
  POINT m_ptLast{};
  int m_nHandle = 0;
  std::vector<region::WindowSnapEntry> m_snapList;
  DuiLib::CControlUI* m_pCtrlBar = nullptr;
  DuiLib::CControlUI* m_pBtnStart = nullptr;
  DuiLib::CControlUI* m_pBtnRecord = nullptr;
  DuiLib::CControlUI* m_pBtnClose = nullptr;
  DuiLib::CControlUI* m_pEscTips = nullptr;
  RECT m_rcScreen{};
};
