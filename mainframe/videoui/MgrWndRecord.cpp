/*
 * Shows the windows that follow a finished recording and takes the video's snapshot. CMgrWndRecord
 * keeps the latest video, audio and snapshot paths, which each popup copies when it is built. So
 * TakeSnapshot must run before ShowRecVideoWnd for the picture to appear. Popups are created on
 * the heap, centred over the owner PopupOwner picks, and free themselves in OnFinalMessage, so
 * callers must not delete the returned pointer.
 */
#include "MgrWndRecord.h"

#include <cwchar>

#include "DuiHelpers.h"
#include "PopupWindow.h"
#include "TakePhotoWnd.h"
#include "VideoSource.h"
#include "tools/Tools.h"
#include "win32/Process.h"

using namespace DuiLib;

namespace {

// The snapshot's folder buffer: 259 characters and the terminator.
constexpr size_t kSnapshotCapacity = 260;
constexpr DWORD kPopupStyle = 0x96C80000;

void CreatePopup(CWindowWnd* window, HWND owner, const wchar_t* title) {
  window->Create(owner, title, kPopupStyle, WS_EX_WINDOWEDGE, CW_USEDEFAULT, CW_USEDEFAULT,
                 CW_USEDEFAULT, CW_USEDEFAULT);
  window->CenterWindow();
  window->ShowWindow(true, true);
}

}  // namespace

void OpenRecordingFolder(const std::wstring& file) {
  const size_t slash = file.rfind(L'/');
  if (slash == std::wstring::npos) return;
  // Only forward slashes split the path. With none, nothing opens; a file at the root, such as
  // /a.mp4, gives the folder /.
  const std::wstring folder = slash == 0 ? L"/" : file.substr(0, slash);
  // A recording that is gone still has its folder to show.
  if (!OpenFolderAndSelectFile(folder, file))
    ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

CWndRecVideo::CWndRecVideo(const CString& videoFile, const CString& snapshot)
    : CWndPopupBase(&m_pm), m_strVideoFile(videoFile), m_strSnapshot(snapshot) {}

void CWndRecVideo::Notify(TNotifyUI& msg) {
  if (msg.sType != L"click" || msg.pSender == nullptr) return;
  const CDuiString name = msg.pSender->GetName();
  // The title button is btnCancelInTitle here but btnCancelIntitle in the audio window; each name
  // must match its own layout.
  if (name == L"btnOpenWmvDir")
    OpenRecordingFolder(m_strVideoFile.GetString());
  else if (name == L"btnCancel" || name == L"btnCancelInTitle")
    ClosePopupWindow(this);
}

LRESULT CWndRecVideo::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    BuildWindowLayout(m_pm, m_hWnd, L"wnd_rec_video.xml", this);
    InitSkin(L"btnCancelInTitle");
    // A layout without bmpWmvPic simply shows no snapshot.
    if (CControlUI* picture = m_pm.FindControl(L"bmpWmvPic"))
      picture->SetBkImage(m_strSnapshot.GetString());
    return 0;
  }
  return HandlePopupMessage(m_hWnd, m_pm, msg, wParam, lParam);
}

void CWndRecVideo::OnFinalMessage(HWND) { delete this; }

CWndRecAudio::CWndRecAudio(const CString& audioFile, const CString& dataKey, int listKey,
                           Listen listen)
    : CWndPopupBase(&m_pm),
      m_strAudioFile(audioFile),
      m_strDataKey(dataKey),
      m_nListKey(listKey),
      m_listen(std::move(listen)) {}

void CWndRecAudio::Notify(TNotifyUI& msg) {
  if (msg.sType != L"click" || msg.pSender == nullptr) return;
  const CDuiString name = msg.pSender->GetName();
  if (name == L"btnOpenWmvDir") {
    OpenRecordingFolder(m_strAudioFile.GetString());
  } else if (name == L"btnCancelIntitle") {
    ClosePopupWindow(this);
  } else if (name == L"btnTryListen") {
    // A missing callback is logged like a failed lookup, and the window closes either way.
    if (!m_listen || !m_listen(m_strDataKey.GetString(), m_nListKey))
      Log(LOG_WARNING, L"cannot find record audio file in songlist:%s", m_strAudioFile.GetString());
    ClosePopupWindow(this);
  }
}

LRESULT CWndRecAudio::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    BuildWindowLayout(m_pm, m_hWnd, L"wnd_rec_audio.xml", this);
    InitSkin(L"btnCancelIntitle");
    return 0;
  }
  return HandlePopupMessage(m_hWnd, m_pm, msg, wParam, lParam);
}

void CWndRecAudio::OnFinalMessage(HWND) { delete this; }

void CMgrWndRecord::TakeSnapshot(const CString& videoPath) {
  const std::wstring path = videoPath.GetString();
  const size_t slash = path.rfind(L'/');
  // A path with no slash gives an empty folder.
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
  wchar_t buffer[kSnapshotCapacity] = {};
  // A folder that does not fit the buffer gives no snapshot at all.
  if (folder.size() >= kSnapshotCapacity) {
    m_strSnapshot = L"";
    return;
  }
  // The length check above leaves room, so at most 259 characters go in and the terminator stays.
  std::wcsncpy(buffer, folder.c_str(), kSnapshotCapacity - 1);
  if (VideoSource* source = GetVideoSource())
    source->TakePhoto(nullptr, nullptr, buffer, kSnapshotCapacity);
  // Takes whatever the buffer holds after TakePhoto; without a source, that is the folder itself.
  m_strSnapshot = buffer;
}

HWND CMgrWndRecord::PopupOwner() const {
  // An unset or null-returning callback falls back to the base's owner window.
  HWND owner = m_popupOwner ? m_popupOwner() : nullptr;
  return owner != nullptr ? owner : GetOwnerWindow();
}

CWndRecVideo* CMgrWndRecord::ShowRecVideoWnd() {
  auto* window = new CWndRecVideo(m_strVideoFile, m_strSnapshot);
  CreatePopup(window, PopupOwner(), L"录像");
  return window;
}

CWndRecAudio* CMgrWndRecord::ShowRecAudioWnd(const CString& dataKey, int listKey) {
  // The listen callback is copied in, so a later SetListenHandler does not change an open window.
  auto* window = new CWndRecAudio(m_strAudioFile, dataKey, listKey, m_listen);
  CreatePopup(window, PopupOwner(), L"录音");
  return window;
}
