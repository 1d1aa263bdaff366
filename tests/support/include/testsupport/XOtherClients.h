#pragma once
// Tests share one display with other test processes, whose windows can vanish between a test
// listing them and asking about them. Xlib's default handler would end the test over that, so
// errors on the test's own connections are ignored; other connections keep their handler.
#include <X11/Xlib.h>

#include <mutex>
#include <set>

namespace testsupport {

namespace detail {
struct QuietDisplays {
  std::mutex lock;
  std::set<Display*> displays;
  XErrorHandler previous = nullptr;
};
inline QuietDisplays& Quiet() {
  static QuietDisplays q;
  return q;
}
inline int IgnoreOwnErrors(Display* dpy, XErrorEvent* ev) {
  QuietDisplays& q = Quiet();
  XErrorHandler previous = nullptr;
  {
    std::lock_guard<std::mutex> hold(q.lock);
    if (q.displays.count(dpy) != 0) return 0;
    previous = q.previous;
  }
  return previous != nullptr ? previous(dpy, ev) : 0;
}
}  // namespace detail

// Returns `dpy`, whose errors (a window of another client gone) are ignored from now on.
inline Display* ToleratingVanishedWindows(Display* dpy) {
  if (dpy == nullptr) return dpy;
  detail::QuietDisplays& q = detail::Quiet();
  std::lock_guard<std::mutex> hold(q.lock);
  q.displays.insert(dpy);
  XErrorHandler current = XSetErrorHandler(&detail::IgnoreOwnErrors);
  if (current != &detail::IgnoreOwnErrors) q.previous = current;
  return dpy;
}

}  // namespace testsupport
