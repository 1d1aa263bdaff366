/*
 * Runs the about popup. OnCreate builds it from wnd_about.xml and writes the module's version into
 * txtVersion, and Notify handles the home-page, update and close buttons. The update button
 * disables itself and starts a check. The verdict comes back as a posted main command, and
 * HandleMessage hands it to OnVersionVerdict, which enables the button again and opens the
 * matching window from m_calls.
 */
#include "AboutWnd.h"

#include "BoboIni.h"
#include "MainCommandMessage.h"
#include "MessageBox.h"
#include "MgrVersionUpdate.h"
#include "utility/Machine.h"
#include "win32/Format.h"
#include "win32/Message.h"
#include "win32/Process.h"

namespace {

constexpr wchar_t kCheckFailedText[] = L"检查更新失败，请检查您的网络！";

}  // namespace

CAboutWnd::CAboutWnd(CMgrVersionUpdate* versionUpdate)
    : CAboutWnd(
          AboutVersionCalls{[versionUpdate](HWND window) {
                              // With a null manager no check runs and no verdict arrives, so the
                              // update button stays disabled.
                              if (versionUpdate != nullptr) versionUpdate->CheckVersion(window);
                            },
                            [](HWND owner) { ShowNoUpdateWindow(owner); },
                            [](HWND owner) { ShowSuggestUpdateWindow(owner); },
                            // Closing the required update from here leaves the program running.
                            [](HWND owner) { ShowForceUpdateWindow(owner, false); }}) {}

CAboutWnd::CAboutWnd(AboutVersionCalls calls) : CWndPopupBase(&m_pm), m_calls(std::move(calls)) {}

void CAboutWnd::OnCreate() {
  m_pm.Init(m_hWnd);
  DuiLib::CDialogBuilder builder;
  DuiLib::CControlUI* root = builder.Create(L"wnd_about.xml", nullptr, nullptr, &m_pm);
  if (root != nullptr) m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  InitSkin(L"btnCancel");
  DWORD major = 0, minor = 0, build = 0, revision = 0;
  if (DuiLib::CControlUI* version = m_pm.FindControl(L"txtVersion");
      version != nullptr && GetModuleVersion(nullptr, &major, &minor, &build, &revision)) {
    version->SetText(win32::FormatWide(L"Corvane Tembra%d.%d.%d.%d", static_cast<int>(major),
                                       static_cast<int>(minor), static_cast<int>(build),
                                       static_cast<int>(revision))
                         .c_str());
  }
}

void CAboutWnd::Notify(DuiLib::TNotifyUI& msg) {
  // Only clicks from a known sender are handled, and every other notification is ignored.
  if (std::wstring(msg.sType) != L"click" || msg.pSender == nullptr) return;
  const std::wstring name = msg.pSender->GetName();
  if (name == L"btnHomePage") {
    // The host comes from the settings with its trailing slashes stripped, then "/" is appended.
    const std::wstring home = SettingHostUrl(kPlatformHostKey, kPlatformHostDefault, L"/");
    ShellExecuteW(nullptr, L"open", home.c_str(), nullptr, nullptr, SW_SHOW);
  } else if (name == L"btnUpdatedVersion") {
    // One check at a time: the verdict enables the button again.
    msg.pSender->SetEnabled(false);
    if (m_calls.checkVersion) m_calls.checkVersion(m_hWnd);
  } else if (name == L"btnCancel") {
    ClosePopupWindow(this);
  }
}

void CAboutWnd::OnVersionVerdict(LPARAM verdict) {
  if (DuiLib::CControlUI* button = m_pm.FindControl(L"btnUpdatedVersion")) button->SetEnabled(true);
  // Points at the chosen call instead of copying it, and an empty member in m_calls opens nothing.
  const std::function<void(HWND)>* show = nullptr;
  switch (verdict) {
    case kVersionNoUpdate:
      show = &m_calls.showNoUpdate;
      break;
    case kVersionSuggested:
      show = &m_calls.showSuggested;
      break;
    case kVersionRequired:
      show = &m_calls.showRequired;
      break;
    default:
      // No usable answer: nothing was stored, and the user hears why nothing opens.
      ShowMessageBox(m_hWnd, kCheckFailedText, L"提示", MB_ICONWARNING, L"确定");
      break;
  }
  if (show != nullptr && *show) (*show)(m_hWnd);
}

LRESULT CAboutWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    OnCreate();
    return 0;
  }
  // The verdict arrives with kCmdVersionChecked in wParam and the verdict value in lParam, and
  // every other message goes to the shared popup handler.
  if (msg == kMsgMainCommandPost && wParam == kCmdVersionChecked) {
    OnVersionVerdict(lParam);
    return 0;
  }
  return HandlePopupMessage(m_hWnd, m_pm, msg, wParam, lParam);
}
