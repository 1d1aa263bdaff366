#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "win32/Gdi.h"

using wintest::PumpUntil;
using wintest::Recorder;
using wintest::RecorderClass;

namespace {

TEST(GtkHostTest, WindowsGetNativeWindowsAndShowTheirPaintedSurface) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  int paints = 0;
  Recorder::Instance().hook = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT&) {
    if (msg != WM_PAINT) return false;
    ++paints;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH b = CreateSolidBrush(RGB(0, 128, 255));
    FillRect(dc, &ps.rcPaint, b);
    DeleteObject(b);
    EndPaint(hwnd, &ps);
    return true;
  };
  HWND top = CreateWindowExW(0, RecorderClass(), L"Velnor Host", WS_POPUP | WS_VISIBLE, 40, 40, 200,
                             120, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  HWND child = CreateWindowExW(0, RecorderClass(), L"", WS_CHILD | WS_VISIBLE, 10, 10, 64, 48, top,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return paints >= 2 && win32::GetX11Window(child) != 0; }));
  EXPECT_NE(win32::GetX11Window(top), 0u);
  EXPECT_NE(win32::GetX11Window(top), win32::GetX11Window(child));
  std::vector<BYTE> px;
  int w = 0, h = 0;
  ASSERT_TRUE(win32::ReadWindowPixels(top, px, w, h));
  EXPECT_EQ(px[1], 128);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN) > 0, true);
  POINT p;
  EXPECT_TRUE(GetCursorPos(&p));

  // A move made by the program reaches the window and comes back as its rectangle.
  MoveWindow(top, 60, 70, 300, 150, TRUE);
  RECT r;
  GetClientRect(top, &r);
  EXPECT_EQ(r.right, 300);
  DestroyWindow(top);
  EXPECT_FALSE(IsWindow(child));
  Recorder::Instance().hook = nullptr;
}

}  // namespace
