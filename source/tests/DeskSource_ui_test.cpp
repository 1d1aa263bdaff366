// The desktop source on a real display.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DeskSource.h"

#include <X11/Xlib.h>

namespace {

// A plain X window of one colour at a place on the screen.
class ColourWindow {
 public:
  ColourWindow(int x, int y, int w, int h, unsigned long rgb) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    const Window root = DefaultRootWindow(display_);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;  // placed exactly, with no frame
    attrs.background_pixel = rgb;
    window_ = XCreateWindow(display_, root, x, y, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
    XMapRaised(display_, window_);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ~ColourWindow() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
};

const unsigned char* Grab(CDeskSource& desk) {
  int len = 0;
  std::int64_t start = 0, stop = 0;
  return desk.GetFrame(&len, &start, &stop);
}

}  // namespace

TEST(DeskSourceOnScreen, GrabsTheRegionAndStretchesOrFitsIt) {
  ColourWindow red(100, 100, 200, 150, 0xFF0000);
  ASSERT_TRUE(red.ok());
  CDeskSource stretched(kVideoDesk);
  stretched.SetCapRect(100, 100, 300, 250);
  const unsigned char* frame = Grab(stretched);
  ASSERT_NE(frame, nullptr);
  for (int at : {0, kFrameBytes / 2 + 960, kFrameBytes - 3}) {
    EXPECT_NEAR(frame[at + 2], 255, 8) << at;  // red, stored last
    EXPECT_NEAR(frame[at], 0, 8) << at;
  }
  // Keep-aspect: 200 x 150 fills the frame too; a 300 x 150 region gets bars.
  CDeskSource fitted(kVideoDeskKeepAspect);
  fitted.SetCapRect(100, 100, 400, 250);
  frame = Grab(fitted);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame[10 * kFrameRowBytes], 0x67);
  EXPECT_NEAR(frame[240 * kFrameRowBytes + 100 * 3 + 2], 255, 8);
}

TEST(DeskSourceOnScreen, ARegionBeyondTheScreenIsClipped) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const int w = DisplayWidth(display, DefaultScreen(display));
  XCloseDisplay(display);
  ColourWindow green(w - 100, 0, 100, 100, 0x00FF00);
  ASSERT_TRUE(green.ok());
  CDeskSource desk(kVideoDesk);
  desk.SetCapRect(0, w - 100, w + 100, 100);  // half of it off the screen
  const unsigned char* frame = Grab(desk);
  ASSERT_NE(frame, nullptr);
  // The left half shows the window, the right half what was never grabbed (black).
  EXPECT_NEAR(frame[240 * kFrameRowBytes + 100 * 3 + 1], 255, 8);
  EXPECT_NEAR(frame[240 * kFrameRowBytes + 540 * 3 + 1], 0, 8);
}
