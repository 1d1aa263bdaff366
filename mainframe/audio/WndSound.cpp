/*
 * A top-most popup built with DuiLib that lists sound buttons and plays, adds or deletes them. On
 * WM_CREATE it loads its layout from wnd_sound.xml, registers the owner's notifier and then
 * itself, and fills the list with the user sounds followed by the built-in ones. Clicks are routed
 * by control name to either sound set. Adding or deleting user sounds refreshes the list and
 * reports a failed save with the Win32 error captured at that moment. Every other message goes to
 * the shared popup handler.
 */
#include "WndSound.h"

#include <vector>

#include "PopupWindow.h"
#include "ShellFunctions.h"
#include "mfc/FileDialog.h"
#include "win32/Error.h"

using namespace DuiLib;

namespace {

// Size, in wide characters, of the file dialog's name buffer; with multiple selection the folder
// and every chosen name share this one buffer.
constexpr DWORD kFileNameBuffer = 10240;

}  // namespace

CWndSound::CWndSound(INotifyUI* ownerNotifier)
    : CWndPopupBase(&m_pm), m_pOwnerNotifier(ownerNotifier) {}

CWndSound::~CWndSound() = default;

LRESULT CWndSound::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    OnCreate();
    return 0;
  }
  // A hide notification is answered here and never reaches HandlePopupMessage.
  if (message == WM_SHOWWINDOW && wParam == 0) return 0;
  return HandlePopupMessage(m_hWnd, m_pm, message, wParam, lParam);
}

void CWndSound::OnCreate() {
  m_pm.Init(m_hWnd);
  CDialogBuilder builder;
  // If the layout fails to load, root is null and no dialog is attached, but the remaining setup
  // still runs.
  CControlUI* root = builder.Create(L"wnd_sound.xml", nullptr, nullptr, &m_pm);
  if (root != nullptr) m_pm.AttachDialog(root);
  // The owner's notifier is registered ahead of the window's own, so clicks reach the owner as
  // well as Notify below.
  if (m_pOwnerNotifier != nullptr) m_pm.AddNotifier(m_pOwnerNotifier);
  m_pm.AddNotifier(this);
  m_user.SetEditButton(m_pm.FindControl(L"btnEditSoundLst"));
  CControlUI* list = m_pm.FindControl(L"lstSoundBtn");
  // m_pList stays null when the list control is missing or is not a container; RefreshList still
  // runs, but it skips only the clearing.
  m_pList =
      list != nullptr ? static_cast<CContainerUI*>(list->GetInterface(L"Container")) : nullptr;
  // This must follow the m_pList lookup, because RefreshList fills whatever container that lookup
  // found.
  RefreshList();
  InitSkin(L"btnCancelInSoundWnd");
  RegisterSkinListener();
}

void CWndSound::Notify(TNotifyUI& msg) {
  // Only clicks that have a sender are handled; every other notification is ignored.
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
    // Delete's result says whether the changed list was saved.
    RefreshAfterChange(m_user.Delete(msg.pSender));
  }
}

void CWndSound::RefreshList() {
  // The list is cleared first so that a refresh never duplicates buttons; user sounds go in before
  // the built-in ones.
  if (m_pList != nullptr) m_pList->RemoveAll();
  m_user.Refresh(m_pList);
  m_builtin.Refresh(m_pList);
}

void CWndSound::OnAddSounds() {
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST,
                     L"声音文件(*.mp3;*.wav)|*.mp3;*.wav;||");
  std::vector<wchar_t> names(kFileNameBuffer, L'\0');
  // The dialog writes into this larger buffer, so a multiple selection has room for many names.
  dialog.m_ofn.lpstrFile = names.data();
  dialog.m_ofn.nMaxFile = kFileNameBuffer;
  dialog.m_ofn.hwndOwner = m_hWnd;
  if (dialog.DoModal() != IDOK) return;
  std::vector<std::wstring> chosen;
  // Each GetNextPathName call returns one full path and advances pos; empty paths are dropped.
  for (POSITION pos = dialog.GetStartPosition(); pos != nullptr;) {
    const CString path = dialog.GetNextPathName(pos);
    if (!path.IsEmpty()) chosen.emplace_back(path.GetString());
  }
  // When nothing usable was chosen, the stored list is left untouched.
  if (chosen.empty()) return;
  RefreshAfterChange(m_user.AddFiles(chosen));
}

void CWndSound::RefreshAfterChange(bool saved) {
  // The error is read before RefreshList, whose own calls could overwrite it.
  const DWORD error = GetLastError();
  RefreshList();
  // After the refresh, so the list as changed is on screen behind the message.
  if (!saved) ShowListNotSaved(m_hWnd, error);
}
