// A picture pushed into a layered window reaches the screen in place of what the window paints,
// and its clear pixels let what lies under the window show.
#include <gtest/gtest.h>

#include <vector>

#include "WindowTestSupport.h"
#include "win32/Gdi.h"

// After our headers: X11's macros must not reach them.
#include "testsupport/ScreenPixel.h"

using wintest::RecorderClass;

namespace {

TEST(LayeredOnDisplay, PushedPictureShowsAndItsClearPixelsAreCutOut) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  testsupport::ScreenPixels screen;
  ASSERT_TRUE(screen.Ok());
  const COLORREF under = RGB(0, 90, 200), painted = RGB(0, 200, 0);
  const wintest::ScopedHook hook([&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT&) {
    if (msg != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH b =
        CreateSolidBrush(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED ? painted : under);
    FillRect(dc, &ps.rcPaint, b);
    DeleteObject(b);
    EndPaint(hwnd, &ps);
    return true;
  });
  HWND below = CreateWindowExW(0, RecorderClass(), L"Velnor Under", WS_POPUP | WS_VISIBLE, 100, 100,
                               200, 100, nullptr, nullptr, nullptr, nullptr);
  HWND layered = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST, RecorderClass(), L"Velnor Lyric",
                                 WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
  EXPECT_EQ(screen.WaitFor(layered, 20, 20, painted), painted);

  // Left half opaque red, right half clear.
  std::vector<uint32_t> pixels(200 * 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) pixels[y * 200 + x] = x < 100 ? 0xFFFF0000 : 0;
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 200, -100, 1, 32, 0, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::copy(pixels.begin(), pixels.end(), static_cast<uint32_t*>(bits));
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, bmp);
  POINT from{0, 0};
  SIZE size{200, 100};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(
      UpdateLayeredWindow(layered, nullptr, nullptr, &size, mem, &from, 0, &blend, ULW_ALPHA));
  EXPECT_EQ(screen.WaitFor(layered, 20, 20, RGB(255, 0, 0)), RGB(255, 0, 0));
  EXPECT_EQ(screen.WaitFor(layered, 150, 50, under), under);
  // A repaint of the window does not cover the picture.
  InvalidateRect(layered, nullptr, TRUE);
  wintest::PumpUntil([] { return false; }, 200);
  EXPECT_EQ(screen.At(layered, 20, 20), RGB(255, 0, 0));

  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);
  DestroyWindow(layered);
  DestroyWindow(below);
}

}  // namespace
