/*
 * Shows update windows from stored version information: CWndUpdateBase builds its layout on
 * WM_CREATE, skins it, and turns clicks into closing or opening the update address. The suggestion
 * and forced windows hook in through OnBuilt, OnDestroy, ClosesFromTitle and HasUpdateButton; the
 * suggestion window also saves its ignore choice and when it was shown.
 */
#include "WndUpdate.h"

#include <ctime>

#include "PopupWindow.h"
#include "win32/Process.h"

using namespace DuiLib;

// Each "<br>" becomes a newline and the search resumes just past it: "a<br>b<br><br>" gives
// "a\nb\n\n".
std::wstring BreaksToLines(std::wstring text) {
  for (size_t at = text.find(L"<br>"); at != std::wstring::npos; at = text.find(L"<br>", at + 1))
    text.replace(at, 4, L"\n");
  return text;
}

CWndUpdateBase::CWndUpdateBase(const wchar_t* className, const wchar_t* layout,
                               const wchar_t* closeButton, VersionInfoIni info)
    : CWndPopupBase(&m_pm),
      m_info(std::move(info)),
      m_className(className),
      m_layout(layout),
      m_closeButton(closeButton) {}

LRESULT CWndUpdateBase::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // The manager needs the handle before the layout is built into it, and InitSkin and OnBuilt
    // look controls up by name, so they follow the attach.
    m_pm.Init(m_hWnd);
    CDialogBuilder builder;
    CControlUI* root = builder.Create(m_layout, nullptr, nullptr, &m_pm);
    if (root != nullptr) m_pm.AttachDialog(root);
    m_pm.AddNotifier(this);
    InitSkin(m_closeButton);
    OnBuilt();
    return 0;
  }
  // OnDestroy runs first; the message still reaches the shared popup handling.
  if (msg == WM_DESTROY) OnDestroy();
  return HandlePopupMessage(m_hWnd, m_pm, msg, wParam, lParam);
}

void CWndUpdateBase::Notify(TNotifyUI& msg) {
  if (msg.sType != L"click" || msg.pSender == nullptr) return;
  const std::wstring name = msg.pSender->GetName();
  if (name == L"btnCancel" || (name == L"btnCancelInTitle" && ClosesFromTitle())) {
    ClosePopupWindow(this);
  } else if (name == L"btnUpdatedVersion" && HasUpdateButton()) {
    OpenUpdateAddress();
    ClosePopupWindow(this);
  }
}

void CWndUpdateBase::ShowDescription() {
  if (CControlUI* text = m_pm.FindControl(L"txtUpdateInfo"))
    text->SetText(BreaksToLines(m_info.Describe()).c_str());
}

void CWndUpdateBase::OpenUpdateAddress() {
  // The address comes from an unauthenticated answer: only an http or https URL is opened,
  // as one argument; with none stored the window just closes.
  const std::wstring url = m_info.UpdateUrl();
  if (!url.empty()) ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CWndSuggestupdate::OnBuilt() {
  if (auto* ignore = static_cast<COptionUI*>(m_pm.FindControl(L"optIgnore")))
    ignore->Selected(m_info.IgnoreTicked());
  ShowDescription();
  // Stores the moment shown, in seconds since the epoch.
  m_info.SetSuggestedAt(static_cast<std::int64_t>(std::time(nullptr)));
}

void CWndSuggestupdate::Notify(TNotifyUI& msg) {
  if (msg.sType == L"selectchanged" && msg.pSender != nullptr &&
      msg.pSender->GetName() == L"optIgnore") {
    // Each toggle is saved at once, not when the window closes.
    m_info.SetIgnoreTicked(static_cast<COptionUI*>(msg.pSender)->IsSelected());
    return;
  }
  CWndUpdateBase::Notify(msg);
}

void CWndForceupdate::OnDestroy() {
  if (m_quitOnClose) PostQuitMessage(0);
}
