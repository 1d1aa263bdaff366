// The preview's recording mark and phone-screen guides.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "PreviewCanvas.h"
#include "VideoType.h"
#include "win32/Time.h"
#include "win32/Window.h"

namespace {

HWND GuideWindow() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"CvsGuideTest";
    return RegisterClassW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExW(0, L"CvsGuideTest", L"", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr,
                         nullptr, nullptr);
}

// Pixel (x, y) of the surface, y counted from the top.
const unsigned char* At(const PreviewCanvas& c, int x, int y) {
  return static_cast<const unsigned char*>(c.SurfaceBits()) + (479 - y) * kFrameRowBytes + 3 * x;
}

int RedPixels(const PreviewCanvas& c, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const unsigned char* p = At(c, x, y);
      n += p[2] > 150 && p[1] < 80 && p[0] < 80;
    }
  return n;
}

}  // namespace

TEST(PreviewMark, ReadsHoursMinutesAndSecondsInTwoDigits) {
  struct Case {
    DWORD ms;
    bool video;
    const wchar_t* text;
  } const cases[] = {{0, false, L"00:00:00 录音中…"},
                     {61000, false, L"00:01:01 录音中…"},
                     {61999, true, L"00:01:01 录像中…"},
                     {36005000, true, L"10:00:05 录像中…"}};
  for (const Case& c : cases) EXPECT_EQ(PreviewCanvas::MarkText(c.ms, c.video), c.text) << c.ms;
}

TEST(PreviewMark, GuidesStandAt187And453AndTheMarkIsRed) {
  std::atomic<std::uint64_t> now{1'000'000'000'000};
  win32::SetMonotonicClockForTest([&] { return now.load(); });
  HWND window = GuideWindow();
  {
    PreviewCanvas canvas;
    canvas.Bind(window);
    ASSERT_NE(canvas.SurfaceBits(), nullptr);
    const std::vector<unsigned char> black(kFrameBytes, 0);
    canvas.Draw(black.data());
    for (int x : {187, 453}) {
      EXPECT_GT(At(canvas, x, 15)[0], 200) << x;  // a dash from y 10 to 20
      EXPECT_EQ(At(canvas, x, 25)[0], 0) << x;    // the gap after it
    }
    EXPECT_EQ(At(canvas, 300, 15)[0], 0);
    EXPECT_GT(At(canvas, 192, 0)[0], 200);  // a dash along the top edge
    EXPECT_EQ(RedPixels(canvas, 10, 10, 200, 50), 0);

    canvas.SetDrawRecordMark(true, false);
    canvas.Draw(black.data());
    now += 61'000'000'000ULL;
    canvas.Draw(black.data());
    EXPECT_GT(RedPixels(canvas, 10, 10, 200, 50), 20);
    canvas.SetDrawRecordMark(false, false);
    canvas.Draw(black.data());
    EXPECT_EQ(RedPixels(canvas, 10, 10, 170, 50), 0);
  }
  DestroyWindow(window);
  win32::SetMonotonicClockForTest({});
}
