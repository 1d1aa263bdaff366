// The preview's hint over the phone-screen guides follows the real pointer.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "PreviewCanvas.h"
#include "PreviewProbe.h"
#include "VideoType.h"
#include "XPointer.h"
#include "win32/Time.h"
#include "win32/Window.h"

// After our headers: X11's macros must not reach them.
#include "testsupport/ScreenPixel.h"

using namespace previewprobe;

TEST(PreviewOnScreen, ShowsThePhoneHintOnlyWhileThePointerIsOverThePreviewWithoutTheMark) {
  Pointer pointer;
  ASSERT_TRUE(pointer.ok());
  testsupport::ScreenPixels screen;
  ASSERT_TRUE(screen.Ok());
  win32::SetMonotonicClockForTest([] { return std::uint64_t{1'000'000'000'000}; });
  HWND window = GuideWindow(200, 200);
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_SHOWNOACTIVATE);
  ASSERT_TRUE(screen.WaitViewable(window));
  {
    PreviewCanvas canvas;
    canvas.Bind(window);
    ASSERT_NE(canvas.SurfaceBits(), nullptr);
    const std::vector<unsigned char> black(kFrameBytes, 0);
    const auto hintPixels = [&] { return RedPixels(canvas, 187, 10, 453, 50); };
    // The window hears the pointer come and go as events; each frame drawn after shows it.
    const auto heard = [&](bool over) {
      return testsupport::PumpUntil([&] { return win32::PointerMayBeOver(window) == over; });
    };

    pointer.MoveTo(100, 100);
    canvas.Draw(black.data());
    EXPECT_EQ(hintPixels(), 0);
    // The window's last pixel is inside, the next one not.
    pointer.MoveTo(519, 439);
    ASSERT_TRUE(heard(true));
    canvas.Draw(black.data());
    const int shown = hintPixels();
    EXPECT_GT(shown, 200);
    // Centred between the guides: as much red either side of the middle, nothing past them.
    const int left = RedPixels(canvas, 187, 10, 320, 50);
    EXPECT_NEAR(left, shown - left, shown / 5);
    EXPECT_EQ(RedPixels(canvas, 0, 10, 185, 50) + RedPixels(canvas, 456, 10, 640, 50), 0);
    pointer.MoveTo(520, 440);
    ASSERT_TRUE(heard(false));
    canvas.Draw(black.data());
    EXPECT_EQ(hintPixels(), 0);

    // While the mark shows, the hint does not: the same red with the pointer in or out.
    canvas.SetDrawRecordMark(true, true);
    canvas.Draw(black.data());
    const int markOnly = hintPixels();
    pointer.MoveTo(300, 300);
    ASSERT_TRUE(heard(true));
    canvas.Draw(black.data());
    EXPECT_EQ(hintPixels(), markOnly);
  }
  DestroyWindow(window);
  win32::SetMonotonicClockForTest({});
}

// The writer thread draws each frame through the window's DC: a child window shows it.
TEST(PreviewOnScreen, FramesDrawnFromTheWriterShowInAChildWindow) {
  Pointer pointer;
  ASSERT_TRUE(pointer.ok());
  pointer.MoveTo(1270, 1010);  // no hint over the picture
  testsupport::ScreenPixels screen;
  ASSERT_TRUE(screen.Ok());
  HWND top = GuideWindow(600, 100);
  ASSERT_NE(top, nullptr);
  ShowWindow(top, SW_SHOWNOACTIVATE);
  HWND child = CreateWindowExW(0, L"CvsGuideTest", L"", WS_CHILD | WS_VISIBLE, 0, 0, 320, 240, top,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  {
    PreviewCanvas canvas;
    canvas.Bind(child);
    std::vector<unsigned char> frame(kFrameBytes);
    for (size_t i = 0; i + 2 < frame.size(); i += 3) {
      frame[i] = 40;  // blue, green, red
      frame[i + 1] = 200;
      frame[i + 2] = 90;
    }
    std::thread writer([&] { canvas.Draw(frame.data()); });
    writer.join();
    EXPECT_EQ(screen.WaitFor(top, 20, 200, RGB(90, 200, 40)), RGB(90, 200, 40));
  }
  DestroyWindow(top);
}
