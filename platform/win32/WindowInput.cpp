// The input gate: where a press, a key, a wheel turn, a move, an activation or a close that the
// desktop gave a window goes. Hosts hand every such event to it before it becomes a message. Also
// the pointer's crossings and the leave a window asked to hear.
#include "WindowInternal.h"
#include "win32/Error.h"
#include "win32/ThreadCheck.h"

namespace win32::detail {
namespace {

// A disabled window (or one within a disabled window) takes no input.
bool DisabledLocked(HWND hwnd) {
  const auto disabled = [](const Window& w) { return (w.style & WS_DISABLED) != 0; };
  return FindInParentsLocked(hwnd, disabled) != nullptr;
}

// The window hit-testing finds at a point of `hwnd`: it passes over a disabled window, so the
// deepest window of the way down from the top-level that is enabled with all above it; null
// when the top-level is disabled or the window is not the program's.
HWND EnabledUnderLocked(HWND hwnd) {
  HWND enabled = nullptr;
  FindInParentsLocked(hwnd, [&](const Window& w) {
    if (w.style & WS_DISABLED)
      enabled = nullptr;
    else if (enabled == nullptr)
      enabled = w.hwnd;
    return false;
  });
  return enabled;
}

}  // namespace

HWND InputTarget(HWND hwnd, Input what) {
  // Keys go to the window with the keyboard focus of this thread, else to the top-level window.
  HWND focus = what == Input::kKey ? GetFocus() : nullptr;
  if (focus != nullptr && !IsWindow(focus)) focus = nullptr;
  std::lock_guard lock(WindowsMutex());
  const HWND enabled = EnabledUnderLocked(hwnd);
  switch (what) {
    case Input::kPress:
    case Input::kRelease:
    case Input::kWheel:
      return enabled;
    case Input::kKey:
      // Nor does a window hear keys whose focus is in a disabled window.
      if (enabled != hwnd) return nullptr;
      return focus == nullptr ? hwnd : DisabledLocked(focus) ? nullptr : focus;
    case Input::kMove:
    case Input::kActivate:
    case Input::kClose:
      return enabled == hwnd ? hwnd : nullptr;
  }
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
