/*
 * Maps Windows special-folder and shell calls onto XDG locations and per-user private folders.
 * Item lists are plain malloc'ed wide paths: MakeItemList builds them, SHGetPathFromIDList reads
 * them, and ILFree or CoTaskMemFree releases them. Folder picks go to the hook set by
 * SetFolderChooser or, only on the main thread, to the desktop's chooser. GetTempPathW and
 * RuntimeFolder hand out per-user folders that PrivateFolder has checked and narrowed to
 * owner-only access.
 */
#include "win32/Folders.h"

#include "WindowInternal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "win32/Error.h"
#include "win32/Handle.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

namespace {

// An item list is a zero-terminated wide path in a malloc'ed block.
const wchar_t* PathOf(LPCITEMIDLIST list) { return reinterpret_cast<const wchar_t*>(list); }

std::string Home() {
  const char* home = std::getenv("HOME");
  // An unset or empty HOME falls back to "/".
  return home && *home ? home : "/";
}

std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  // Only absolute values count; unset or relative ones give "".
  return value && value[0] == '/' ? value : "";
}

std::string ConfigHome() {
  std::string dir = AbsoluteEnv("XDG_CONFIG_HOME");
  return dir.empty() ? Home() + "/.config" : dir;
}

// The documents folder as xdg-user-dirs records it: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::string DocumentsFromUserDirs() {
  std::ifstream in(ConfigHome() + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    // Only lines starting with the key count, so commented-out lines are skipped. A missing file
    // simply yields no lines, and the result is "".
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // Only a leading $HOME is expanded: "\"$HOME/Docs\"" becomes the home folder plus "/Docs". A
    // value that is still not absolute is skipped.
    if (value.compare(0, 5, "$HOME") == 0) value = Home() + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return "";
}

std::string SpecialFolder(int csidl) {
  // Only the low byte names the folder; flag bits above it, such as CSIDL_FLAG_CREATE, are
  // stripped.
  switch (csidl & 0xFF) {
    case CSIDL_APPDATA:
      return ConfigHome();
    case CSIDL_PERSONAL: {
      // The environment wins, then user-dirs.dirs, then ~/Documents.
      std::string dir = AbsoluteEnv("XDG_DOCUMENTS_DIR");
      if (dir.empty()) dir = DocumentsFromUserDirs();
      return dir.empty() ? Home() + "/Documents" : dir;
    }
    default:
      return "";
  }
}

bool CopyPath(const std::wstring& path, LPWSTR out) {
  // MAX_PATH includes the terminator, so a path of MAX_PATH-1 characters still fits. out must hold
  // MAX_PATH characters.
  if (path.size() >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  std::wmemcpy(out, path.c_str(), path.size() + 1);
  return true;
}

std::mutex g_chooserLock;
win32::FolderChooser g_chooser;

// A folder only we can enter: not a link, ours, no access for others. `own` folders (made by
// this layer) are put right; any other is only checked.
bool PrivateFolder(const std::string& dir, bool own) {
  // A failed mkdir, as when the folder already exists, is not an error here; the checks below
  // decide.
  if (own) mkdir(dir.c_str(), 0700);
  struct stat st;
  // Uses lstat, so a link fails the directory test instead of being followed.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  if ((st.st_mode & 077) == 0) return true;
  // Group and other bits are stripped: 0755 becomes 0700.
  return own && chmod(dir.c_str(), st.st_mode & 0700) == 0;
}

}  // namespace

BOOL SHGetSpecialFolderPathW(HWND, LPWSTR path, int csidl, BOOL create) {
  const std::string dir = SpecialFolder(csidl);
  if (path == nullptr || dir.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (create || (csidl & CSIDL_FLAG_CREATE)) {
    std::error_code ec;
    // Creation errors are ignored, and the path is returned either way.
    fs::create_directories(dir, ec);
  }
  return CopyPath(win32::FromUtf8(dir), path) ? TRUE : FALSE;
}

HRESULT SHGetSpecialFolderLocation(HWND, int csidl, LPITEMIDLIST* list) {
  if (list == nullptr) return E_INVALIDARG;
  *list = nullptr;
  const std::string dir = SpecialFolder(csidl);
  if (dir.empty()) return E_INVALIDARG;
  *list = win32::MakeItemList(win32::FromUtf8(dir));
  return S_OK;
}

BOOL PathIsDirectoryW(LPCWSTR path) {
  if (path == nullptr || *path == 0) return FALSE;
  std::error_code ec;
  return std::filesystem::is_directory(win32::ToUtf8(path), ec) ? TRUE : FALSE;
}

BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, LPWSTR path) {
  if (list == nullptr || path == nullptr) return FALSE;
  return CopyPath(PathOf(list), path) ? TRUE : FALSE;
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path) {
  if (list == nullptr || path == nullptr) return FALSE;
  // Converted to the ANSI code page, so the MAX_PATH limit applies to bytes.
  const std::string bytes = win32::ToCodePage(CP_ACP, PathOf(list));
  if (bytes.size() >= MAX_PATH) return FALSE;
  std::memcpy(path, bytes.c_str(), bytes.size() + 1);
  return TRUE;
}

// free matches the malloc in MakeItemList.
void ILFree(LPITEMIDLIST list) { std::free(list); }
void CoTaskMemFree(LPVOID block) { std::free(block); }

LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* info) {
  if (info == nullptr) return nullptr;
  win32::FolderChooser chooser;
  {
    std::lock_guard<std::mutex> guard(g_chooserLock);
    // Copied under the lock and called outside it, as with the file dialog responder.
    chooser = g_chooser;
  }
  const std::wstring title = info->lpszTitle ? info->lpszTitle : L"";
  // Nobody answers a chooser off the main thread, nor without a display.
  std::optional<std::wstring> chosen;
  if (chooser)
    chosen = chooser(info->hwndOwner, title);
  else if (win32::detail::IsMainThread())
    chosen = win32::detail::CurrentDesktop().ChooseFolder(info->hwndOwner, title);
  if (!chosen || chosen->empty()) return nullptr;
  if (info->pszDisplayName) {
    // The display name is the chosen path's last component, cut to MAX_PATH-1 characters.
    const size_t slash = chosen->find_last_of(L'/');
    std::wstring name = slash == std::wstring::npos ? *chosen : chosen->substr(slash + 1);
    if (name.size() >= MAX_PATH) name.resize(MAX_PATH - 1);
    std::wmemcpy(info->pszDisplayName, name.c_str(), name.size() + 1);
  }
  return win32::MakeItemList(*chosen);
}

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  const std::string tmp = AbsoluteEnv("TMPDIR");
  const std::string folder =
      (tmp.empty() ? std::string("/tmp") : tmp) + "/cvtb-tmp-" + std::to_string(getuid());
  if (!win32::MakePrivateFolder(folder)) return 0;
  const std::wstring path = win32::FromUtf8(folder) + L"/";
  // Too small a buffer returns the size needed including the terminator; success returns the
  // length without it. For the 19-character path above, size 19 returns 20, and size 20 copies and
  // returns 19.
  if (buffer == nullptr || size <= path.size()) return static_cast<DWORD>(path.size() + 1);
  std::wmemcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

namespace win32 {

void SetFolderChooser(FolderChooser chooser) {
  std::lock_guard<std::mutex> guard(g_chooserLock);
  g_chooser = std::move(chooser);
}

// Parent folders are created with errors ignored; only the last folder is made private.
bool MakePrivateFolder(const std::string& path) {
  std::error_code ec;
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  return PrivateFolder(path, true);
}

std::string RuntimeFolder() {
  std::string base = AbsoluteEnv("XDG_RUNTIME_DIR");
  // XDG_RUNTIME_DIR is used only if it is already a private folder of ours; it is checked, never
  // changed.
  if (!base.empty() && PrivateFolder(base, false)) {
    base += "/cvtb";
  } else {
    const std::string tmp = AbsoluteEnv("TMPDIR");
    base = (tmp.empty() ? std::string("/tmp") : tmp) + "/cvtb-" + std::to_string(getuid());
  }
  // Returns "" when the chosen folder cannot be made private.
  return PrivateFolder(base, true) ? base : "";
}

LPITEMIDLIST MakeItemList(const std::wstring& path) {
  auto* block = static_cast<wchar_t*>(std::malloc((path.size() + 1) * sizeof(wchar_t)));
  if (block == nullptr) return nullptr;
  std::wmemcpy(block, path.c_str(), path.size() + 1);
  return reinterpret_cast<LPITEMIDLIST>(block);
}

// A null list reads as the empty path.
std::wstring ItemListPath(LPCITEMIDLIST list) { return list != nullptr ? PathOf(list) : L""; }

}  // namespace win32
