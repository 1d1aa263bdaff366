#pragma once
// The top-level windows of the display's clients, whether a window manager runs or not. A
// reparenting manager puts each managed window into a frame of its own, so the root's children
// are frames: a client's window is the one below that carries WM_STATE. Windows left out of
// management (override-redirect) and every window of a bare display are root children
// themselves. The including test links x11.
#include <X11/Xlib.h>

#include <vector>

namespace testsupport {

namespace detail {
inline bool HasWmState(Display* d, Window w) {
  const Atom state = XInternAtom(d, "WM_STATE", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool has = XGetWindowProperty(d, w, state, 0, 0, False, AnyPropertyType, &type, &format,
                                      &count, &after, &data) == Success &&
                   type != None;
  if (data != nullptr) XFree(data);
  return has;
}

inline std::vector<Window> Children(Display* d, Window w) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::vector<Window> out;
  if (XQueryTree(d, w, &root, &parent, &children, &count) && children != nullptr)
    out.assign(children, children + count);
  if (children != nullptr) XFree(children);
  return out;
}

// The client window within a frame, or 0.
inline Window ClientBelow(Display* d, Window frame) {
  for (Window c : Children(d, frame)) {
    if (HasWmState(d, c)) return c;
    if (Window deeper = ClientBelow(d, c)) return deeper;
  }
  return 0;
}
}  // namespace detail

// Every top-level client window, bottom of the stacking order first.
inline std::vector<Window> ClientWindows(Display* d) {
  std::vector<Window> out;
  for (Window top : detail::Children(d, DefaultRootWindow(d))) {
    if (detail::HasWmState(d, top)) {
      out.push_back(top);
    } else {
      const Window client = detail::ClientBelow(d, top);
      out.push_back(client != 0 ? client : top);
    }
  }
  return out;
}

// The root's child that holds the window: its frame, or the window itself on a bare display.
inline Window FrameOf(Display* d, Window w) {
  const Window rootWindow = DefaultRootWindow(d);
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    if (children != nullptr) XFree(children);
    if (parent == rootWindow || parent == 0) return w;
    w = parent;
  }
}

// Where the server shows the window's top-left corner on the screen; false while it is not
// viewable (a window manager may not have mapped its frame yet).
inline bool ShownAt(Display* d, Window w, int& x, int& y) {
  XWindowAttributes a{};
  if (w == 0 || !XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
  Window child = 0;
  return XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child) != 0;
}

// How much farther the window manager's frame reaches above a top-level window than beside it:
// the height of the title bar it draws, 0 when it draws none or leaves the window unframed.
// Read from the windows themselves, as some managers name no frame extents for a window they
// leave unframed. False while the window is not on the screen.
inline bool TitleBarHeight(Display* d, Window w, long& height) {
  XWindowAttributes a{};
  if (w == 0 || !XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(d, w, FrameOf(d, w), 0, 0, &x, &y, &child)) return false;
  height = y - x;
  return true;
}

// Whether the pointer is over the window itself, nothing covering it there: the deepest window
// under the pointer is the window or one inside it.
inline bool PointerIn(Display* d, Window w) {
  Window at = DefaultRootWindow(d);
  for (;;) {
    Window root = 0, child = 0;
    int rx, ry, wx, wy;
    unsigned mask;
    if (!XQueryPointer(d, at, &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
    if (at == w) return true;
    if (child == 0) return false;
    at = child;
  }
}

// Where a top-level window lies among the screen's windows, counted from the bottom; -1 when
// it is not there.
inline int StackingIndex(Display* d, Window w) {
  const Window frame = w != 0 ? FrameOf(d, w) : 0;
  const std::vector<Window> tops = detail::Children(d, DefaultRootWindow(d));
  for (size_t i = 0; i < tops.size(); ++i)
    if (tops[i] == frame) return static_cast<int>(i);
  return -1;
}

}  // namespace testsupport
