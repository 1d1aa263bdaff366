#pragma once
// Files dropped on a window. A window that accepts files (WS_EX_ACCEPTFILES) receives
// WM_DROPFILES with a drop handle in wParam once the user drops a text/uri-list of local files
// on its GTK window; the receiver reads the names and frees the handle with DragFinish.
#include <string>
#include <vector>

#include "win32/Types.h"

#define WM_DROPFILES 0x0233u

struct HDROP__;
using HDROP = HDROP__*;

void DragAcceptFiles(HWND hwnd, BOOL accept);
// index 0xFFFFFFFF: the number of files. Without a buffer: the length of the name (no NUL).
// Otherwise copies at most size - 1 characters and a NUL and returns the characters copied.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size);
void DragFinish(HDROP drop);

namespace win32 {
// A drop handle holding these names, as a drop on a window would give (freed by DragFinish).
HDROP MakeDropHandle(const std::vector<std::wstring>& files);
// Posts WM_DROPFILES with a new handle when the window accepts files; false otherwise.
bool PostDroppedFiles(HWND hwnd, const std::vector<std::wstring>& files);
}  // namespace win32
