// The message box on a real display: what the X server shows holds the Chinese text.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "MessageBox.h"
#include "VLMessageBoxDialog.h"
#include "testsupport/Sandbox.h"
#include "win32/Strings.h"

// Last: the X headers define short macro names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "win32/Path.h"

namespace {

// Pixels of a screen area clearly darker than the box's white background; -1 while the server
// cannot show the window (a window manager may not have mapped its frame yet).
int DarkPixelsOnScreen(unsigned long xwindow, const RECT& area) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return -1;
  int dark = -1;
  XImage* image = XGetImage(display, xwindow, area.left, area.top, area.right - area.left,
                            area.bottom - area.top, AllPlanes, ZPixmap);
  if (image != nullptr) {
    dark = 0;
    for (int y = 0; y < area.bottom - area.top; ++y)
      for (int x = 0; x < area.right - area.left; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        if (((p >> 16) & 0xFF) < 0xC0 && ((p >> 8) & 0xFF) < 0xC0 && (p & 0xFF) < 0xC0) ++dark;
      }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return dark;
}

int g_textDark = -1;
int g_emptyDark = -1;

void CheckScreen(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = FindWindowW(L"Warning", nullptr);
  if (box == nullptr || !IsWindowVisible(box)) return;
  const unsigned long xwindow = win32::GetX11Window(box);
  if (xwindow == 0) return;
  // The single line sits at y 70 to 90 of the window, from x 100 (there is a picture).
  // Wait until the server shows the painted box: the band below the line turns white.
  const int empty = DarkPixelsOnScreen(xwindow, RECT{100, 100, 200, 125});
  static int tries = 0;
  if (empty != 0 && ++tries < 200) return;
  KillTimer(nullptr, id);
  g_emptyDark = empty;
  g_textDark = DarkPixelsOnScreen(xwindow, RECT{100, 70, 200, 90});
  PostMessageW(box, WM_CLOSE, 2, 0);
}

TEST(MessageBoxOnScreen, ShowsItsChineseText) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
  DuiLib::CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
  SetTimer(nullptr, 0, 15, &CheckScreen);
  EXPECT_EQ(ShowMessageBox(nullptr, L"摄像头被占用", L"提示", 0x40, L"确定"), 2);
  // Six characters of 12 pixels leave a good many dark pixels; the empty band below none.
  EXPECT_GT(g_textDark, 60);
  EXPECT_LT(g_textDark, 1000);
  EXPECT_EQ(g_emptyDark, 0);
}

}  // namespace
