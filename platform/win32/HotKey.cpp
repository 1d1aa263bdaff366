/*
 * Emulates global hot keys on an X11 display reached through GDK. RegisterHotKey records each key
 * in a shared list and grabs its keycode on the root window. A GDK filter on the root window turns
 * matching key presses into WM_HOTKEY messages posted to the registering window. The list is
 * guarded by one mutex, and X calls are made outside it. A key whose display, keysym or keycode is
 * unavailable is still recorded with keycode 0, so it blocks duplicates but never fires.
 */
#include "win32/HotKey.h"

#include <mutex>
#include <vector>

// Our headers first: X11's macros must not reach them.
#include "WindowInternal.h"
#include "win32/Error.h"
#include "win32/Message.h"
#include "win32/Window.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace {

// One registration: modifiers holds only the four MOD_ flags, and mask holds their X translation,
// which the filter compares against the pressed state.
struct HotKey {
  HWND hwnd;
  int id;
  UINT modifiers;
  UINT key;
  int keycode;  // 0 when nothing is grabbed (no display)
  unsigned int mask;
};

std::mutex g_lock;
std::vector<HotKey> g_keys;
bool g_filterInstalled = false;

// A grab matches exact modifier states, so the lock keys get their own grabs.
constexpr unsigned int kLockMasks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// The filter masks the pressed state with these, so lock bits such as caps lock never stop a
// match.
constexpr unsigned int kRelevantMasks = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

unsigned int XMask(UINT modifiers) {
  unsigned int mask = 0;
  if (modifiers & MOD_ALT) mask |= Mod1Mask;
  if (modifiers & MOD_CONTROL) mask |= ControlMask;
  if (modifiers & MOD_SHIFT) mask |= ShiftMask;
  if (modifiers & MOD_WIN) mask |= Mod4Mask;
  return mask;
}

// Letters map to lowercase keysyms, e.g. 'C' gives XK_a + 2. The twelve keys 0x70 to 0x7B map to
// XK_F1 through XK_F12. Any other key gets NoSymbol and is never grabbed.
KeySym KeySymOf(UINT key) {
  if (key >= 'A' && key <= 'Z') return XK_a + (key - 'A');
  if (key >= '0' && key <= '9') return XK_0 + (key - '0');
  if (key >= 0x70 && key <= 0x7B) return XK_F1 + (key - 0x70);
  return NoSymbol;
}

GdkFilterReturn OnRootEvent(GdkXEvent* native, GdkEvent*, gpointer) {
  const auto* event = static_cast<XEvent*>(native);
  if (event->type != KeyPress) return GDK_FILTER_CONTINUE;
  const unsigned int state = event->xkey.state & kRelevantMasks;
  // Matches are copied out so the messages are posted without holding the lock.
  std::vector<HotKey> hits;
  {
    std::lock_guard lock(g_lock);
    for (const HotKey& key : g_keys)
      if (key.keycode != 0 && key.keycode == static_cast<int>(event->xkey.keycode) &&
          key.mask == state)
        hits.push_back(key);
  }
  for (const HotKey& key : hits)
    PostMessageW(key.hwnd, WM_HOTKEY, static_cast<WPARAM>(key.id),
                 MAKELPARAM(key.modifiers, key.key));
  // Removing a matched press keeps GDK from handling it further; unmatched events pass on.
  return hits.empty() ? GDK_FILTER_CONTINUE : GDK_FILTER_REMOVE;
}

// The display's root window, only on the thread that owns GTK.
Display* GrabDisplay(Window& root) {
  if (!win32::detail::IsMainThread() || !win32::detail::CurrentDesktop().HasDisplay())
    return nullptr;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  root = GDK_ROOT_WINDOW();
  return GDK_DISPLAY_XDISPLAY(display);
}

// False when another client holds the key.
bool Grab(HotKey& key) {
  Window root = 0;
  Display* x = GrabDisplay(root);
  // No grab is possible here, so the key is kept ungrabbed with keycode 0 and reported as success.
  if (x == nullptr) return true;
  const KeySym sym = KeySymOf(key.key);
  if (sym == NoSymbol) return true;
  key.keycode = XKeysymToKeycode(x, sym);
  if (key.keycode == 0) return true;
  key.mask = XMask(key.modifiers);
  GdkDisplay* display = gdk_display_get_default();
  // X reports a refused grab asynchronously; the trap plus XSync collects errors from all four
  // grabs before the check.
  gdk_x11_display_error_trap_push(display);
  for (unsigned int lock : kLockMasks)
    XGrabKey(x, key.keycode, key.mask | lock, root, False, GrabModeAsync, GrabModeAsync);
  XSync(x, False);
  if (gdk_x11_display_error_trap_pop(display) != 0) {
    // If any variant failed, all four are undone so no partial grab stays behind.
    for (unsigned int lock : kLockMasks) XUngrabKey(x, key.keycode, key.mask | lock, root);
    key.keycode = 0;
    return false;
  }
  // The filter is added once, on the first successful grab, and stays for the rest of the process.
  if (!g_filterInstalled) {
    gdk_window_add_filter(gdk_get_default_root_window(), OnRootEvent, nullptr);
    g_filterInstalled = true;
  }
  return true;
}

void Ungrab(const HotKey& key) {
  Window root = 0;
  Display* x = GrabDisplay(root);
  if (x == nullptr || key.keycode == 0) return;
  for (unsigned int lock : kLockMasks) XUngrabKey(x, key.keycode, key.mask | lock, root);
  XFlush(x);
}

}  // namespace

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey) {
  // Flags other than the four modifiers are dropped, so they neither change matching nor make a
  // combination distinct.
  HotKey key{hwnd, id, modifiers & (MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN), virtualKey, 0, 0};
  // A window that is gone holds its keys no more.
  std::vector<HotKey> stale;
  {
    std::lock_guard lock(g_lock);
    for (auto it = g_keys.begin(); it != g_keys.end();) {
      if (IsWindow(it->hwnd)) {
        ++it;
      } else {
        stale.push_back(*it);
        it = g_keys.erase(it);
      }
    }
  }
  // Ungrab runs outside the lock because it calls into X.
  for (const HotKey& gone : stale) Ungrab(gone);
  {
    std::lock_guard lock(g_lock);
    for (const HotKey& held : g_keys) {
      // A combination already held by any window is refused, as is a reused window and id pair.
      if ((held.modifiers == key.modifiers && held.key == key.key) ||
          (held.hwnd == hwnd && held.id == id)) {
        SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
        return FALSE;
      }
    }
  }
  // A grab refused by another X client gets the same error as a duplicate.
  if (!Grab(key)) {
    SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
    return FALSE;
  }
  std::lock_guard lock(g_lock);
  g_keys.push_back(key);
  return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
  HotKey removed{};
  {
    std::lock_guard lock(g_lock);
    auto it = g_keys.begin();
    while (it != g_keys.end() && !(it->hwnd == hwnd && it->id == id)) ++it;
    if (it == g_keys.end()) {
      SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
      return FALSE;
    }
    removed = *it;
    g_keys.erase(it);
  }
  Ungrab(removed);
  return TRUE;
}
