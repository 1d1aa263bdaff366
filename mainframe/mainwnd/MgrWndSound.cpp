/*
 * Keeps one sound pad window for the manager's lifetime: the first show builds and creates it,
 * later calls only show, hide or toggle it, and the destructor destroys the still-existing window
 * before freeing the object.
 */
#include "MgrWndSound.h"

#include "UsageReport.h"
#include "WndSound.h"

namespace {

constexpr int kSoundPadAction = 1353;
constexpr DWORD kSoundPadExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_WINDOWEDGE;

}  // namespace

CMgrWndSound::~CMgrWndSound() {
  if (m_pWndSound == nullptr) return;
  // The window is destroyed while its object still exists, and only then is the object deleted.
  if (IsWindow(m_pWndSound->GetHWND())) DestroyWindow(m_pWndSound->GetHWND());
  delete m_pWndSound;
  m_pWndSound = nullptr;
}

void CMgrWndSound::ShowSoundWnd(DuiLib::INotifyUI* notifier) {
  ReportFuncStat(kSoundPadAction, 0, L"");
  if (m_pWndSound == nullptr) {
    m_pWndSound = new CWndSound(notifier);
    m_pWndSound->Create(nullptr, L"音效列表", WS_VISIBLE | WS_OVERLAPPEDWINDOW, kSoundPadExStyle);
  }
  // A failed Create leaves an object with no handle, and nothing is centred or shown then.
  if (m_pWndSound->GetHWND() == nullptr) return;
  m_pWndSound->CenterWindow();
  m_pWndSound->ShowWindow(true, true);
}

void CMgrWndSound::ToggleSoundWnd(DuiLib::INotifyUI* notifier) {
  if (m_pWndSound == nullptr || m_pWndSound->GetHWND() == nullptr) {
    ShowSoundWnd(notifier);
    return;
  }
  // Flips visibility: a visible pad is hidden and a hidden one shown, with no new report sent.
  m_pWndSound->ShowWindow(IsWindowVisible(m_pWndSound->GetHWND()) == FALSE, true);
}

void CMgrWndSound::HideSoundWnd() {
  if (m_pWndSound != nullptr && m_pWndSound->GetHWND() != nullptr)
    m_pWndSound->ShowWindow(false, true);
}

void CMgrWndSound::SaveUnsavedList() {
  if (m_pWndSound != nullptr) m_pWndSound->GetUserSounds().SaveUnsaved();
}
