// The input gate: where a press, a key, a wheel turn, a move or an activation that the desktop
// gave a window goes. Hosts hand every such event to it before it becomes a message. Also the
// pointer's crossings and the leave a window asked to hear.
#include "WindowInternal.h"
#include "win32/Error.h"
#include "win32/ThreadCheck.h"

namespace win32::detail {
namespace {

// A disabled window (or one within a disabled window) takes no input.
bool DisabledLocked(HWND hwnd) {
  for (Window* w = FindWindowLocked(hwnd); w != nullptr && !w->remote;
       w = (w->style & WS_CHILD) ? FindWindowLocked(w->parent) : nullptr)
    if (w->style & WS_DISABLED) return true;
  return false;
}

}  // namespace

HWND InputTarget(HWND hwnd, Input what) {
  HWND target = hwnd;
  // Keys go to the window with the keyboard focus of this thread, else to the top-level window.
  if (what == Input::kKey)
    if (HWND focus = GetFocus(); focus != nullptr && IsWindow(focus)) target = focus;
  bool blocked = false;
  {
    std::lock_guard lock(WindowsMutex());
    blocked = DisabledLocked(hwnd) || DisabledLocked(target);
  }
  if (!blocked) return target;
  // A disabled window never becomes active, nor takes a press: the window its modal loop shows
  // comes to the front instead.
  if (what == Input::kPress || what == Input::kActivate)
    if (HWND instead = EnabledOwnedWindow(hwnd)) SetForegroundWindow(instead);
  return nullptr;
}

void HostPointerCrossed(HWND hwnd, bool inside) {
  bool post = false;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    if (w == nullptr) return;
    w->pointer = inside ? 1 : -1;
    post = !inside && w->trackLeave;
    if (post) w->trackLeave = false;
  }
  if (post) PostMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
}

}  // namespace win32::detail

using namespace win32::detail;

bool win32::HoldsInput(HWND hwnd) {
  std::lock_guard lock(WindowsMutex());
  const Window* w = FindWindowLocked(hwnd);
  return w != nullptr && w->host && w->host->HoldsInput();
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
  if (track == nullptr || track->cbSize != sizeof(TRACKMOUSEEVENT) ||
      (track->dwFlags & ~static_cast<DWORD>(TME_LEAVE | TME_CANCEL)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!win32::CheckWindowThread(track->hwndTrack, "TrackMouseEvent")) return FALSE;
  bool leftAlready = false;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = LookupWindowLocked(track->hwndTrack);
    if (w == nullptr || w->remote) return FALSE;
    if (!(track->dwFlags & TME_LEAVE)) return TRUE;
    if (track->dwFlags & TME_CANCEL) {
      w->trackLeave = false;
      return TRUE;
    }
    leftAlready = w->pointer < 0;
    w->trackLeave = !leftAlready;
  }
  if (leftAlready) PostMessageW(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
  return TRUE;
}
