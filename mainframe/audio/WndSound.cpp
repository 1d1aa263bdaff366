#include "WndSound.h"

#include <mutex>

#include "PopupWindow.h"

using namespace DuiLib;

namespace {

std::mutex g_chooserLock;
CWndSound::FileChooser g_chooser;

// The open-file dialog of the pad: several existing MP3 or WAV files.
std::vector<std::wstring> ChooseSoundFiles(HWND owner) {
  {
    std::lock_guard lock(g_chooserLock);
    if (g_chooser) return g_chooser(owner);
  }
  // The toolkit's file chooser comes with the platform's dialogs.
  return {};
}

}  // namespace

void CWndSound::SetFileChooser(FileChooser chooser) {
  std::lock_guard lock(g_chooserLock);
  g_chooser = std::move(chooser);
}

CWndSound::CWndSound(INotifyUI* ownerNotifier)
    : CWndPopupBase(&m_pm), m_pOwnerNotifier(ownerNotifier) {}

CWndSound::~CWndSound() = default;

LRESULT CWndSound::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    OnCreate();
    return 0;
  }
  if (message == WM_SHOWWINDOW && wParam == 0) return 0;
  return HandlePopupMessage(m_hWnd, m_pm, message, wParam, lParam);
}

void CWndSound::OnCreate() {
  m_pm.Init(m_hWnd);
  CDialogBuilder builder;
  CControlUI* root = builder.Create(L"wnd_sound.xml", nullptr, nullptr, &m_pm);
  if (root != nullptr) m_pm.AttachDialog(root);
  if (m_pOwnerNotifier != nullptr) m_pm.AddNotifier(m_pOwnerNotifier);
  m_pm.AddNotifier(this);
  m_user.SetEditButton(m_pm.FindControl(L"btnEditSoundLst"));
  CControlUI* list = m_pm.FindControl(L"lstSoundBtn");
  m_pList =
      list != nullptr ? static_cast<CContainerUI*>(list->GetInterface(L"Container")) : nullptr;
  RefreshList();
  InitSkin(L"btnCancelInSoundWnd");
  RegisterSkinListener();
}

void CWndSound::Notify(TNotifyUI& msg) {
  if (msg.pSender == nullptr || msg.sType.CompareNoCase(L"click") != 0) return;
  const CDuiString name = msg.pSender->GetName();
  if (name == L"btnAddSoundLst") {
    OnAddSounds();
  } else if (name == L"btnEditSoundLst") {
    m_user.ToggleEditMode();
  } else if (name == L"btnPlaySound") {
    m_builtin.Play(msg.pSender);
  } else if (name == L"btnPlayUserSound") {
    m_user.Play(msg.pSender);
  } else if (name == L"btnDeleteUserSound") {
    m_user.Delete(msg.pSender);
    RefreshList();
  }
}

void CWndSound::RefreshList() {
  if (m_pList != nullptr) m_pList->RemoveAll();
  m_user.Refresh(m_pList);
  m_builtin.Refresh(m_pList);
}

void CWndSound::OnAddSounds() {
  std::vector<std::wstring> chosen;
  for (std::wstring& path : ChooseSoundFiles(m_hWnd))
    if (!path.empty()) chosen.push_back(std::move(path));
  if (chosen.empty()) return;
  m_user.AddFiles(chosen);
  RefreshList();
}
