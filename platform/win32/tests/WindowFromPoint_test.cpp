/*
 * Checks which window a screen point hits and the move request that a press on a caption makes.
 * The fixture creates windows of the recording class with Make and keeps each one in made.
 * TearDown destroys them newest first, so children created after their parents go before those
 * parents.
 */
#include <gtest/gtest.h>

#include "WindowTestSupport.h"

using wintest::RecorderClass;

namespace {

class WindowFromPointTest : public wintest::HeadlessTest {
 protected:
  // The rectangle comes as left, top, right, bottom and is turned into the position and size
  // CreateWindowExW expects: {10, 10, 110, 110} becomes a 100 x 100 window at (10, 10), relative
  // to the parent when there is one.
  HWND Make(RECT r, DWORD style = WS_POPUP | WS_VISIBLE, HWND parent = nullptr, DWORD ex = 0) {
    HWND hwnd = CreateWindowExW(ex, RecorderClass(), L"", style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, parent, nullptr, nullptr, nullptr);
    made.push_back(hwnd);
    return hwnd;
  }
  void TearDown() override {
    for (auto it = made.rbegin(); it != made.rend(); ++it) DestroyWindow(*it);
  }
  std::vector<HWND> made;
};

TEST_F(WindowFromPointTest, FindsTheDeepestVisibleWindowTopmostFirst) {
  HWND topmost = Make({250, 0, 400, 100}, WS_POPUP | WS_VISIBLE, nullptr, WS_EX_TOPMOST);
  HWND low = Make({0, 0, 300, 300});  // created later, so stacked above the topmost one
  HWND child = Make({10, 10, 110, 110}, WS_CHILD | WS_VISIBLE, low);
  // A child's rectangle is relative to its parent. The parent child sits at (10, 10) in low, which
  // is at the origin, so inner covers (15, 15) to (60, 60) on screen and the point (20, 20) lands
  // in it.
  HWND inner = Make({5, 5, 50, 50}, WS_CHILD | WS_VISIBLE, child);
  HWND hiddenChild = Make({200, 200, 250, 250}, WS_CHILD, low);
  HWND above = Make({0, 250, 100, 400});  // created last: above the low window
  HWND hidden = Make({500, 500, 600, 600}, WS_POPUP);
  struct Case {
    POINT pt;
    HWND want;
  } cases[] = {
      {{20, 20}, inner},     // child of a child, in screen coordinates
      {{100, 100}, child},   // the child outside its own child
      {{220, 220}, low},     // a hidden child is no window there
      {{260, 50}, topmost},  // topmost wins over a window stacked above it
      {{50, 260}, above},    //
      {{550, 550}, nullptr}, {{900, 900}, nullptr},
  };
  (void)hiddenChild;
  (void)hidden;
  // A null answer is expected where no visible window covers the point, such as over the hidden
  // popup at (550, 550) or past every window at (900, 900).
  for (const Case& c : cases) EXPECT_EQ(WindowFromPoint(c.pt), c.want) << c.pt.x << "," << c.pt.y;
}

TEST_F(WindowFromPointTest, CaptionButtonDownAsksForADesktopMove) {
  HWND top = Make({0, 0, 100, 100});
  HWND child = Make({0, 0, 10, 10}, WS_CHILD | WS_VISIBLE, top);
  // Called once first and its result dropped, so that a request left behind by an earlier test
  // cannot satisfy the checks below.
  win32::TakeMoveDragRequest();
  DefWindowProcW(top, WM_NCLBUTTONDOWN, HTCLIENT, MAKELPARAM(5, 6));
  DefWindowProcW(child, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(5, 6));
  EXPECT_EQ(win32::TakeMoveDragRequest(), nullptr) << "not the caption, or not a top-level";
  // The x of -5 passes through WORD so that MAKELPARAM keeps its low 16 bits; reading it back as
  // -5 requires the low word to be taken as signed.
  DefWindowProcW(top, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(static_cast<WORD>(-5), 6));
  POINT at{};
  // Returns the top-level window the move was asked for and fills the point of the press; the last
  // check expects the request to be gone after this call.
  EXPECT_EQ(win32::TakeMoveDragRequest(&at), top);
  EXPECT_EQ(at.x, -5);
  EXPECT_EQ(at.y, 6);
  EXPECT_EQ(win32::TakeMoveDragRequest(), nullptr) << "taken once";
}

}  // namespace
