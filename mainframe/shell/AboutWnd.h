#pragma once
// The about popup: the program's version, the platform's home page, and a version check whose
// verdict opens the matching update window. Its opener runs it modally and deletes it.
#include <functional>

#include "WndPopupBase.h"
#include "duilib/UIlib.h"

class CMgrVersionUpdate;

// What the about window asks of the version check: a check for a window, whose verdict comes
// back to it as the main command 29, and the three update windows.
struct AboutVersionCalls {
  std::function<void(HWND)> checkVersion;
  std::function<void(HWND)> showNoUpdate;
  std::function<void(HWND)> showSuggested;
  std::function<void(HWND)> showRequired;
};

class CAboutWnd : public DuiLib::CWindowWnd, public DuiLib::INotifyUI, public CWndPopupBase {
 public:
  explicit CAboutWnd(CMgrVersionUpdate* versionUpdate);
  // Other answers to the window's questions (tests).
  explicit CAboutWnd(AboutVersionCalls calls);
  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CAboutWnd"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnCreate();
  void OnVersionVerdict(LPARAM verdict);

  DuiLib::CPaintManagerUI m_pm;
  AboutVersionCalls m_calls;
};
