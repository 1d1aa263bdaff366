// What child windows paint must reach the screen, read back from the root window as a user
// sees it.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "WindowTestSupport.h"
#include "win32/Gdi.h"

// After our headers: X11's macros must not reach them.
#include "testsupport/ScreenPixel.h"

using wintest::PumpUntil;
using wintest::Recorder;
using wintest::RecorderClass;

namespace {

// Each window fills its client area with its own colour when painted; a window without a
// colour leaves its surface as it is.
class ChildPaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(win32::IsHeadless()) << "needs a display";
    ASSERT_TRUE(screen_.Ok());
    Recorder::Instance().hook = [this](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT&) {
      if (msg != WM_PAINT) return false;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (auto it = colours_.find(hwnd); it != colours_.end()) {
        HBRUSH b = CreateSolidBrush(it->second);
        FillRect(dc, &ps.rcPaint, b);
        DeleteObject(b);
      }
      EndPaint(hwnd, &ps);
      return true;
    };
  }
  void TearDown() override {
    for (HWND w : tops_) DestroyWindow(w);
    Recorder::Instance().hook = nullptr;
  }

  HWND Top(int x, int y, COLORREF colour) {
    HWND w = CreateWindowExW(0, RecorderClass(), L"Velnor Paint", WS_POPUP | WS_VISIBLE, x, y, 200,
                             140, nullptr, nullptr, nullptr, nullptr);
    colours_[w] = colour;
    tops_.push_back(w);
    return w;
  }
  HWND Child(HWND parent, int x, int y, COLORREF colour, bool painted = true) {
    HWND w = CreateWindowExW(0, RecorderClass(), L"", WS_CHILD | WS_VISIBLE, x, y, 80, 60, parent,
                             nullptr, nullptr, nullptr);
    if (painted) colours_[w] = colour;
    return w;
  }

  testsupport::ScreenPixels screen_;
  std::map<HWND, COLORREF> colours_;
  std::vector<HWND> tops_;
};

TEST_F(ChildPaintTest, ChildrenShowWhatTheyPaint) {
  const COLORREF topColour = RGB(0, 128, 255), childColour = RGB(255, 64, 0),
                 innerColour = RGB(32, 200, 96);
  HWND top = Top(80, 60, topColour);
  HWND child = Child(top, 20, 30, childColour);
  // A grandchild, placed within its parent.
  HWND inner = CreateWindowExW(0, RecorderClass(), L"", WS_CHILD | WS_VISIBLE, 40, 20, 30, 30,
                               child, nullptr, nullptr, nullptr);
  colours_[inner] = innerColour;
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(screen_.WaitFor(top, 30, 40, childColour), childColour);
  EXPECT_EQ(screen_.WaitFor(top, 70, 60, innerColour), innerColour);
  EXPECT_EQ(screen_.WaitFor(top, 150, 120, topColour), topColour);

  // A repaint asked for later shows too.
  colours_[child] = RGB(250, 250, 0);
  InvalidateRect(child, nullptr, TRUE);
  EXPECT_EQ(screen_.WaitFor(top, 30, 40, RGB(250, 250, 0)), RGB(250, 250, 0));
  // Uncovered, or shown again, it shows its surface without painting again.
  colours_.erase(child);
  HWND cover = CreateWindowExW(0, RecorderClass(), L"Velnor Cover", WS_POPUP | WS_VISIBLE, 60, 40,
                               200, 140, nullptr, nullptr, nullptr, nullptr);
  colours_[cover] = RGB(0, 0, 0);
  EXPECT_EQ(screen_.WaitFor(top, 30, 40, RGB(0, 0, 0)), RGB(0, 0, 0));
  DestroyWindow(cover);
  EXPECT_EQ(screen_.WaitFor(top, 30, 40, RGB(250, 250, 0)), RGB(250, 250, 0));
  ShowWindow(child, SW_HIDE);
  EXPECT_EQ(screen_.WaitFor(top, 30, 40, topColour), topColour);
  ShowWindow(child, SW_SHOW);
  EXPECT_EQ(screen_.WaitFor(top, 30, 40, RGB(250, 250, 0)), RGB(250, 250, 0));
  colours_[child] = RGB(250, 250, 0);
  // Moved within its parent, it shows at its new place.
  MoveWindow(child, 100, 60, 80, 60, TRUE);
  EXPECT_EQ(screen_.WaitFor(top, 110, 70, RGB(250, 250, 0)), RGB(250, 250, 0));
}

TEST_F(ChildPaintTest, AChildMovedIntoAnotherTopLevelShowsThere) {
  HWND first = Top(80, 260, RGB(0, 0, 200));
  HWND second = Top(320, 260, RGB(0, 200, 0));
  HWND child = Child(first, 10, 10, RGB(200, 0, 200));
  EXPECT_EQ(screen_.WaitFor(first, 20, 20, RGB(200, 0, 200)), RGB(200, 0, 200));
  SetParent(child, second);
  MoveWindow(child, 50, 40, 80, 60, TRUE);
  EXPECT_EQ(screen_.WaitFor(second, 60, 50, RGB(200, 0, 200)), RGB(200, 0, 200));
  EXPECT_EQ(screen_.WaitFor(first, 20, 20, RGB(0, 0, 200)), RGB(0, 0, 200));
}

// A writer thread draws into the window's DC and asks for a repaint that paints nothing itself.
TEST_F(ChildPaintTest, DrawingFromAnotherThreadThroughTheWindowDcShows) {
  HWND top = Top(560, 60, RGB(90, 90, 90));
  HWND canvas = Child(top, 20, 20, 0, false);
  ASSERT_TRUE(PumpUntil([&] { return win32::GetX11Window(canvas) != 0; }));
  const COLORREF frame = RGB(10, 220, 180), stretched = RGB(220, 180, 10);
  HDC dc = nullptr;
  std::thread writer([&] {
    dc = GetDC(canvas);
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 8, 8);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all{0, 0, 8, 8};
    HBRUSH b = CreateSolidBrush(frame);
    FillRect(mem, &all, b);
    DeleteObject(b);
    BitBlt(dc, 0, 0, 8, 8, mem, 0, 0, SRCCOPY);
    b = CreateSolidBrush(stretched);
    FillRect(mem, &all, b);
    DeleteObject(b);
    StretchBlt(dc, 40, 0, 40, 60, mem, 0, 0, 8, 8, SRCCOPY);
    InvalidateRect(canvas, nullptr, FALSE);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
  });
  writer.join();
  EXPECT_EQ(screen_.WaitFor(top, 24, 24, frame), frame);
  EXPECT_EQ(screen_.WaitFor(top, 90, 60, stretched), stretched);
  // Held by the writer for its whole life, as the preview does.
  ReleaseDC(canvas, dc);
}

}  // namespace
