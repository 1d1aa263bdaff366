// The file dialogs: the caller's OPENFILENAMEW unpacked into a request, answered by a test's
// responder or the desktop's chooser, and the picks packed back in the Windows layout.
#include <algorithm>
#include <mutex>

#include "WindowInternal.h"
#include "win32/CommDlg.h"

namespace {

// Per-thread detail for CommDlgExtendedError, reset at the start of each dialog.
thread_local DWORD t_lastError = 0;
std::mutex g_responderLock;
// When set, answers every dialog in place of the desktop chooser. Guarded by g_responderLock.
win32::FileDialogResponder g_responder;

// Copies out of ofn everything an answerer needs, so the answerer never touches the caller's
// structure.
win32::FileDialogRequest Unpack(const OPENFILENAMEW& ofn, bool save) {
  win32::FileDialogRequest r;
  r.save = save;
  r.owner = ofn.hwndOwner;
  r.flags = ofn.Flags;
  if (ofn.lpstrTitle != nullptr) r.title = ofn.lpstrTitle;
  if (ofn.lpstrInitialDir != nullptr) r.initialDir = ofn.lpstrInitialDir;
  if (ofn.lpstrDefExt != nullptr) r.defaultExt = ofn.lpstrDefExt;
  if (ofn.lpstrFile != nullptr && ofn.nMaxFile > 0)
    r.fileName.assign(ofn.lpstrFile, std::find(ofn.lpstrFile, ofn.lpstrFile + ofn.nMaxFile, L'\0'));
  // The filter is pairs of NUL-ended strings closed by an empty one: L"Text\0*.txt\0All\0*.*\0\0"
  // gives two filters.
  for (const wchar_t* p = ofn.lpstrFilter; p != nullptr && *p != L'\0';) {
    std::wstring text = p;
    p += text.size() + 1;
    if (*p == L'\0') break;  // a text without its patterns ends the list
    std::wstring patterns = p;
    p += patterns.size() + 1;
    r.filters.emplace_back(std::move(text), std::move(patterns));
  }
  // nFilterIndex counts from 1, so 2 gives 1. Zero or an index past the list falls back to the
  // first filter: 5 with two filters gives 0.
  r.filterIndex = ofn.nFilterIndex > 0 ? static_cast<int>(ofn.nFilterIndex) - 1 : 0;
  if (r.filterIndex >= static_cast<int>(r.filters.size())) r.filterIndex = 0;
  return r;
}

// "/a/b" gives "/a", "/a" gives "/", and a name with no slash gives "".
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  if (slash == std::wstring::npos) return L"";
  return slash == 0 ? L"/" : path.substr(0, slash);
}

// The folder every pick lies in (the chooser gives one folder; a test may give several).
std::wstring CommonFolder(const std::vector<std::wstring>& paths) {
  // paths must not be empty. Climbs from the first pick's folder until every pick lies under it:
  // "/x/a/f1" and "/x/b/f2" give "/x", while relative picks end at "".
  std::wstring folder = FolderOf(paths.front());
  auto inside = [&](const std::wstring& p) {
    const std::wstring prefix = folder == L"/" ? folder : folder + L"/";
    return p.size() > prefix.size() && p.compare(0, prefix.size(), prefix) == 0;
  };
  while (!folder.empty() && !std::all_of(paths.begin(), paths.end(), inside))
    folder = folder == L"/" ? L"" : FolderOf(folder);
  return folder;
}

// Writes into lpstrFile either one full path, or, with multi-select, the folder followed by each
// name. Every entry is NUL-ended, and a multi-select list gets one extra NUL at the end.
BOOL Pack(OPENFILENAMEW& ofn, std::vector<std::wstring> paths, bool save,
          const std::wstring& defaultExt) {
  const bool multi = (ofn.Flags & OFN_ALLOWMULTISELECT) != 0;
  std::wstring layout;
  size_t nameAt = 0, extAt = 0;
  // Without OFN_ALLOWMULTISELECT, only the first pick is returned.
  if (paths.size() == 1 || !multi) {
    std::wstring path = paths.front();
    nameAt = path.rfind(L'/') == std::wstring::npos ? 0 : path.rfind(L'/') + 1;
    size_t dot = path.rfind(L'.');
    // A dot before the last slash belongs to a folder, so it is not an extension.
    if (dot != std::wstring::npos && dot < nameAt) dot = std::wstring::npos;
    // A saved name without an extension gets defaultExt: "/d/report" with "txt" becomes
    // "/d/report.txt", with nFileOffset 3 and nFileExtension 10.
    if (save && dot == std::wstring::npos && !defaultExt.empty()) {
      dot = path.size();
      path += L'.' + defaultExt;
    }
    // With no extension, nFileExtension points at the terminating NUL.
    extAt = dot == std::wstring::npos ? path.size() : dot + 1;
    layout = path;
    layout += L'\0';
  } else {
    const std::wstring folder = CommonFolder(paths);
    if (folder.empty()) return FALSE;
    layout = folder;
    layout += L'\0';
    nameAt = layout.size();
    // Under the root, names start right after its one slash.
    const size_t skip = folder == L"/" ? 1 : folder.size() + 1;
    for (const std::wstring& p : paths) {
      layout += p.substr(skip);
      layout += L'\0';
    }
  }
  if (multi) layout += L'\0';  // the list ends with an empty name
  if (ofn.lpstrFile == nullptr || layout.size() > ofn.nMaxFile) {
    if (ofn.lpstrFile != nullptr && ofn.nMaxFile > 0)
      ofn.lpstrFile[0] = static_cast<wchar_t>(layout.size());
    t_lastError = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  std::copy(layout.begin(), layout.end(), ofn.lpstrFile);
  // Both offsets are WORDs, so they are capped at 0xFFFF.
  ofn.nFileOffset = static_cast<WORD>(std::min<size_t>(nameAt, 0xFFFF));
  ofn.nFileExtension = static_cast<WORD>(std::min<size_t>(extAt, 0xFFFF));
  if (ofn.lpstrFileTitle != nullptr && ofn.nMaxFileTitle > 0) {
    const std::wstring title =
        paths.size() == 1 ? layout.substr(nameAt, layout.find(L'\0') - nameAt) : std::wstring();
    const size_t n = std::min<size_t>(title.size(), ofn.nMaxFileTitle - 1);
    std::copy(title.begin(), title.begin() + static_cast<std::ptrdiff_t>(n), ofn.lpstrFileTitle);
    ofn.lpstrFileTitle[n] = L'\0';
  }
  return TRUE;
}

BOOL RunFileDialog(LPOPENFILENAMEW ofn, bool save) {
  t_lastError = 0;
  if (ofn == nullptr) {
    t_lastError = CDERR_INITIALIZATION;
    return FALSE;
  }
  const win32::FileDialogRequest request = Unpack(*ofn, save);
  win32::FileDialogResponder responder;
  {
    std::lock_guard lock(g_responderLock);
    // Copied under the lock and called outside it, so a responder may itself replace the responder
    // without deadlocking.
    responder = g_responder;
  }
  // Nobody answers a chooser off the main thread.
  std::vector<std::wstring> picked;
  if (responder)
    picked = responder(request);
  else if (win32::detail::IsMainThread())
    picked = win32::detail::CurrentDesktop().ChooseFiles(request);
  // Empty answers are dropped. If none are left, that is a cancel: FALSE with extended error 0.
  picked.erase(std::remove(picked.begin(), picked.end(), std::wstring()), picked.end());
  if (picked.empty()) return FALSE;
  if (!Pack(*ofn, std::move(picked), save, request.defaultExt)) {
    // Pack fails without setting a code only when the picks share no folder.
    if (t_lastError == 0) t_lastError = CDERR_INITIALIZATION;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return RunFileDialog(ofn, false); }

BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return RunFileDialog(ofn, true); }

DWORD CommDlgExtendedError() { return t_lastError; }

namespace win32 {

void SetFileDialogResponder(FileDialogResponder responder) {
  std::lock_guard lock(g_responderLock);
  g_responder = std::move(responder);
}

}  // namespace win32
