#pragma once
// Moves the display's pointer as a user would, for tests on a real display.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

// Puts the pointer back where it was at the end.
class Pointer {
 public:
  Pointer() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    Window root, child;
    int wx, wy;
    unsigned int mask;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x_, &y_, &wx, &wy, &mask);
  }
  ~Pointer() {
    if (display_ == nullptr) return;
    MoveTo(x_, y_);
    XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  void MoveTo(int x, int y) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XSync(display_, False);
  }

 private:
  Display* display_;
  int x_ = 0, y_ = 0;
};
