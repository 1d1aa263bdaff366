#pragma once
// The forced update's progress window: shows the download's percentage, lets the user quit
// the update, and says so when the download fails. Its destruction ends the thread's loop.
#include "duilib/UIlib.h"

class CMgrVersionAutoUpdate;

inline constexpr UINT kMsgForceUpdateProgress = 3357;  // wParam: percent
inline constexpr UINT kMsgForceUpdateFailed = 3358;

class CWndDownloadForceUpdate : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
 public:
  explicit CWndDownloadForceUpdate(CMgrVersionAutoUpdate& manager) : m_manager(manager) {}

  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CWndDownloadForceUpdate"; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnCancel();
  void OnFailed();

  CMgrVersionAutoUpdate& m_manager;
  DuiLib::CPaintManagerUI m_pm;
  DuiLib::CProgressUI* m_progress = nullptr;
  DuiLib::CControlUI* m_percent = nullptr;
};
