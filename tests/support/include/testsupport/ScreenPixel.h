#pragma once
// Reads the display as a user sees it (the root window), for tests on a real display.
// Include it after the project's headers: X11's macros must not reach them.
#include "testsupport/Windows.h"
#include "win32/Window.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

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

  // A window's own colour at a point of its client area, and its alpha there: in a window
  // whose pixels have an alpha of their own (a compositor blends it with what lies below), its
  // pixel with the alpha taken out; elsewhere the colour shown, with alpha 255.
  COLORREF Own(HWND window, int x, int y, BYTE* alpha) {
    const ::Window xid = win32::GetX11Window(window);
    XWindowAttributes a{};
    *alpha = 255;
    if (xid == 0 || !XGetWindowAttributes(display_, xid, &a) || a.depth != 32)
      return At(window, x, y);
    XImage* image = XGetImage(display_, xid, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return kNone;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    *alpha = static_cast<BYTE>((p >> 24) & 0xFF);
    if (*alpha == 0) return RGB(0, 0, 0);
    const auto channel = [&](int shift) {
      return static_cast<BYTE>(std::min<unsigned long>(255, ((p >> shift) & 0xFF) * 255 / *alpha));
    };
    return RGB(channel(16), channel(8), channel(0));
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

// What the display shows of a window's client area, read once: a test that looks at many pixels
// reads the screen once, not once a pixel.
class WindowShot {
 public:
  WindowShot(HWND window, int w, int h) : w_(w), h_(h), pixels_(static_cast<size_t>(w) * h, 0) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return;
    ::Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(d, win32::GetX11Window(window), DefaultRootWindow(d), 0, 0, &x, &y,
                          &child);
    if (XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w),
                                  static_cast<unsigned>(h), AllPlanes, ZPixmap)) {
      for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
          pixels_[static_cast<size_t>(row) * w + col] = XGetPixel(image, col, row) & 0xFFFFFF;
      XDestroyImage(image);
    }
    XCloseDisplay(d);
  }
  // Whether two colours (0xRRGGBB) differ by at most 3 in each channel.
  static bool Near(uint32_t a, uint32_t b) {
    for (int shift : {16, 8, 0})
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
          3)
        return false;
    return true;
  }
  // The colour shown at a point of the client area (0xRRGGBB); 0 outside what was read.
  uint32_t At(int x, int y) const {
    return x < 0 || y < 0 || x >= w_ || y >= h_ ? 0 : pixels_[static_cast<size_t>(y) * w_ + x];
  }
  // Pixels of the rectangle near the colour.
  int Count(const RECT& r, uint32_t rgb) const {
    int n = 0;
    for (int y = std::max<int>(0, r.top); y < std::min<int>(h_, r.bottom); ++y)
      for (int x = std::max<int>(0, r.left); x < std::min<int>(w_, r.right); ++x)
        n += Near(pixels_[static_cast<size_t>(y) * w_ + x], rgb) ? 1 : 0;
    return n;
  }
  // The colour most pixels of the rectangle show.
  uint32_t Commonest(const RECT& r) const {
    std::map<uint32_t, int> counts;
    for (int y = std::max<int>(0, r.top); y < std::min<int>(h_, r.bottom); ++y)
      for (int x = std::max<int>(0, r.left); x < std::min<int>(w_, r.right); ++x)
        ++counts[pixels_[static_cast<size_t>(y) * w_ + x]];
    uint32_t best = 0;
    int most = 0;
    for (const auto& [colour, n] : counts)
      if (n > most) {
        best = colour;
        most = n;
      }
    return best;
  }
  RECT All() const { return RECT{0, 0, w_, h_}; }

 private:
  int w_, h_;
  std::vector<uint32_t> pixels_;
};

}  // namespace testsupport
