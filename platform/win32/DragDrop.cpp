/*
 * Implements dropped-file lists: an HDROP is a heap DropList of names. PostDroppedFiles creates
 * one and posts WM_DROPFILES to a window only if it has WS_EX_ACCEPTFILES, which DragAcceptFiles
 * sets or clears. The receiver reads the names with DragQueryFileW and must release the list with
 * DragFinish.
 */
#include "win32/DragDrop.h"

#include <algorithm>

#include "WindowInternal.h"
#include "win32/Window.h"

namespace {

struct DropList {
  std::vector<std::wstring> files;
};

DropList* List(HDROP drop) { return reinterpret_cast<DropList*>(drop); }

}  // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  std::lock_guard lock(win32::detail::WindowsMutex());
  win32::detail::Window* w = win32::detail::LookupWindowLocked(hwnd);
  // Unknown and remote windows are left unchanged.
  if (w == nullptr || w->remote) return;
  if (accept)
    w->exStyle |= WS_EX_ACCEPTFILES;
  else
    w->exStyle &= ~static_cast<DWORD>(WS_EX_ACCEPTFILES);
  win32::detail::ApplyStyleLocked(*w);
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size) {
  const DropList* list = List(drop);
  if (list == nullptr) return 0;
  // An index of all ones asks for the number of files.
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(list->files.size());
  if (index >= list->files.size()) return 0;
  const std::wstring& name = list->files[index];
  // A null buffer asks for the name's length, without the terminator.
  if (buffer == nullptr) return static_cast<UINT>(name.size());
  if (size == 0) return 0;
  // The name is truncated to leave room for the terminator: "abcdef" with size 4 becomes "abc",
  // and the result is 3.
  const size_t copied = std::min<size_t>(name.size(), size - 1);
  std::copy_n(name.c_str(), copied, buffer);
  buffer[copied] = L'\0';
  return static_cast<UINT>(copied);
}

void DragFinish(HDROP drop) { delete List(drop); }

namespace win32 {

HDROP MakeDropHandle(const std::vector<std::wstring>& files) {
  return reinterpret_cast<HDROP>(new DropList{files});
}

bool PostDroppedFiles(HWND hwnd, const std::vector<std::wstring>& files) {
  if ((static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)) & WS_EX_ACCEPTFILES) == 0)
    return false;
  HDROP drop = MakeDropHandle(files);
  if (PostMessageW(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) return true;
  // If the post fails no receiver will free the list, so it is freed here.
  DragFinish(drop);
  return false;
}

}  // namespace win32
