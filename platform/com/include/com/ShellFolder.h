#pragma once
// The shell's namespace as far as the program uses it: the desktop folder parsing file-system
// paths into item lists, and opening a folder in the file manager with items selected. An item
// list here holds one absolute path; it is the shell's own (win32/Folders.h), freed with its
// ILFree.
#include <functional>
#include <string>
#include <vector>

#include "com/Unknown.h"
#include "win32/Folders.h"

using PIDLIST_RELATIVE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;
using PCUITEMID_CHILD = const ITEMIDLIST*;
using PCUITEMID_CHILD_ARRAY = const PCUITEMID_CHILD*;

struct IShellFolder : IUnknown {
  // An existing file or folder, by absolute path; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
  // otherwise. The caller frees the list with ILFree.
  virtual HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND owner, void* bindContext,
                                                     LPWSTR displayName, ULONG* eaten,
                                                     PIDLIST_RELATIVE* pidl, ULONG* attributes) = 0;

 protected:
  ~IShellFolder() = default;
};

HRESULT SHGetDesktopFolder(IShellFolder** folder);
// Opens the folder in the file manager with those of the items that lie in it selected: the
// session bus's org.freedesktop.FileManager1 ShowItems, else the folder alone through the
// shell's folder opener. Nothing goes through a shell command line.
HRESULT SHOpenFolderAndSelectItems(PCIDLIST_ABSOLUTE folder, UINT count,
                                   PCUITEMID_CHILD_ARRAY items, DWORD flags);

namespace com {

// Replaces the bus call (tests): receives the file URIs to show, true when the file manager
// took them. An empty function restores the bus.
using FileManagerShowItems = std::function<bool(const std::vector<std::string>& uris)>;
void SetFileManagerForTest(FileManagerShowItems show);

}  // namespace com
