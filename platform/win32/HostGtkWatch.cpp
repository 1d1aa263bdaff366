// The display-wide X event watcher: it sees every event of the display before GTK does, and
// every press wherever it goes. A press that no host hears ends the active popup; a press on a
// window of the program that is no host (a page) belongs to a tracked menu while it holds the
// pointer; an enter GDK would drop on the way back from a page is told as GDK understands it.
#include "HostGtk.h"

#include <X11/extensions/XInput2.h>

namespace win32::detail {
namespace {

int g_xiOpcode = -1;

// A page view's X window is moved by the X server into one of ours while GDK keeps it a
// top-level of its own. The pointer leaving it for another of our windows has, for GDK, left the
// program, and GDK takes no enter from an inferior as the pointer coming back, nor one on a
// child window of ours (the video panel's): that window would get no motion until the pointer
// left the program and came again (no hover, no tooltip). While GDK has the pointer in none of
// the program's windows, such an enter is told to GDK as the pointer entering the top-level
// window from outside, where GDK finds the child under it itself.
void TellEnterFromForeignChild(XEvent* e) {
  int* detail = nullptr;
  ::Window* window = nullptr;
  double* x = nullptr;
  double* y = nullptr;
  double coreX = 0, coreY = 0;
  if (e->type == EnterNotify && e->xcrossing.mode == NotifyNormal) {
    detail = &e->xcrossing.detail;
    window = &e->xcrossing.window;
    coreX = e->xcrossing.x;
    coreY = e->xcrossing.y;
    x = &coreX;
    y = &coreY;
  } else if (e->type == GenericEvent && e->xcookie.extension == g_xiOpcode &&
             e->xcookie.evtype == XI_Enter && e->xcookie.data != nullptr) {
    auto* xi = static_cast<XIEnterEvent*>(e->xcookie.data);
    if (xi->mode == XINotifyNormal) {
      detail = &xi->detail;
      window = &xi->event;
      x = &xi->event_x;
      y = &xi->event_y;
    }
  }
  if (detail == nullptr) return;
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* w = gdk_x11_window_lookup_for_display(display, *window);
  if (w == nullptr) return;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr || gdk_device_get_last_event_window(pointer) != nullptr) return;
  GdkWindow* top = gdk_window_get_toplevel(w);
  // The input extension's details have the core values.
  if (top == w) {
    if (*detail == NotifyInferior) *detail = NotifyAncestor;
    return;
  }
  // Coming from outside the top-level, the pointer entered it first: GDK has that enter and
  // finds the child itself. Only a pointer that left none of our windows for it (a page within
  // ours) has no such enter.
  if (g_pointerWindow != nullptr || g_hostXids.count(*window) == 0 || !GDK_IS_X11_WINDOW(top))
    return;
  for (GdkWindow* at = w; at != top && at != nullptr; at = gdk_window_get_parent(at))
    gdk_window_coords_to_parent(at, *x, *y, x, y);
  *window = GDK_WINDOW_XID(top);
  *detail = NotifyNonlinearVirtual;
  if (e->type == EnterNotify) {
    e->xcrossing.x = static_cast<int>(coreX);
    e->xcrossing.y = static_cast<int>(coreY);
    e->xcrossing.subwindow = 0;
  }
}

enum class Under { kOther, kHost, kProgram };

// What the pointer is over: a window of a host, another window of the program (a page, a
// toolkit dialog), or something else. The deepest window of the program decides.
Under UnderPointer(Display* d) {
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(display);
  Under under = Under::kOther;
  ::Window at = DefaultRootWindow(d);
  for (int depth = 0; depth < 32; ++depth) {
    ::Window root = 0, child = 0;
    int rx, ry, wx, wy;
    unsigned mask;
    if (!XQueryPointer(d, at, &root, &child, &rx, &ry, &wx, &wy, &mask) || child == 0) break;
    at = child;
    if (g_hostXids.count(child) != 0)
      under = Under::kHost;
    else if (gdk_x11_window_lookup_for_display(display, child) != nullptr)
      under = Under::kProgram;
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return under;
}

// A press anywhere on the display while a popup of the program is active: one that no host
// hears (on a page, on another program, on the bare screen) takes the activation from the
// popup all the same, and goes on to what it was made on.
void PressSeen(Display* d, int button) {
  if (button < 1 || button > 3 || ActivePopup() == nullptr) return;
  if (UnderPointer(d) == Under::kHost) return;
  // Not within the toolkit's event handling.
  PostCall(CurrentThreadId(), [] { DismissActivePopup(nullptr); });
}

// While a tracked menu holds the pointer, the program's windows that are no hosts (a page)
// would still hear presses: they are the menu's, as a press outside it, and end it.
bool TakenByTrackedMenu(::Window window, bool press, int button) {
  if (g_pointerHolder == nullptr || g_hostXids.count(window) != 0) return false;
  if (press && button >= 1 && button <= 3)
    PostMessageW(g_pointerHolder, WM_LBUTTONDOWN, 0, MAKELPARAM(0xFFFF, 0xFFFF));
  return true;
}

GdkFilterReturn Filter(GdkXEvent* xevent, GdkEvent*, gpointer) {
  auto* e = static_cast<XEvent*>(xevent);
  if (e->type == ButtonPress || e->type == ButtonRelease)
    return TakenByTrackedMenu(e->xbutton.window, e->type == ButtonPress,
                              static_cast<int>(e->xbutton.button))
               ? GDK_FILTER_REMOVE
               : GDK_FILTER_CONTINUE;
  if (e->type == GenericEvent && e->xcookie.extension == g_xiOpcode && e->xcookie.data != nullptr) {
    switch (e->xcookie.evtype) {
      case XI_RawButtonPress:
        PressSeen(e->xcookie.display, static_cast<XIRawEvent*>(e->xcookie.data)->detail);
        return GDK_FILTER_REMOVE;
      case XI_ButtonPress:
      case XI_ButtonRelease: {
        auto* xi = static_cast<XIDeviceEvent*>(e->xcookie.data);
        return TakenByTrackedMenu(xi->event, e->xcookie.evtype == XI_ButtonPress, xi->detail)
                   ? GDK_FILTER_REMOVE
                   : GDK_FILTER_CONTINUE;
      }
      default:
        break;
    }
  }
  TellEnterFromForeignChild(e);
  return GDK_FILTER_CONTINUE;
}

// Every press on the display is seen, wherever it goes, without taking it from anyone (the
// toolkit has announced a version of the input extension that sends them also during grabs).
void WatchPresses(Display* d) {
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawButtonPress);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
}

}  // namespace

void WatchDisplay(Display* display, int xiOpcode) {
  g_xiOpcode = xiOpcode;
  if (xiOpcode != -1) WatchPresses(display);
  gdk_window_add_filter(nullptr, Filter, nullptr);
}

}  // namespace win32::detail
