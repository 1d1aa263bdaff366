#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "win32/Gdi.h"

// After our headers: X11's macros must not reach them.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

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

// The display's one pointer, moved and pressed as a user would; put back at the end.
class Pointer {
 public:
  Pointer() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    ::Window root, child;
    int wx, wy;
    unsigned int mask;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x_, &y_, &wx, &wy, &mask);
  }
  ~Pointer() {
    if (display_ == nullptr) return;
    MoveTo(x_, y_);
    XCloseDisplay(display_);
  }
  bool Ok() const { return display_ != nullptr; }
  void MoveTo(int x, int y) {
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
    XFlush(display_);
  }
  void Button(bool down) {
    XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
    XFlush(display_);
  }

 private:
  Display* display_;
  int x_ = 0, y_ = 0;
};

TEST(GtkHostTest, APointerLeavingATrackedWindowPostsOneMouseLeave) {
  ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
  Pointer pointer;
  ASSERT_TRUE(pointer.Ok());
  // Far from where other tests put their windows.
  HWND top = CreateWindowExW(0, RecorderClass(), L"Velnor Track", WS_POPUP | WS_VISIBLE, 1000, 800,
                             160, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  auto& rec = Recorder::Instance();
  auto count = [&](UINT msg) { return rec.Messages(top, {msg}).size(); };
  int step = 0;
  auto moveIn = [&] {
    rec.Take();
    return PumpUntil([&] {
      pointer.MoveTo(1050 + (++step % 2), 850);
      return count(WM_MOUSEMOVE) > 0;
    });
  };
  auto moveOut = [&] { pointer.MoveTo(1220, 980); };
  auto settle = [] { PumpUntil([] { return false; }, 200); };
  TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, top, 0};

  ASSERT_TRUE(moveIn());
  ASSERT_TRUE(TrackMouseEvent(&track));
  moveOut();
  EXPECT_TRUE(PumpUntil([&] { return count(WM_MOUSELEAVE) == 1; }));

  // One leave per request: in and out again without asking brings none.
  ASSERT_TRUE(moveIn());
  moveOut();
  settle();
  EXPECT_EQ(count(WM_MOUSELEAVE), 0u);
  // Asking once the pointer is outside answers at once.
  ASSERT_TRUE(TrackMouseEvent(&track));
  EXPECT_TRUE(PumpUntil([&] { return count(WM_MOUSELEAVE) == 1; }));

  // A withdrawn request brings none.
  ASSERT_TRUE(moveIn());
  ASSERT_TRUE(TrackMouseEvent(&track));
  TRACKMOUSEEVENT cancel{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_CANCEL, top, 0};
  ASSERT_TRUE(TrackMouseEvent(&cancel));
  moveOut();
  settle();
  EXPECT_EQ(count(WM_MOUSELEAVE), 0u);

  // Dragged out with the button held, the window keeps the pointer until the release.
  ASSERT_TRUE(moveIn());
  ASSERT_TRUE(TrackMouseEvent(&track));
  pointer.Button(true);
  EXPECT_TRUE(PumpUntil([&] { return count(WM_LBUTTONDOWN) == 1; }));
  moveOut();
  settle();
  EXPECT_EQ(count(WM_MOUSELEAVE), 0u);
  pointer.Button(false);
  EXPECT_TRUE(PumpUntil([&] { return count(WM_MOUSELEAVE) == 1; }));
  const auto order = rec.Messages(top, {WM_LBUTTONUP, WM_MOUSELEAVE});
  EXPECT_EQ(order, (std::vector<UINT>{WM_LBUTTONUP, WM_MOUSELEAVE}));
  DestroyWindow(top);
}

}  // namespace
