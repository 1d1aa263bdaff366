/*
 * Checks two groups of helpers. The stopwatch runs against a fake monotonic clock counting
 * nanoseconds and a sink that captures debug output, so elapsed times and written lines are exact.
 * The window-tree helpers run against plain windows built with the default window procedure.
 */
#include "WindowHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "testsupport/Windows.h"
#include "win32/Debug.h"
#include "win32/Time.h"
#include "win32/Window.h"

namespace {

class StopwatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock reads the fixture's atomic counter, which the tests advance by hand.
    win32::SetMonotonicClockForTest([this] { return now_.load(); });
    win32::SetDebugOutputSink([this](std::string_view text) { lines_.emplace_back(text); });
  }
  void TearDown() override {
    win32::SetDebugOutputSink(nullptr);
    win32::SetMonotonicClockForTest(nullptr);
  }
  std::atomic<std::uint64_t> now_{1'000'000'000};
  std::vector<std::string> lines_;
};

TEST_F(StopwatchTest, EnabledWritesElapsedMicrosecondsOnceAtTheEnd) {
  {
    CStopwatch watch(L"mainwnd destroy", true);
    now_ += 1'234'567;  // 1234.567 us: whole microseconds are kept
    EXPECT_EQ(watch.Format(), L"sp_in_microsecond:mainwnd destroy:1234\n");
    EXPECT_TRUE(lines_.empty());
    now_ += 1'000;
  }
  ASSERT_EQ(lines_.size(), 1u);
  // The destructor writes once, with the total of 1'235'567 ns cut to 1235 us.
  EXPECT_EQ(lines_[0], "sp_in_microsecond:mainwnd destroy:1235\n");
}

TEST_F(StopwatchTest, DisabledWritesNothingButStillMeasuresAfterQueryCounter) {
  {
    CStopwatch watch(L"quiet", false);
    watch.QueryCounter();
    now_ += 300'000'000;
    // 300'000'000 ns is 300000 us; when disabled, the destructor writes nothing.
    EXPECT_EQ(watch.Format(), L"sp_in_microsecond:quiet:300000\n");
  }
  EXPECT_TRUE(lines_.empty());
}

class BrowserViewTest : public testsupport::HeadlessTest {
 protected:
  static HWND Make(HWND parent) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"BrowserViewTest";
    // Registration after the first fails, but the class stays registered, so each call can still
    // create a window.
    RegisterClassExW(&wc);
    return CreateWindowExW(0, L"BrowserViewTest", L"", parent ? WS_CHILD : WS_POPUP, 0, 0, 10, 10,
                           parent, nullptr, nullptr, nullptr);
  }
};

TEST_F(BrowserViewTest, ThirdLevelFirstChildIsThePageView) {
  HWND control = Make(nullptr);
  Make(control);  // an older sibling, lower in the stacking order, is not on the way
  HWND first = Make(control);
  HWND second = Make(first);
  // At this point control, first and second make only two levels; the third-level view does not
  // exist yet.
  EXPECT_EQ(GetBrowserViewWindow(control), nullptr) << "two levels only";
  HWND view = Make(second);
  // The path follows first children: control, first, second, view.
  EXPECT_EQ(GetBrowserViewWindow(control), view);
  EXPECT_EQ(GetBrowserViewWindow(nullptr), nullptr);
  DestroyWindow(control);
}

TEST_F(BrowserViewTest, RectInParentIsTheClientRectOrThePlaceInTheParentsClientArea) {
  HWND top = Make(nullptr);
  MoveWindow(top, 100, 50, 400, 300, FALSE);
  HWND child = Make(top);
  MoveWindow(child, 20, 30, 120, 80, FALSE);
  RECT rc{};
  // With no parent the result is the client rectangle, with its origin at 0, 0.
  GetRectInParent(rc, child, nullptr);
  EXPECT_EQ(rc.left, 0);
  EXPECT_EQ(rc.right, 120);
  EXPECT_EQ(rc.bottom, 80);
  // In the parent's client area, the origin (20, 30) plus the size 120 x 80 gives a right and
  // bottom of 140 and 110.
  GetRectInParent(rc, child, top);
  EXPECT_EQ(rc.left, 20);
  EXPECT_EQ(rc.top, 30);
  EXPECT_EQ(rc.right, 140);
  EXPECT_EQ(rc.bottom, 110);
  // The plain popup has no frame, so the child's screen left is 100 + 20.
  EXPECT_EQ(WindowRectOf(child).left, 120) << "the screen rectangle";
  DestroyWindow(top);
}

}  // namespace
