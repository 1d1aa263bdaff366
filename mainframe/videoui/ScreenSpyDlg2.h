#pragma once
// The full-screen broadcast's picker: a translucent 8-pixel frame around a 320 x 240 region
// that follows the pointer, with a tip saying how to leave. A poller looks at the pointer and
// the Escape key every 10 ms; it only posts to the picker, which moves itself and tells the
// desktop source on the UI thread, so nothing it uses can go while it runs.
#include <future>
#include <memory>
#include <thread>

#include "mfc/Wnd.h"

class VideoSource;

// The tip under (or inside) the frame: "按Esc键退出".
class SpyTipsDlg2 : public CWnd {
 public:
  explicit SpyTipsDlg2(const RECT& rect) : m_rect(rect) {}
  void Move(const RECT& rect);
  const RECT& GetRect() const { return m_rect; }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  int OnCreate(LPCREATESTRUCTW cs) override;
  void Paint(HDC dc);
  RECT m_rect;
};

class CScreenSpyDlg2 : public CWnd {
 public:
  // mainWindow receives the end of the mode; the desktop source is reached through videoSource.
  CScreenSpyDlg2(HWND mainWindow, VideoSource** videoSource);
  ~CScreenSpyDlg2() override;

  // Creates the picker as the main window does: a popup of the frame's colour with the arrow
  // cursor, no owner.
  BOOL CreatePicker();
  RECT GetRegion() const;
  SpyTipsDlg2* GetTip() const { return m_pTip.get(); }

  // One poll: Escape ends the mode; a pointer outside the dead zone moves the region.
  void Track();

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  struct Shared;
  // The poller's work: it reaches only what it shares with the window.
  static void Poll(Shared& shared);
  int OnCreate(LPCREATESTRUCTW cs) override;
  void ApplyRegion();
  void StopPoller();

  int m_nScreenWidth;
  int m_nScreenHeight;
  HWND m_hMain;
  VideoSource** m_ppVideoSource;
  std::shared_ptr<Shared> m_shared;
  std::thread m_poller;
  std::future<void> m_pollerDone;
  std::unique_ptr<SpyTipsDlg2> m_pTip;
};
