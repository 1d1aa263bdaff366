// A control under the real pointer: hot while the pointer is over it, cool once it leaves.
#include <gtest/gtest.h>

#include "testsupport/DuiTestSupport.h"

// After our headers: X11's macros must not reach them.
#include <X11/Xlib.h>

using namespace DuiLib;

namespace {

TEST(HoverOnScreen, AHotButtonCoolsDownWhenThePointerLeavesTheWindow) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  ::Window root, child;
  int startX = 0, startY = 0, wx, wy;
  unsigned int mask;
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &startX, &startY, &wx, &wy,
                &mask);
  auto moveTo = [&](int x, int y) {
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XFlush(display);
  };

  duitest::LayoutWindow w{
      LR"(<Window size="160,100"><VerticalLayout>
      <Button name="btn" height="100"/></VerticalLayout></Window>)"};
  HWND hwnd = w.Open(160, 100);
  ASSERT_NE(hwnd, nullptr);
  MoveWindow(hwnd, 1000, 800, 160, 100, TRUE);  // far from other tests' windows
  auto* button = w.Find<CButtonUI>(L"btn");
  ASSERT_NE(button, nullptr);
  auto hot = [&] { return (button->GetButtonState() & UISTATE_HOT) != 0; };

  int step = 0;
  EXPECT_TRUE(duitest::PumpUntil([&] {
    moveTo(1050 + (++step % 2), 850);
    return hot();
  }));
  moveTo(1220, 980);
  EXPECT_TRUE(duitest::PumpUntil([&] { return !hot(); }));

  moveTo(startX, startY);
  XCloseDisplay(display);
}

}  // namespace
