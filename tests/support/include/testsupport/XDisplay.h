#pragma once
// Helpers for tests on a real display: a plain window of another X client, and the pointer and
// keys driven through XTest as a user would. The including test links x11 and xtst.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "testsupport/Wait.h"

namespace testsupport {

// A connection to the display, once the server takes one: a server started with resets (as many
// users and CI start one) refuses clients while it resets after its last client left, which the
// test's own connection closed a moment before may have been. Null without a display, or when
// the server never takes one.
inline Display* OpenDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return nullptr;
  Display* d = nullptr;
  WaitUntil([&] { return (d = XOpenDisplay(nullptr)) != nullptr; }, kEventLimitMs, 10);
  return d;
}

// Margins (left, right, top, bottom) that a program drawing its own window frame keeps inside
// its window for the shadow, named to the window manager as such programs do.
struct DrawnShadow {
  long left = 0, right = 0, top = 0, bottom = 0;
};

// A plain X window of one colour at a place on the screen, made over a connection of its own.
// Unmanaged, it is placed exactly and no window manager touches it, as a menu of another
// program; managed, it is an ordinary window of another program, asked to show unframed at that
// place, where a window manager keeps it in its lists (rect() tells where it went), drawing its
// own frame when it has a shadow.
class ColourWindow {
 public:
  ColourWindow(int x, int y, int w, int h, unsigned long rgb, bool managed = false,
               DrawnShadow shadow = {})
      : rgb_(rgb) {
    display_ = OpenDisplay();
    if (display_ == nullptr) return;
    const Window root = DefaultRootWindow(display_);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = managed ? False : True;
    attrs.background_pixel = rgb;
    window_ = XCreateWindow(display_, root, x, y, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
    if (managed) AskForPlaceWithoutFrame(x, y, w, h);
    if (shadow.left + shadow.right + shadow.top + shadow.bottom > 0) {
      const long margins[4] = {shadow.left, shadow.right, shadow.top, shadow.bottom};
      XChangeProperty(display_, window_, XInternAtom(display_, "_GTK_FRAME_EXTENTS", False),
                      XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(margins), 4);
    }
    XSelectInput(display_, window_,
                 ExposureMask | StructureNotifyMask | ButtonPressMask | KeyPressMask);
    XMapRaised(display_, window_);
    XFlush(display_);
    // The server paints the background before it tells of the first exposure.
    exposed_ = WaitForExpose();
    int atX = x, atY = y;
    if (exposed_ && managed) WaitForPlace(x, y, atX, atY);
    rect_[0] = atX;
    rect_[1] = atY;
    rect_[2] = atX + w;
    rect_[3] = atY + h;
  }
  ~ColourWindow() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  ColourWindow(const ColourWindow&) = delete;
  ColourWindow& operator=(const ColourWindow&) = delete;
  // Open, mapped and painted.
  bool ok() const { return display_ != nullptr && exposed_; }
  // Waits until the screen shows it, read at its middle: a compositing window manager draws a
  // window onto the screen some time after the server painted it, and until then may still show
  // a window gone from there, of the same colour. So the window is painted once in a colour of
  // its own first, and then again in its colour. False at the limit.
  bool Shown() {
    if (!ok()) return false;
    static unsigned long painted = 0;
    const unsigned long own =
        0x3A1D07 + ((static_cast<unsigned long>(getpid()) + ++painted) % 32) * 0x040404;
    return ShowsOnScreen(own == rgb_ ? own + 1 : own) && ShowsOnScreen(rgb_);
  }
  // Where it shows on the screen: left, top, right, bottom.
  const int* rect() const { return rect_; }
  Window id() const { return window_; }
  // Waits until the window hears a press of the pointer (ButtonPress) or of a key (KeyPress),
  // `detail` the button or the key symbol; false at the limit.
  bool WaitFor(int type, unsigned long detail) {
    return WaitForEvent([&](const XEvent& e) {
      if (e.type != type || e.xany.window != window_) return false;
      if (type == ButtonPress) return e.xbutton.button == detail;
      XKeyEvent key = e.xkey;
      return XLookupKeysym(&key, 0) == detail;
    });
  }

 private:
  // The place as the user's (which window managers keep), and no frame (the Motif hint, which
  // they honour).
  void AskForPlaceWithoutFrame(int x, int y, int w, int h) {
    XSizeHints hints{};
    hints.flags = USPosition | USSize | PPosition | PSize;
    hints.x = x;
    hints.y = y;
    hints.width = w;
    hints.height = h;
    XSetWMNormalHints(display_, window_, &hints);
    const long motif[5] = {2, 0, 0, 0, 0};  // decorations: none
    const Atom property = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display_, window_, property, property, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
  }

  bool ShowsOnScreen(unsigned long rgb) {
    XSetWindowBackground(display_, window_, rgb);
    XClearWindow(display_, window_);
    XFlush(display_);
    const int x = (rect_[0] + rect_[2]) / 2, y = (rect_[1] + rect_[3]) / 2;
    return WaitUntil([&] {
      XImage* image =
          XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
      if (image == nullptr) return false;
      const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
      XDestroyImage(image);
      return pixel == rgb;
    });
  }

  // Some managers (kwin) show a new window's frame at the screen's corner first and move it to
  // its place a moment later, so the place is read once the window is where it asked to be, or
  // where the manager says it put it (the ConfigureNotify it sends, as a real program hears it).
  void WaitForPlace(int x, int y, int& atX, int& atY) {
    int toldX = x, toldY = y;
    const auto placed = [&] {
      XWindowAttributes a{};
      Window child = 0;
      return XGetWindowAttributes(display_, window_, &a) && a.map_state == IsViewable &&
             XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &atX, &atY,
                                   &child) &&
             ((atX == x && atY == y) || (atX == toldX && atY == toldY));
    };
    // Polled: a frame moved does not move the window within it, which hears nothing of it.
    WaitUntil([&] {
      while (XPending(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type == ConfigureNotify && e.xconfigure.send_event) {
          toldX = e.xconfigure.x;
          toldY = e.xconfigure.y;
        }
      }
      return placed();
    });
  }

  bool WaitForExpose() {
    return WaitForEvent(
        [&](const XEvent& e) { return e.type == Expose && e.xexpose.window == window_; });
  }

  template <class Wanted>
  bool WaitForEvent(const Wanted& wanted) {
    const auto end = std::chrono::steady_clock::now() + kEventLimit;
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (wanted(event)) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left.count()));
    }
  }

  unsigned long rgb_;
  Display* display_ = nullptr;
  Window window_ = 0;
  bool exposed_ = false;
  int rect_[4] = {0, 0, 0, 0};
};

// Whether a window's property, a list of atoms, holds the atom `name`.
inline bool ListsAtom(Display* d, Window w, const char* property, const char* name) {
  const Atom wanted = XInternAtom(d, name, False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 4096, False, XA_ATOM, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == wanted;
  }
  if (data != nullptr) XFree(data);
  return found;
}

// Whether a window manager runs that takes the request `name` (listed in its _NET_SUPPORTED).
inline bool WmSupports(Display* d, const char* name) {
  return ListsAtom(d, DefaultRootWindow(d), "_NET_SUPPORTED", name);
}

// Whether a window manager runs on the display: one names its own window on the root once it
// manages the screen.
inline bool WindowManagerRuns() {
  Display* d = OpenDisplay();
  if (d == nullptr) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool runs = XGetWindowProperty(
                        d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False),
                        0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                    data != nullptr && format == 32 && count == 1;
  if (data != nullptr) XFree(data);
  XCloseDisplay(d);
  return runs;
}

// Asks the window manager for something about a client's window, as a pager or taskbar does.
inline void AskWm(Display* d, Window w, const char* request, long l0, long l1) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, request, False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
}

// Gives another client's window the focus as a window switcher does, without a click: asks the
// window manager (_NET_ACTIVE_WINDOW, from a pager), or sets the focus itself on a display
// without one.
inline void ActivateAsSwitcher(Display* d, Window w) {
  if (WmSupports(d, "_NET_ACTIVE_WINDOW")) {
    // A pager's request, which no focus-stealing rule holds back.
    AskWm(d, w, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
  } else {
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XFlush(d);
  }
}

// Asks a client to close its window, as a window manager does from its menu (WM_DELETE_WINDOW).
inline void DeleteAsWm(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XSync(d, False);
}

// Closes a client's window as a taskbar does: asks the window manager (_NET_CLOSE_WINDOW), which
// asks the client; on a display without one, asks the client itself.
inline void CloseAsTaskbar(Display* d, Window w) {
  if (WmSupports(d, "_NET_CLOSE_WINDOW"))
    AskWm(d, w, "_NET_CLOSE_WINDOW", CurrentTime, 2);
  else
    DeleteAsWm(d, w);
}

// What programs ask of the window manager (requests sent to the root window: a move, a state, an
// activation), heard as a pager hears them: by a client of the test's own listening on the root.
// Heard whatever the manager makes of them, and where none runs.
class WmRequests {
 public:
  WmRequests() : d_(OpenDisplay()) {
    if (d_ == nullptr) return;
    XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask);
    XSync(d_, False);
  }
  ~WmRequests() {
    if (d_ != nullptr) XCloseDisplay(d_);
  }
  WmRequests(const WmRequests&) = delete;
  WmRequests& operator=(const WmRequests&) = delete;
  bool ok() const { return d_ != nullptr; }

  // Hears the window's own property changes too: the server handles a client's requests in the
  // order sent, so a change its program makes after its requests is heard after them.
  void WatchProperties(Window w) {
    XSelectInput(d_, w, PropertyChangeMask);
    XSync(d_, False);
  }
  // Reads what came; true once the window's property `name` changed.
  bool ReadUntilChanged(Window w, const char* name) {
    return Read(w, XInternAtom(d_, name, False));
  }
  // Whether a request `type` (such as "_NET_WM_MOVERESIZE") was heard for the window.
  bool Asked(Window w, const char* type) {
    Read(0, None);
    const Atom wanted = XInternAtom(d_, type, False);
    for (const XClientMessageEvent& e : heard_)
      if (e.window == w && e.message_type == wanted) return true;
    return false;
  }
  // The last change of the window's state `state` (such as "_NET_WM_STATE_MODAL") asked for: 1 to
  // take it, 0 to leave it, 2 to toggle it; -1 when none was heard.
  long LastStateChange(Window w, const char* state) {
    Read(0, None);
    const Atom type = XInternAtom(d_, "_NET_WM_STATE", False);
    const Atom wanted = XInternAtom(d_, state, False);
    long action = -1;
    for (const XClientMessageEvent& e : heard_)
      if (e.window == w && e.message_type == type &&
          (static_cast<Atom>(e.data.l[1]) == wanted || static_cast<Atom>(e.data.l[2]) == wanted))
        action = e.data.l[0];
    return action;
  }
  // Waits until no client holds the pointer: another client can take it.
  bool PointerFree() {
    return WaitUntil([&] {
      const bool free =
          XGrabPointer(d_, DefaultRootWindow(d_), False, ButtonPressMask, GrabModeAsync,
                       GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
      if (free) XUngrabPointer(d_, CurrentTime);
      XSync(d_, False);
      return free;
    });
  }

 private:
  bool Read(Window w, Atom property) {
    bool changed = false;
    while (XPending(d_) > 0) {
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type == ClientMessage) heard_.push_back(e.xclient);
      changed = changed || (e.type == PropertyNotify && e.xproperty.window == w &&
                            e.xproperty.atom == property);
      if (changed) break;
    }
    return changed;
  }

  Display* d_;
  std::vector<XClientMessageEvent> heard_;
};

// Moves the display's pointer and presses keys as a user would, putting the pointer back and
// letting go of every key and button at the end.
class Pointer {
 public:
  Pointer() : display_(OpenDisplay()) {
    if (display_ == nullptr) return;
    Window root, child;
    int wx, wy;
    unsigned int mask;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x_, &y_, &wx, &wy, &mask);
  }
  // Whatever the test left held is let go, however it ended: the display is shared with the
  // tests after it.
  ~Pointer() {
    if (display_ == nullptr) return;
    for (unsigned button : std::set<unsigned>(buttons_)) Button(button, false);
    for (unsigned long keysym : std::set<unsigned long>(keys_)) Key(keysym, false);
    MoveTo(x_, y_);
    XCloseDisplay(display_);
  }
  Pointer(const Pointer&) = delete;
  Pointer& operator=(const Pointer&) = delete;
  bool ok() const { return display_ != nullptr; }
  // Always a move that windows hear: to a point where the pointer rests already the server
  // reports none, so the pointer goes there by way of the point beside it.
  void MoveTo(int x, int y) {
    Window root, child;
    int atX = 0, atY = 0, wx, wy;
    unsigned int mask;
    if (XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &atX, &atY, &wx, &wy,
                      &mask) &&
        atX == x && atY == y)
      XTestFakeMotionEvent(display_, DefaultScreen(display_), x > 0 ? x - 1 : x + 1, y,
                           CurrentTime);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XSync(display_, False);
  }
  // button: 1 left, 2 middle, 3 right.
  void Button(unsigned button, bool down) {
    XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
    XSync(display_, False);
    if (down)
      buttons_.insert(button);
    else
      buttons_.erase(button);
  }
  // keysym: an X key symbol such as XK_Escape.
  void Key(unsigned long keysym, bool down) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down ? True : False,
                      CurrentTime);
    XSync(display_, False);
    if (down)
      keys_.insert(keysym);
    else
      keys_.erase(keysym);
  }

 private:
  Display* display_;
  int x_ = 0, y_ = 0;
  std::set<unsigned> buttons_;
  std::set<unsigned long> keys_;
};

}  // namespace testsupport

// Leaves a test of what a window manager does (the frames, focus and stacking it gives) on a
// display without one.
#define SKIP_WITHOUT_WINDOW_MANAGER() \
  if (!::testsupport::WindowManagerRuns()) GTEST_SKIP() << "needs a window manager"
