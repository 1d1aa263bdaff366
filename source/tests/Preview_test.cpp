// The preview's recording mark and phone-screen guides.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "PreviewCanvas.h"
#include "PreviewProbe.h"
#include "VideoType.h"
#include "win32/Time.h"
#include "win32/Window.h"

using namespace previewprobe;

// MarkText shows the milliseconds as hours, minutes and seconds and drops the part below a second,
// so 61999 gives 00:01:01. Hours are not cut at 24, as 36005000 gives 10:00:05, and the second
// argument picks which of the two suffixes follows.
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
  // The test sets the monotonic clock, so the elapsed time the mark shows depends only on the
  // steps the test adds.
  std::atomic<std::uint64_t> now{1'000'000'000'000};
  win32::SetMonotonicClockForTest([&] { return now.load(); });
  // Off the screen: the hint over the guides follows the real pointer, which is never there.
  HWND window = GuideWindow(-1000, -1000);
  {
    PreviewCanvas canvas;
    // Binding makes the surface that SurfaceBits points at; the assert below stops the test if
    // there is none.
    canvas.Bind(window);
    ASSERT_NE(canvas.SurfaceBits(), nullptr);
    const std::vector<unsigned char> black(kFrameBytes, 0);
    canvas.Draw(black.data());
    // The vertical guides are dashed: y 15 lies inside a lit dash and y 25 in the dark gap after
    // it.
    for (int x : {187, 453}) {
      EXPECT_GT(At(canvas, x, 15)[0], 200) << x;  // a dash from y 10 to 20
      EXPECT_EQ(At(canvas, x, 25)[0], 0) << x;    // the gap after it
    }
    // Halfway between the guides the black frame shows through.
    EXPECT_EQ(At(canvas, 300, 15)[0], 0);
    EXPECT_GT(At(canvas, 192, 0)[0], 200);  // a dash along the top edge
    // No record mark has been asked for, so the top-left area has no red.
    EXPECT_EQ(RedPixels(canvas, 10, 10, 200, 50), 0);

    canvas.SetDrawRecordMark(true, false);
    canvas.Draw(black.data());
    // The clock moves on between two draws, so the mark has a nonzero time to show.
    now += 61'000'000'000ULL;
    canvas.Draw(black.data());
    EXPECT_GT(RedPixels(canvas, 10, 10, 200, 50), 20);
    canvas.SetDrawRecordMark(false, false);
    canvas.Draw(black.data());
    // With the mark turned off, the same area, cut to x 170, has no red left.
    EXPECT_EQ(RedPixels(canvas, 10, 10, 170, 50), 0);
  }
  DestroyWindow(window);
  win32::SetMonotonicClockForTest({});
}

// Three different frames are drawn, the third a repeat of the first. The set of pixels that differ
// from the frame must be the same each time and pure white, so the guides cover fixed pixels and
// copy the others unchanged.
TEST(PreviewMark, GuidesCoverTheSamePixelsOfEveryPictureAndLeaveTheRestAsItIs) {
  HWND window = GuideWindow(-1000, -1000);
  {
    PreviewCanvas canvas;
    canvas.Bind(window);
    ASSERT_NE(canvas.SurfaceBits(), nullptr);
    std::vector<std::vector<int>> guides;
    for (const unsigned step : {7u, 13u, 7u}) {
      std::vector<unsigned char> frame(kFrameBytes);
      for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<unsigned char>(i * step >> 2);
      canvas.Draw(frame.data());
      // The surface is bottom-up like the frame: pixel i of one is pixel i of the other.
      std::vector<int> covered;
      const auto* surface = static_cast<const unsigned char*>(canvas.SurfaceBits());
      for (int i = 0; i < kFrameWidth * kFrameHeight; ++i) {
        const unsigned char* s = surface + 4 * i;
        const unsigned char* f = frame.data() + 3 * i;
        // A pixel counts as uncovered only if its three colours match the frame and its fourth
        // byte is 255.
        if (s[0] == f[0] && s[1] == f[1] && s[2] == f[2] && s[3] == 255) continue;
        covered.push_back(i);
        ASSERT_TRUE(s[0] == 255 && s[1] == 255 && s[2] == 255) << "pixel " << i;
      }
      guides.push_back(covered);
    }
    // More than 1000 covered pixels shows the guides were really drawn, so the equal sets below
    // are not empty.
    ASSERT_GT(guides[0].size(), 1000u);
    EXPECT_EQ(guides[1], guides[0]);
    EXPECT_EQ(guides[2], guides[0]);
    for (int x : {187, 453}) {
      EXPECT_GT(At(canvas, x, 15)[0], 200) << x;
      EXPECT_GT(At(canvas, x, 455)[1], 200) << x;
    }
    EXPECT_GT(At(canvas, 192, 0)[2], 200);
  }
  DestroyWindow(window);
}
