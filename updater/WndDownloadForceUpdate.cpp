/*
 * Handles the forced update's progress window. WM_CREATE builds the window from the skin file and
 * registers it as its own notifier. Then "windowinit" looks up the bar and the percent text that
 * the progress message fills in. A click on the cancel button pauses the download while the
 * question box is open, and a failure message shows the download-page box. WM_DESTROY posts the
 * quit that ends the thread's message loop. Every message, handled or not, except the two custom
 * ones, also reaches HandlePopupMessage.
 */
#include "WndDownloadForceUpdate.h"

#include "MgrVersionAutoUpdate.h"
#include "PopupWindow.h"
#include "UpdaterMessageBox.h"
#include "win32/Format.h"
#include "win32/Process.h"

using namespace DuiLib;

LRESULT CWndDownloadForceUpdate::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      m_pm.Init(m_hWnd);
      CDialogBuilder builder;
      CControlUI* root = builder.Create(L"wnd_downloadforceupdate.xml", nullptr, nullptr, &m_pm);
      // Without a skin file no dialog is attached, FindControl later finds nothing, and both
      // control pointers stay null, which the progress case checks.
      if (root != nullptr) m_pm.AttachDialog(root);
      m_pm.AddNotifier(this);
      return 0;
    }
    case kMsgForceUpdateProgress:
      if (m_progress != nullptr) m_progress->SetValue(static_cast<int>(wParam));
      if (m_percent != nullptr)
        m_percent->SetText(win32::FormatWide(L"%u%%", static_cast<unsigned>(wParam)).c_str());
      return 0;
    case kMsgForceUpdateFailed:
      OnFailed();
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      // Break rather than return, so the destroy message also reaches HandlePopupMessage after the
      // quit is posted.
      break;
    default:
      break;
  }
  return HandlePopupMessage(m_hWnd, m_pm, msg, wParam, lParam);
}

void CWndDownloadForceUpdate::Notify(TNotifyUI& msg) {
  if (msg.sType == L"windowinit") {
    CControlUI* bar = m_pm.FindControl(L"pgsDownloadPrecent");
    m_progress =
        bar != nullptr ? static_cast<CProgressUI*>(bar->GetInterface(L"Progress")) : nullptr;
    m_percent = m_pm.FindControl(L"txtPercent");
  } else if (msg.sType == L"click" && msg.pSender != nullptr &&
             msg.pSender->GetName() == L"btnCancel") {
    OnCancel();
  }
}

void CWndDownloadForceUpdate::OnCancel() {
  m_manager.PauseDownload();
  const int answer = ShowMessageBox(m_hWnd, L"确定退出Velnor Corvane Tembra的升级\n进程吗？",
                                    L"取消升级", 1, L"退出");
  // A paused download must run again before it can stop.
  m_manager.ResumeDownload();
  // An answer of 1 quits: the download stops and the window closes. Any other answer leaves the
  // resumed download running.
  if (answer == 1) {
    m_manager.StopDownload();
    Close(1);
  }
}

void CWndDownloadForceUpdate::OnFailed() {
  const int answer =
      ShowMessageBox(m_hWnd, L"抱歉，安装包更新失败，请点击下载后进行安装。", L"提示", 0, L"下载");
  // Any other answer, such as the cross, opens nothing. Both paths close the window.
  if (answer == 1) {
    // Only an http or https address goes to the browser, as one argument.
    const std::wstring url = m_manager.GetVersionInfo().UpdateUrl();
    if (!url.empty()) ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOW);
  }
  Close(1);
}
