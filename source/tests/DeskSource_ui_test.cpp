// The desktop source on a real display.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DeskSource.h"

#include "testsupport/XDisplay.h"

namespace {

using testsupport::ColourWindow;
using testsupport::Pointer;

const unsigned char* Grab(CDeskSource& desk) {
  int len = 0;
  std::int64_t start = 0, stop = 0;
  return desk.GetFrame(&len, &start, &stop);
}

}  // namespace

TEST(DeskSourceOnScreen, GrabsTheRegionAndStretchesOrFitsIt) {
  ColourWindow red(100, 100, 200, 150, 0xFF0000);
  ASSERT_TRUE(red.Shown());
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
  Display* display = testsupport::OpenDisplay();
  ASSERT_NE(display, nullptr);
  const int w = DisplayWidth(display, DefaultScreen(display));
  XCloseDisplay(display);
  ColourWindow green(w - 100, 0, 100, 100, 0x00FF00);
  ASSERT_TRUE(green.Shown());
  CDeskSource desk(kVideoDesk);
  desk.SetCapRect(0, w - 100, w + 100, 100);  // half of it off the screen
  const unsigned char* frame = Grab(desk);
  ASSERT_NE(frame, nullptr);
  // The left half shows the window, the right half what was never grabbed (black).
  EXPECT_NEAR(frame[240 * kFrameRowBytes + 100 * 3 + 1], 255, 8);
  EXPECT_NEAR(frame[240 * kFrameRowBytes + 540 * 3 + 1], 0, 8);
}

namespace {

// Pixels of a 640 x 480 bottom-up frame (x, y from the top-left) that are not the window's blue,
// inside and outside a box.
struct Stray {
  int inside = 0;
  int outside = 0;
};

Stray NotBlue(const unsigned char* frame, int boxX, int boxY, int boxW, int boxH) {
  Stray count;
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) {
      const unsigned char* p = frame + (kFrameHeight - 1 - y) * kFrameRowBytes + x * 3;
      if (p[0] > 240 && p[1] < 16 && p[2] < 16) continue;
      const bool in = x >= boxX && x < boxX + boxW && y >= boxY && y < boxY + boxH;
      ++(in ? count.inside : count.outside);
    }
  return count;
}

const unsigned char* Pixel(const unsigned char* frame, int x, int y) {
  return frame + (kFrameHeight - 1 - y) * kFrameRowBytes + x * 3;
}

}  // namespace

TEST(DeskSourceOnScreen, DrawsTheArrowWhereThePointerIsAndCutsItAtTheEdge) {
  ColourWindow blue(100, 100, 640, 480, 0x0000FF);
  ASSERT_TRUE(blue.Shown());
  Pointer pointer;
  ASSERT_TRUE(pointer.ok());
  CDeskSource desk(kVideoDesk);
  desk.SetCapRect(100, 100, 740, 580);  // exactly the frame's size: no scaling

  // Outside the region: the picture is the window alone.
  pointer.MoveTo(40, 40);
  const unsigned char* frame = Grab(desk);
  ASSERT_NE(frame, nullptr);
  Stray stray = NotBlue(frame, 0, 0, 0, 0);
  EXPECT_EQ(stray.outside, 0);

  // Inside: the arrow's tip is black at the pointer, its body white below it, nothing elsewhere.
  pointer.MoveTo(300, 250);
  frame = Grab(desk);
  ASSERT_NE(frame, nullptr);
  const unsigned char* tip = Pixel(frame, 200, 150);
  EXPECT_LT(tip[0] + tip[1] + tip[2], 24);
  const unsigned char* body = Pixel(frame, 202, 155);
  EXPECT_GT(body[0] + body[1] + body[2], 3 * 240);
  EXPECT_GT(Pixel(frame, 199, 150)[0], 240);  // left of the tip: still the window
  stray = NotBlue(frame, 200, 150, 32, 32);
  EXPECT_GT(stray.inside, 60);
  EXPECT_EQ(stray.outside, 0);

  // At the region's right and bottom corner: only the part inside is drawn.
  pointer.MoveTo(737, 575);
  frame = Grab(desk);
  ASSERT_NE(frame, nullptr);
  const unsigned char* corner = Pixel(frame, 637, 475);
  EXPECT_LT(corner[0] + corner[1] + corner[2], 24);
  body = Pixel(frame, 639, 479);  // row 4, column 2 of the arrow: white
  EXPECT_GT(body[0] + body[1] + body[2], 3 * 240);
  stray = NotBlue(frame, 637, 475, 3, 5);
  EXPECT_GT(stray.inside, 5);
  EXPECT_EQ(stray.outside, 0);

  // Left of and above the region, with the arrow reaching in: cut on that side too.
  pointer.MoveTo(95, 95);
  frame = Grab(desk);
  ASSERT_NE(frame, nullptr);
  stray = NotBlue(frame, 0, 0, 27, 27);
  EXPECT_GT(stray.inside, 0);
  EXPECT_EQ(stray.outside, 0);
}
