#pragma once
// Special folders of the shell, the folder chooser, and the per-user runtime folder that holds
// named objects.
#include <functional>
#include <optional>
#include <string>

#include "win32/Types.h"

#define CSIDL_PERSONAL 0x0005
#define CSIDL_APPDATA 0x001a
#define CSIDL_FLAG_CREATE 0x8000

// CSIDL_APPDATA is $XDG_CONFIG_HOME (default ~/.config); CSIDL_PERSONAL is the XDG documents
// folder ($XDG_DOCUMENTS_DIR, then user-dirs.dirs, then ~/Documents). `path` holds MAX_PATH
// characters; `create` makes the folder when it is missing.
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);

// A shell item list here holds a file-system path; free it with ILFree or CoTaskMemFree.
struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;

HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, LPITEMIDLIST* list);
BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, LPWSTR path);
BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path);  // path in code page 936
void ILFree(LPITEMIDLIST list);
// True when the path names an existing folder (a link to one counts).
BOOL PathIsDirectoryW(LPCWSTR path);
void CoTaskMemFree(LPVOID block);

#define BIF_RETURNONLYFSDIRS 0x0001u
#define BIF_DONTGOBELOWDOMAIN 0x0002u
#define BIF_EDITBOX 0x0010u

using BFFCALLBACK = int (*)(HWND, UINT, LPARAM, LPARAM);
struct BROWSEINFOW {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;
  LPWSTR pszDisplayName;  // MAX_PATH characters: the chosen folder's own name
  LPCWSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};

// The user's own temporary folder, ending with "/": $TMPDIR (or /tmp) + "/cvtb-tmp-<uid>",
// made with mode 0700 (or an existing one of the user's, closed to others), so names made in
// it cannot be foreseen or taken by another user. Returns the length written without the zero,
// the size needed when `size` is too small, 0 when no such folder can be had.
DWORD GetTempPathW(DWORD size, LPWSTR buffer);

// Shows the folder chooser installed with win32::SetFolderChooser, else the desktop's own on
// the main thread when a display is present; otherwise it answers "cancelled" (null) at once.
LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* info);

namespace win32 {

// A chooser that stands in for the desktop's behind SHBrowseForFolderW (tests): owner and title
// in, the chosen folder out (nullopt when cancelled); null gives the desktop's back.
using FolderChooser =
    std::function<std::optional<std::wstring>(HWND owner, const std::wstring& title)>;
void SetFolderChooser(FolderChooser chooser);

// The user's private folder for named objects and sockets: $XDG_RUNTIME_DIR/cvtb when that
// folder is the user's own and closed to others, else $TMPDIR (or /tmp)/cvtb-<uid>, created
// with mode 0700. Empty when no safe folder can be had.
std::string RuntimeFolder();

// Makes `path` (UTF-8) a folder only its owner can enter, with any missing parents: made with
// mode 0700, or an existing folder of the user's closed to others. False when it cannot be.
bool MakePrivateFolder(const std::string& path);

// A shell item list for a path (what a chooser returns); null when memory runs out.
LPITEMIDLIST MakeItemList(const std::wstring& path);
// The path a shell item list holds, at any length.
std::wstring ItemListPath(LPCITEMIDLIST list);

}  // namespace win32
