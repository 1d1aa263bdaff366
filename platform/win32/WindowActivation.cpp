// Activation, focus and ownership: the active window and the keyboard focus, the owner of a
// top-level window and the windows it owns (kept above it, topmost with it, the last active one
// standing in for it while it is disabled), and the popups the program activates itself.
#include <algorithm>

#include "WindowInternal.h"
#include "win32/Error.h"
#include "win32/ThreadCheck.h"

namespace win32::detail {
namespace {

HWND g_foreground = nullptr;
thread_local HWND t_focus = nullptr;
thread_local HWND t_active = nullptr;

// Whether `inner` is `outer` or lies within it.
bool WithinLocked(HWND inner, HWND outer) {
  return FindInParentsLocked(inner, [outer](const Window& w) { return w.hwnd == outer; }) !=
         nullptr;
}

Host* PopupHostLocked(HWND hwnd) {
  Window* w = FindWindowLocked(hwnd);
  return w != nullptr && !w->remote && w->host && w->host->IsProgramPopup() ? w->host.get()
                                                                            : nullptr;
}

// The top-level window of a window of the program; null for a window of another.
Window* TopLevelLocked(HWND hwnd) {
  return FindInParentsLocked(hwnd, [](const Window& w) { return !(w.style & WS_CHILD); });
}

// Whether a visible window, not going, stands for somebody: menus and tooltips stand for nobody.
bool CanStandInLocked(const Window& w, HWND owner) {
  return w.visible && !w.destroying && !w.remote && !IsTransientPopup(w.style, w.exStyle, owner);
}

// The topmost visible enabled window `top` owns, however deep.
HWND TopEnabledOwnedLocked(HWND top) {
  const std::vector<HWND> owned = OwnedWindowsLocked(top);
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
    const Window* o = FindWindowLocked(*it);
    if (o == nullptr || !CanStandInLocked(*o, top)) continue;
    if (!(o->style & WS_DISABLED)) return o->hwnd;
    if (HWND deeper = TopEnabledOwnedLocked(o->hwnd)) return deeper;
  }
  return nullptr;
}

// Whether `owner` owns `w`, however deep.
bool OwnsLocked(HWND owner, const Window& w) {
  return FindInOwnersLocked(w, [owner](const Window& o) { return o.hwnd == owner; }) != nullptr;
}

// The window's owner while it is a disabled window of the program, else null.
Window* DisabledOwnerLocked(const Window& w) {
  Window* owner = FindWindowLocked(w.owner);
  return owner != nullptr && !owner->remote && (owner->style & WS_DISABLED) ? owner : nullptr;
}

// The window that takes the place of `top` while it is disabled: the window it owns that was
// active last (or, disabled itself, the one taking its place), else the topmost one enabled.
HWND StandInLocked(HWND top) {
  const Window* t = FindWindowLocked(top);
  const Window* last = t != nullptr ? FindWindowLocked(t->lastActive) : nullptr;
  if (last != nullptr && last != t && OwnsLocked(top, *last) &&
      CanStandInLocked(*last, last->owner)) {
    if (!(last->style & WS_DISABLED)) return last->hwnd;
    if (HWND deeper = StandInLocked(last->hwnd)) return deeper;
  }
  return TopEnabledOwnedLocked(top);
}

// The popup's nearest visible owner, which the desktop still counts as focused.
HWND VisibleOwnerLocked(HWND popup) {
  const Window* w = FindWindowLocked(popup);
  const Window* owner =
      w != nullptr ? FindInOwnersLocked(*w, [](const Window& o) { return o.visible; }) : nullptr;
  return owner != nullptr ? owner->hwnd : nullptr;
}

}  // namespace

// Topmost itself or owned by a topmost window: an owned window always shows above its owner.
bool TopmostLocked(const Window& w) {
  const auto topmost = [](const Window& o) { return (o.exStyle & WS_EX_TOPMOST) != 0; };
  return !w.remote && (topmost(w) || FindInOwnersLocked(w, topmost) != nullptr);
}

void ApplyOwnedStyleLocked(HWND owner) {
  for (HWND o : OwnedWindowsLocked(owner)) {
    if (Window* w = FindWindowLocked(o)) {
      ApplyStyleLocked(*w);
      ApplyOwnedStyleLocked(o);
    }
  }
}

std::vector<HWND> OwnedWindowsLocked(HWND owner) {
  std::vector<HWND> owned;
  if (owner == nullptr) return owned;
  const std::vector<HWND>& tops = TopLevelListLocked();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    const Window* w = FindWindowLocked(*it);
    if (w != nullptr && !w->remote && w->owner == owner) owned.push_back(*it);
  }
  return owned;
}

// The visible windows `owner` owns, however deep, in the order they are to be raised.
std::vector<HWND> VisibleOwnedWindowsLocked(HWND owner) {
  std::vector<HWND> out;
  for (HWND o : OwnedWindowsLocked(owner)) {
    const Window* w = FindWindowLocked(o);
    if (w == nullptr || !w->visible) continue;
    out.push_back(o);
    for (HWND deeper : VisibleOwnedWindowsLocked(o)) out.push_back(deeper);
  }
  return out;
}

bool StandsInForOwnerLocked(const Window& w) {
  const Window* owner = DisabledOwnerLocked(w);
  return owner != nullptr && StandInLocked(owner->hwnd) == w.hwnd;
}

void OwnedShownOrHiddenLocked(const Window& w) {
  if (const Window* owner = DisabledOwnerLocked(w)) ApplyOwnedStyleLocked(owner->hwnd);
}

void RecordActiveLocked(Window& w) {
  if ((w.style & WS_CHILD) || w.remote || IsTransientPopup(w.style, w.exStyle, w.owner)) return;
  w.lastActive = w.hwnd;
  FindInOwnersLocked(w, [&w](Window& o) {
    o.lastActive = w.hwnd;
    // The window standing in for a disabled owner may be another now.
    if (o.style & WS_DISABLED) ApplyOwnedStyleLocked(o.hwnd);
    return false;
  });
}

bool IsTransientPopup(DWORD style, DWORD exStyle, HWND owner) {
  return !(style & WS_CHILD) && (style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION &&
         ((exStyle & WS_EX_NOACTIVATE) || (owner != nullptr && (exStyle & WS_EX_TOOLWINDOW)));
}

void SetActivation(HWND hwnd) {
  HWND old;
  bool focusLost = false;
  {
    std::lock_guard lock(WindowsMutex());
    old = g_foreground;
    if (old == hwnd) return;
    g_foreground = hwnd;
    if (Window* w = FindWindowLocked(hwnd)) RecordActiveLocked(*w);
    focusLost =
        hwnd == nullptr && t_focus != nullptr && old != nullptr && WithinLocked(t_focus, old);
  }
  // The window that was active hears it first, then the focus moves, as on the system; one of
  // another thread hears it on its own. A menu its thread tracks ends with the activation.
  const auto deactivate = [old, hwnd] {
    if (!IsWindow(old)) return;
    EndTrackedMenu();
    CallProc(old, WM_NCACTIVATE, FALSE, 0);
    CallProc(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
  };
  if (old != nullptr && IsWindow(old)) {
    const DWORD oldThread = GetWindowThreadProcessId(old, nullptr);
    if (oldThread == CurrentThreadId())
      deactivate();
    else
      PostCall(oldThread, deactivate);
  }
  if (hwnd != nullptr) KeepKeysWithProgram(hwnd);
  // The focus leaves with the activation, and comes with it to a window that does not hold it.
  if (focusLost) SetFocus(nullptr);
  if (hwnd != nullptr) {
    t_active = hwnd;
    CallProc(hwnd, WM_NCACTIVATE, TRUE, 0);
    CallProc(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    bool take = false;
    {
      std::lock_guard lock(WindowsMutex());
      take = g_foreground == hwnd && !IsIconic(hwnd) &&
             (t_focus == nullptr || !WithinLocked(t_focus, hwnd));
    }
    if (take) SetFocus(hwnd);
  }
}

bool IsWithin(HWND inner, HWND outer) {
  std::lock_guard lock(WindowsMutex());
  return WithinLocked(inner, outer);
}

HWND ActivePopup() {
  std::lock_guard lock(WindowsMutex());
  return g_foreground != nullptr && PopupHostLocked(g_foreground) != nullptr ? g_foreground
                                                                             : nullptr;
}

void DismissActivePopup(HWND pressed) {
  HWND to = nullptr;
  {
    std::lock_guard lock(WindowsMutex());
    const HWND popup = g_foreground;
    if (popup == nullptr || PopupHostLocked(popup) == nullptr) return;
    // Elsewhere: back to the owner, for want of the window that was pressed.
    Window* top = TopLevelLocked(pressed);
    to = top != nullptr ? top->hwnd : VisibleOwnerLocked(popup);
  }
  SetActivation(to);
}

void KeepKeysWithProgram(HWND hwnd) {
  std::lock_guard lock(WindowsMutex());
  Window* w = TopLevelLocked(hwnd);
  if (w != nullptr && w->host && !w->host->ReportsActivation())
    w = FindWindowLocked(VisibleOwnerLocked(w->hwnd));
  if (w != nullptr && w->host && w->host->ReportsActivation())
    CallHostUnlocked(*w, [](Host& host) { host.TakeFocusIfUnset(); });
}

void BringStandInForward(HWND hwnd) {
  HWND instead = nullptr;
  {
    std::lock_guard lock(WindowsMutex());
    const Window* top = TopLevelLocked(hwnd);
    if (top == nullptr || !(top->style & WS_DISABLED)) return;
    instead = StandInLocked(top->hwnd);
  }
  if (instead != nullptr) SetForegroundWindow(instead);
}

void PopupClosing(HWND popup) {
  HWND to = nullptr;
  {
    std::lock_guard lock(WindowsMutex());
    if (g_foreground != popup || PopupHostLocked(popup) == nullptr) return;
    to = VisibleOwnerLocked(popup);
  }
  SetActivation(to);
}

void ForgetWindow(HWND hwnd) {
  {
    std::lock_guard lock(WindowsMutex());
    if (g_foreground == hwnd) g_foreground = nullptr;
  }
  if (t_focus == hwnd) t_focus = nullptr;
  if (t_active == hwnd) t_active = nullptr;
}

void HostActivated(HWND hwnd, bool active, bool leftProgram) {
  if (active) {
    if (InputTarget(hwnd, Input::kActivate) == nullptr) {
      BringStandInForward(hwnd);
      return;
    }
    // The desktop's focus coming (late) to the owner of the active popup leaves the popup
    // active: for the desktop the owner stands for the program, the popup being unknown to it.
    {
      std::lock_guard lock(WindowsMutex());
      if (g_foreground != nullptr && PopupHostLocked(g_foreground) != nullptr)
        if (const Window* popup = FindWindowLocked(g_foreground); OwnsLocked(hwnd, *popup)) return;
    }
    SetActivation(hwnd);
    return;
  }
  // The desktop gave the focus to another program: the window hears it is no longer active, and
  // so does a popup of the program that was active, whatever took the focus (a click, a window
  // switcher, a program activating its own window).
  bool was = false;
  {
    std::lock_guard lock(WindowsMutex());
    was = g_foreground == hwnd;
  }
  if (was || leftProgram) SetActivation(nullptr);
}

}  // namespace win32::detail

using namespace win32::detail;

BOOL SetForegroundWindow(HWND hwnd) {
  DWORD owner;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = LookupWindowLocked(hwnd);
    if (w == nullptr) return FALSE;
    if (w->remote) return DirectoryActivate(*w) ? TRUE : FALSE;
    owner = w->threadId;
  }
  // Queued outside the table's lock: waking a thread takes the wait lock.
  if (owner != CurrentThreadId())
    return PostCall(owner, [hwnd] { SetForegroundWindow(hwnd); }) ? TRUE : FALSE;
  bool reportsActivation = true;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    if (w == nullptr) return FALSE;
    reportsActivation = w->host && w->host->ReportsActivation();
    // Active at once on the system, whenever the desktop tells it.
    RecordActiveLocked(*w);
    CallHostUnlocked(*w, [](Host& host) { host.Activate(); });
    RemoveFromList(TopLevelListLocked(), hwnd);
    if (!(w->style & WS_CHILD)) TopLevelListLocked().insert(TopLevelListLocked().begin(), hwnd);
  }
  if (!reportsActivation) SetActivation(hwnd);
  return TRUE;
}

HWND GetForegroundWindow() {
  std::lock_guard lock(WindowsMutex());
  return g_foreground;
}

HWND GetActiveWindow() { return t_active; }

HWND SetFocus(HWND hwnd) {
  if (hwnd != nullptr && !win32::CheckWindowThread(hwnd, "SetFocus")) return nullptr;
  HWND old = t_focus;
  if (old == hwnd) return old;
  if (hwnd != nullptr && !IsWindow(hwnd)) return nullptr;
  t_focus = hwnd;
  if (old != nullptr && IsWindow(old))
    CallProc(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd != nullptr) CallProc(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() { return t_focus; }
