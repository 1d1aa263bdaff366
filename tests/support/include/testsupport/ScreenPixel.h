#pragma once
// Reads the display as a user sees it (the root window), for tests on a real display.
// Include it after the project's headers: X11's macros must not reach them.
#include "testsupport/Windows.h"
#include "win32/Window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testsupport {

class ScreenPixels {
 public:
  static constexpr COLORREF kNone = 0xFFFFFFFF;

  ScreenPixels() : display_(XOpenDisplay(nullptr)) {}
  ~ScreenPixels() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  ScreenPixels(const ScreenPixels&) = delete;
  ScreenPixels& operator=(const ScreenPixels&) = delete;
  bool Ok() const { return display_ != nullptr; }

  // The pixel shown at a point of a window's client area.
  COLORREF At(HWND window, int x, int y) {
    ::Window child;
    int rx = 0, ry = 0;
    const ::Window root = DefaultRootWindow(display_);
    XTranslateCoordinates(display_, win32::GetX11Window(window), root, x, y, &rx, &ry, &child);
    XImage* image = XGetImage(display_, root, rx, ry, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return kNone;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }

  // Pumps messages until the window is mapped on the display, so that the pointer aimed at it
  // reaches it (or, with false, until it is no longer).
  bool WaitViewable(HWND window, bool viewable = true) {
    return PumpUntil([&] {
      const ::Window xid = win32::GetX11Window(window);
      XWindowAttributes a{};
      const bool now =
          xid != 0 && XGetWindowAttributes(display_, xid, &a) && a.map_state == IsViewable;
      return now == viewable;
    });
  }

  // Pumps messages until the point shows the colour; the colour last seen otherwise.
  COLORREF WaitFor(HWND window, int x, int y, COLORREF want) {
    COLORREF seen = kNone;
    PumpUntil([&] { return (seen = At(window, x, y)) == want; });
    return seen;
  }

 private:
  Display* display_;
};

}  // namespace testsupport
