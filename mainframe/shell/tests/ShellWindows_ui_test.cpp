// The skin chooser, the new-user guide and the about window on a real display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AboutWnd.h"
#include "MgrSkinSwitch.h"
#include "NewGuideWnd.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Strings.h"

// Last: the X headers define short macro names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "win32/Path.h"

namespace {

// The colour (0xRRGGBB) the screen shows at a point; -1 when it cannot be read.
long ScreenPixel(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return -1;
  long colour = -1;
  if (XImage* image =
          XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap)) {
    colour = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return colour;
}

// Pumps until the screen shows the colour at the point; the last colour seen.
long WaitForScreen(int x, int y, long colour) {
  long seen = -1;
  duitest::PumpUntil([&] { return (seen = ScreenPixel(x, y)) == colour; });
  return seen;
}

// Colours as drawn: each channel within 2 of the other's.
bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -2 || d > 2) return false;
  }
  return true;
}

class ShellWindowsOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
    DuiLib::CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
  }
};

TEST_F(ShellWindowsOnScreen, TheChoosersBlackIsSeeThroughOverTheMainWindow) {
  duitest::LayoutWindow main(
      L"<Window size=\"1000,300\"><Container name=\"whole\" bkcolor=\"#FFCC2020\"/></Window>");
  HWND hwnd = main.Open(1000, 300);
  MoveWindow(hwnd, 0, 0, 1000, 300, TRUE);
  ASSERT_EQ(WaitForScreen(500, 150, 0xCC2020), 0xCC2020);
  CMgrSkinSwitch skins(&hwnd, &main.pm, nullptr, nullptr);
  skins.ShowSkinWindow(POINT{900, 8}, &main);
  RECT at{};
  GetWindowRect(skins.GetChooser().GetWindow()->GetHWND(), &at);
  // The panel shows; above it, where the chooser is black, the main window does.
  EXPECT_EQ(WaitForScreen(at.left + 110, at.top + 97, 0xF4F4F4), 0xF4F4F4);
  EXPECT_EQ(WaitForScreen(at.left + 110, at.top + 1, 0xCC2020), 0xCC2020);
  EXPECT_EQ(WaitForScreen(at.left + 110, at.top + 110, 0xCC2020), 0xCC2020);
}

TEST_F(ShellWindowsOnScreen, TheGuideShowsItsPageWithTheNextAndCloseAreas) {
  duitest::LayoutWindow main(
      L"<Window size=\"1000,700\"><Container name=\"whole\" bkcolor=\"#FFFFFFFF\"/></Window>");
  HWND hwnd = main.Open(1000, 700);
  MoveWindow(hwnd, 0, 0, 1000, 700, TRUE);
  ASSERT_EQ(WaitForScreen(300, 300, 0xFFFFFF), 0xFFFFFF);
  NewGuideWnd guide;
  guide.Create(hwnd, L"新手指引", 0x56000000, 0x100);
  guide.ShowGuide();
  // Over the main window: the page's own colour, its next (green) and close (red) areas.
  const struct {
    POINT at;
    uint32_t colour;
  } spots[] = {{{300, 300}, 0x2D4A6E}, {{800, 610}, 0x5CAB1A}, {{880, 610}, 0xCC4033}};
  for (const auto& spot : spots) {
    long seen = -1;
    duitest::PumpUntil([&] {
      seen = ScreenPixel(spot.at.x, spot.at.y);
      return seen >= 0 && Near(static_cast<uint32_t>(seen), spot.colour);
    });
    EXPECT_TRUE(seen >= 0 && Near(static_cast<uint32_t>(seen), spot.colour))
        << std::hex << seen << " at " << std::dec << spot.at.x << "," << spot.at.y;
  }
}

TEST_F(ShellWindowsOnScreen, TheAboutWindowShowsTheVersionText) {
  CAboutWnd about(AboutVersionCalls{});
  HWND hwnd = about.Create(nullptr, L"关于", 0x10CF0000, 0x100);
  ASSERT_NE(hwnd, nullptr);
  about.CenterWindow();
  ::ShowWindow(hwnd, SW_SHOW);
  DuiLib::CControlUI* version = about.GetPaintManager().FindControl(L"txtVersion");
  ASSERT_EQ(version->GetText(), L"Corvane Tembra2.5.1.7");
  // The text's dark pixels on the window's white, once laid out and painted.
  int dark = 0;
  duitest::PumpUntil([&] {
    dark = 0;
    for (uint32_t p : duitest::Pixels(hwnd, version->GetPos()))
      if (duitest::Rgb(p) < 0x808080) ++dark;
    return dark > 100;
  });
  EXPECT_GT(dark, 100);
  DestroyWindow(hwnd);
}

}  // namespace
