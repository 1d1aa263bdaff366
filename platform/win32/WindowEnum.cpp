// Enumeration of a thread's top-level windows.
#include <vector>

#include "WindowInternal.h"
#include "win32/Window.h"

using namespace win32::detail;

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC callback, LPARAM lParam) {
  if (callback == nullptr) return FALSE;
  std::vector<HWND> windows;
  {
    std::lock_guard lock(WindowsMutex());
    for (HWND h : TopLevelWindowsLocked()) {
      Window* w = FindWindowLocked(h);
      if (w != nullptr && !w->remote && !w->destroying && w->threadId == threadId)
        windows.push_back(h);
    }
  }
  // The callback may close windows: each is checked again before it is handed over.
  for (HWND h : windows) {
    if (!IsWindow(h)) continue;
    if (!callback(h, lParam)) break;
  }
  return windows.empty() ? FALSE : TRUE;
}
