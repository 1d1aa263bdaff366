/*
 * Checks the plain geometry behind the region windows on a 1920 x 1080 screen: packing a rectangle
 * into message parameters, the snap list of windows and its lookup, rectangles made by dragging
 * with their 50-pixel minimum, handle hit tests and drags, and where the control bar, the escape
 * tip and the picker go. Each function takes plain rectangles and points and returns or changes a
 * rectangle, so every expected value below is worked out by hand from its inputs.
 */
#include "ScreenRegionGeometry.h"

#include <gtest/gtest.h>

using namespace region;

namespace {

// Field-by-field equality.
bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

::testing::AssertionResult Is(const RECT& got, const RECT& want) {
  // On failure the rectangle actually got is printed.
  if (Same(got, want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.left << ", " << got.top << ", "
                                       << got.right << ", " << got.bottom << ")";
}

// Screen size used by every clamp below.
constexpr int W = 1920, H = 1080;

}  // namespace

TEST(ScreenRegionGeometry, PacksLeftAndRightLowTopAndBottomHigh) {
  WPARAM w = 0;
  LPARAM l = 0;
  // Left 300 = 0x12C goes in the low word and top 200 = 0xC8 in the high word of wParam; right and
  // bottom fill lParam the same way.
  PackRegion(RECT{300, 200, 640, 480}, w, l);
  EXPECT_EQ(w, 0x00C8012Cu);
  EXPECT_EQ(static_cast<DWORD>(l), (480u << 16) | 640u);
  // A side off the screen keeps its 16 low bits, as the receiver unpacks them.
  PackRegion(RECT{-1, -1, 0, 0}, w, l);
  // -1 keeps 0xFFFF in each half.
  EXPECT_EQ(w, 0xFFFFFFFFu);
}

TEST(ScreenRegionGeometry, SnapListKeepsVisibleWindowsTopFirstAndFallsBackToTheScreen) {
  const RECT screen{0, 0, W, H};
  // The hidden window and the zero-width one are dropped; the last is clipped to the screen.
  const auto list = BuildSnapList({{RECT{100, 100, 300, 300}, false},
                                   {RECT{50, 50, 50, 400}, true},  // no area
                                   {RECT{150, 150, 500, 500}, true},
                                   {RECT{-100, 0, 2200, 900}, true}},
                                  screen);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].order, 0);
  EXPECT_TRUE(Is(list[1].rect, RECT{0, 0, W, 900}));  // clipped
  // The point lies in both kept rectangles; the first in the list wins.
  EXPECT_TRUE(Is(SnapLookup(list, POINT{200, 200}, screen), RECT{150, 150, 500, 500}));
  // Only the clipped rectangle holds x 600.
  EXPECT_TRUE(Is(SnapLookup(list, POINT{600, 200}, screen), RECT{0, 0, W, 900}));
  // The desktop background: the whole screen.
  EXPECT_TRUE(Is(SnapLookup(list, POINT{600, 1000}, screen), screen));
}

// A 20-wide drag grows to 50 wide: 100..150. Reversed corners are ordered first, then the 10-pixel
// height grows to 50: 290..340.
TEST(ScreenRegionGeometry, CreatedRectanglesSpanTheDragAndGrowToFiftyPixels) {
  EXPECT_TRUE(
      Is(FinishCreated(SpanRect(POINT{100, 100}, POINT{120, 300})), RECT{100, 100, 150, 300}));
  EXPECT_TRUE(
      Is(FinishCreated(SpanRect(POINT{400, 300}, POINT{100, 290})), RECT{100, 290, 400, 340}));
}

// Handles: 1 to 4 are left, top, right, bottom; 5 to 8 the corners from top-left; 9 move; 0 none.
// A point 4 pixels in is already inside; above the rectangle the bar moves it unless a button lies
// there.
TEST(ScreenRegionGeometry, HitTestFindsEdgesCornersAndTheBar) {
  const RECT r{100, 100, 300, 200};
  struct Case {
    POINT p;
    bool bar, button;
    int handle;
    Cursor cursor;
  } cases[] = {
      {{101, 101}, false, false, 5, Cursor::kSizeNWSE},
      {{101, 198}, false, false, 7, Cursor::kSizeNESW},
      {{101, 150}, false, false, 1, Cursor::kSizeWE},
      {{298, 101}, false, false, 6, Cursor::kSizeNESW},
      {{298, 198}, false, false, 8, Cursor::kSizeNWSE},
      {{298, 150}, false, false, 3, Cursor::kSizeWE},
      {{200, 101}, false, false, 2, Cursor::kSizeNS},
      {{200, 198}, false, false, 4, Cursor::kSizeNS},
      {{200, 150}, false, false, 9, Cursor::kSizeAll},
      {{104, 104}, false, false, 9, Cursor::kSizeAll},
      {{200, 80}, true, false, 9, Cursor::kSizeAll},
      {{200, 80}, true, true, 0, Cursor::kNone},
      {{500, 500}, false, false, 0, Cursor::kArrow},
  };
  for (const Case& c : cases) {
    const HitResult hit = HitTest(r, c.p, c.bar, c.button);
    EXPECT_EQ(hit.handle, c.handle) << c.p.x << "," << c.p.y;
    EXPECT_EQ(hit.cursor, c.cursor) << c.p.x << "," << c.p.y;
  }
}

// Left handle to x 280 stops at 300 − 50 = 250; bottom-right to (−1000, −1000) leaves 50 × 50. A
// move by 50 − 120 = −70 gives 30..230; by −110 it would reach −10 and is held at 0 with width
// 200; a move by (1750, 920) is held at the bottom-right screen corner.
TEST(ScreenRegionGeometry, DraggingHandlesKeepsFiftyPixelsAndMovingStaysOnTheScreen) {
  const RECT s{100, 100, 300, 200};
  struct Case {
    int handle;
    POINT p, last;
    RECT want;
  } cases[] = {
      {1, {280, 0}, {}, {250, 100, 300, 200}},  // left edge stops 50 before the right
      {1, {40, 0}, {}, {40, 100, 300, 200}},
      {2, {0, 190}, {}, {100, 150, 300, 200}},
      {3, {90, 0}, {}, {100, 100, 150, 200}},
      {4, {0, 500}, {}, {100, 100, 300, 500}},
      {8, {-1000, -1000}, {}, {100, 100, 150, 150}},
      {5, {2000, 2000}, {}, {250, 150, 300, 200}},
      {9, {50, 150}, {120, 150}, {30, 100, 230, 200}},
      {9, {10, 150}, {120, 150}, {0, 100, 200, 200}},  // past the left edge: left 0, same width
      {9, {1950, 1070}, {200, 150}, {W - 200, H - 100, W, H}},
      {0, {0, 0}, {}, {100, 100, 300, 200}},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(Is(DragHandle(c.handle, s, s, c.p, c.last, W, H), c.want)) << c.handle;
}

// The bar is 28 high above the top and at least 154 wide; near the right edge it ends at the
// region's right; on the top edge it goes below; spanning top to bottom it sits inside at the
// bottom right: 400 − 154 = 246.
TEST(ScreenRegionGeometry, TheBarGoesAboveBelowOrInsideTheRectangle) {
  struct Case {
    RECT r;
    RECT bar;
  } cases[] = {
      {{100, 100, 400, 300}, {100, 72, 400, 100}},      // above, as wide as the region
      {{100, 100, 150, 300}, {100, 72, 254, 100}},      // narrow: 154 from the left
      {{1850, 100, 1900, 300}, {1746, 72, 1900, 100}},  // narrow near the right edge
      {{100, 0, 400, 300}, {100, 300, 400, 328}},       // top edge: below
      {{100, 0, 400, H}, {400 - 154, H - 28, 400, H}},  // top and bottom: inside
      {{97, 97, 403, 303}, {97, 69, 403, 97}},          // the broadcast frame's bar
  };
  for (const Case& c : cases) EXPECT_TRUE(Is(PlaceControlBar(c.r, W, H), c.bar)) << c.r.left;
}

TEST(ScreenRegionGeometry, TheEscapeTipSitsAboveOrInsideTheTopLeftCorner) {
  // The tip is 88 × 24, 2 above the top; with the top at 20 it moves inside by 3; near the right
  // edge it ends at the region's right: 1900 − 88 = 1812.
  EXPECT_TRUE(Is(PlaceEscTip(RECT{100, 100, 400, 300}, W), RECT{100, 74, 188, 98}));
  EXPECT_TRUE(Is(PlaceEscTip(RECT{100, 20, 400, 300}, W), RECT{103, 23, 191, 47}));
  EXPECT_TRUE(Is(PlaceEscTip(RECT{1880, 100, 1900, 300}, W), RECT{1812, 74, 1900, 98}));
}

TEST(ScreenRegionGeometry, ClippingToTheScreenCanGiveNothing) {
  // Grown by 3 it is −3..103 and clipped to 0..103.
  EXPECT_TRUE(Is(ClipToScreen(Grow(RECT{0, 0, 100, 100}, 3), W, H), RECT{0, 0, 103, 103}));
  EXPECT_TRUE(Is(ClipToScreen(RECT{-1, -1, -1, -1}, W, H), RECT{0, 0, 0, 0}));
}

TEST(ScreenRegionGeometry, ThePickerFollowsTheCursorOutOfItsDeadZone) {
  // 320 × 240 centred on the point: 10 − 160 = −150, 10 − 120 = −110.
  RECT r = picker::InitialRegion(POINT{10, 10});
  EXPECT_TRUE(Is(r, RECT{-150, -110, 170, 130}));  // not clamped at creation
  // Inside the dead zone nothing moves.
  EXPECT_FALSE(picker::Follow(r, POINT{15, 15}, W, H));
  EXPECT_TRUE(Is(r, RECT{-150, -110, 170, 130}));
  // The first move clamps.
  EXPECT_TRUE(picker::Follow(r, POINT{-110, 15}, W, H));
  EXPECT_TRUE(Is(r, RECT{8, 8, 328, 248}));

  // The dead zone lies 48 inside the region's sides, 548..772 by 348..492; past it the region's
  // edge goes 48 beyond the pointer, e.g. 900 + 48 = 948, 310 − 48 = 262.
  struct Case {
    POINT p;
    RECT want;
  } cases[] = {
      {{548, 400}, {500, 300, 820, 540}},  // on the dead zone's left edge: no move
      {{528, 400}, {480, 300, 800, 540}},  // 20 left of the dead zone
      {{900, 400}, {628, 300, 948, 540}},  // right column
      {{600, 310}, {500, 262, 820, 502}},  // top row
      {{600, 530}, {500, 338, 820, 578}},  // bottom row
      {{400, 250}, {352, 202, 672, 442}},  // top-left corner cell moves both ways
      {{1915, 1075}, {W - 328, H - 248, W - 8, H - 8}},
  };
  for (const Case& c : cases) {
    RECT region{500, 300, 820, 540};
    picker::Follow(region, c.p, W, H);
    EXPECT_TRUE(Is(region, c.want)) << c.p.x << "," << c.p.y;
    // The size stays 320 × 240 in every case.
    EXPECT_EQ(region.right - region.left, 320);
    EXPECT_EQ(region.bottom - region.top, 240);
  }
}

TEST(ScreenRegionGeometry, ThePickerTipGoesInsideNearTheTop) {
  // The tip is 98 × 22, 2 inside the top-left while the top is 32 or less; at 33 it goes above, at
  // 33 − 32 = 1.
  EXPECT_TRUE(Is(picker::TipRect(RECT{100, 20, 420, 260}), RECT{102, 22, 200, 44}));
  EXPECT_TRUE(Is(picker::TipRect(RECT{100, 32, 420, 272}), RECT{102, 34, 200, 56}));
  EXPECT_TRUE(Is(picker::TipRect(RECT{100, 33, 420, 273}), RECT{102, 1, 200, 23}));
}
