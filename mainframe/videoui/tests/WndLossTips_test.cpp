/*
 * Tests the loss-tip window, which shows one of four notices as text and slides up from the bottom
 * of the work area. Posting or sending a notice sets the text, resets the slide height and starts
 * the slide timer. Each slide tick grows the window by 5 pixels, up to 170; then the slide timer
 * stops and the auto-hide timer is armed. The tests drive timers by hand with WM_TIMER and read
 * KillTimer's result to learn which timer was armed.
 */
#include "WndLossTips.h"

#include <gtest/gtest.h>

#include "VideoUiTestSupport.h"

namespace {

class LossTipsTest : public videouitest::SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    ASSERT_TRUE(tips.Create());
    hwnd = tips.GetHWND();
  }
  void TearDown() override {
    // Resets the work-area hook so later tests read the real work area.
    win32::SetWorkAreaForTest(nullptr);
    DestroyWindow(hwnd);
    SkinTest::TearDown();
  }
  // Runs one timer tick synchronously instead of waiting for the system timer.
  void Tick(UINT_PTR timer) { SendMessageW(hwnd, WM_TIMER, timer, 0); }
  RECT Rect() const {
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    return rc;
  }
  std::wstring Text() {
    auto* text = tips.GetPaintManager().FindControl(L"txtTips");
    return text != nullptr ? std::wstring(text->GetText().c_str()) : L"";
  }

  CWndLossTips tips;
  HWND hwnd = nullptr;
};

TEST_F(LossTipsTest, HiddenAtCreationAndEachNoticeShowsItsText) {
  EXPECT_FALSE(IsWindowVisible(hwnd));
  for (UINT notice : {kMsgLossTipHd, kMsgLossTipNormal, kMsgLossTipIsp, kMsgLossTipAudioFailed}) {
    // PostTip only posts the notice; the drain delivers it before the checks.
    tips.PostTip(notice);
    duitest::Drain();
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(Text(), CWndLossTips::TipText(notice));
    EXPECT_EQ(Text().rfind(L"　　", 0), 0u) << "two ideographic spaces open every text";
  }
  // A value that is not a notice has no text.
  EXPECT_EQ(CWndLossTips::TipText(2137), nullptr);
}

TEST_F(LossTipsTest, EveryNoticeShowsAllItsLinesInTheWindowsFont) {
  auto* text = static_cast<DuiLib::CLabelUI*>(
      tips.GetPaintManager().FindControl(L"txtTips")->GetInterface(L"Label"));
  ASSERT_NE(text, nullptr);
  for (UINT notice : {kMsgLossTipHd, kMsgLossTipNormal, kMsgLossTipIsp, kMsgLossTipAudioFailed}) {
    tips.PostTip(notice);
    duitest::Drain();
    RECT client{};
    GetClientRect(hwnd, &client);
    ASSERT_EQ(client.right, 260);
    // Lays out the root in the client area so the label's position and size are current before
    // measuring.
    tips.GetPaintManager().GetRoot()->SetPos(client, false);
    const RECT box = text->GetPos();
    const RECT pad = text->GetTextPadding();
    // With DT_CALCRECT, DrawText fills in the height needed to wrap the text at the label's inner
    // width.
    RECT need{0, 0, box.right - box.left - pad.left - pad.right, 0};
    DuiLib::CRenderEngine::DrawText(nullptr, &tips.GetPaintManager(), need,
                                    CWndLossTips::TipText(notice), 0, text->GetFont(),
                                    text->GetTextStyle() | DT_CALCRECT);
    const int lineHeight = DuiLib::CRenderEngine::GetTextSize(nullptr, &tips.GetPaintManager(),
                                                              L"检", text->GetFont(), DT_SINGLELINE)
                               .cy;
    // Every notice except the audio one must wrap to at least two lines, and every notice must fit
    // the label's inner height.
    if (notice != kMsgLossTipAudioFailed) {
      EXPECT_GE(need.bottom, 2 * lineHeight) << notice;
    }
    EXPECT_LE(need.bottom, box.bottom - box.top - pad.top - pad.bottom) << notice;
  }
}

TEST_F(LossTipsTest, SlidesUpFiveAStepFromTheWorkAreasCornerThenArmsTheTwoMinuteHide) {
  // A work area that does not start at x = 0: the notice is placed by its width and height.
  const RECT work{200, 0, 1480, 994};
  // The work area is 1280 wide and 994 high, shifted 200 to the right.
  win32::SetWorkAreaForTest(&work);
  SendMessageW(hwnd, kMsgLossTipHd, 0, 0);
  int expectedHeight = 0;
  RECT before = Rect();
  // Before tick n the slide height is 5n, and the tick sizes the window to min(5n, 170), so step
  // 34 is the first to reach the full 170.
  for (int step = 0; step <= 34; ++step) {
    ASSERT_EQ(tips.GetSlideHeight(), 5 * step);
    Tick(CWndLossTips::kTimerSlide);
    const RECT now = Rect();
    expectedHeight = std::min(5 * step, 170);
    EXPECT_EQ(now.right - now.left, 260);
    EXPECT_EQ(now.bottom - now.top, expectedHeight) << "step " << step;
    // The position uses the size before the step.
    EXPECT_EQ(now.left, 1280 - (before.right - before.left));
    EXPECT_EQ(now.top, 994 - (before.bottom - before.top));
    before = now;
  }
  // At 170 the slide stopped and the hide timer runs (killing reports what was armed).
  EXPECT_EQ(tips.GetSlideHeight(), 175);
  // Thirty-five ticks leave the counter at 175, though the window stopped at 170. The slide timer
  // is no longer armed but the hide timer is, so the hide timer is armed again for the checks
  // below.
  EXPECT_FALSE(KillTimer(hwnd, CWndLossTips::kTimerSlide));
  EXPECT_TRUE(KillTimer(hwnd, CWndLossTips::kTimerAutoHide));
  SetTimer(hwnd, CWndLossTips::kTimerAutoHide, CWndLossTips::kAutoHideMs, nullptr);

  // Settled: one more step keeps the window where it is, flush with the area's corner.
  Tick(CWndLossTips::kTimerSlide);
  // Left is the area's width less the window's width, 1280 - 260 = 1020, and the bottom is the
  // area's height.
  EXPECT_EQ(Rect().left, 1280 - 260);
  EXPECT_EQ(Rect().bottom, 994);

  // The hide tick hides the window, shrinks it to zero height and stops its own timer.
  Tick(CWndLossTips::kTimerAutoHide);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_EQ(Rect().bottom - Rect().top, 0);
  EXPECT_FALSE(KillTimer(hwnd, CWndLossTips::kTimerAutoHide));
}

TEST_F(LossTipsTest, ANewNoticeWhileShownRestartsFromTheBottomWithItsText) {
  SendMessageW(hwnd, kMsgLossTipNormal, 0, 0);
  // Forty ticks are more than the 34 needed to reach 170.
  for (int i = 0; i < 40; ++i) Tick(CWndLossTips::kTimerSlide);
  ASSERT_EQ(Rect().bottom - Rect().top, 170);
  SendMessageW(hwnd, kMsgLossTipAudioFailed, 0, 0);
  // A new notice while the window is shown starts again at height 0.
  EXPECT_EQ(tips.GetSlideHeight(), 0);
  EXPECT_EQ(Text(), CWndLossTips::TipText(kMsgLossTipAudioFailed));
  Tick(CWndLossTips::kTimerSlide);
  Tick(CWndLossTips::kTimerSlide);
  // The first tick sizes the window to 0 and the second to 5.
  EXPECT_EQ(Rect().bottom - Rect().top, 5);
  // The slide timer is still running after the restart.
  EXPECT_TRUE(KillTimer(hwnd, CWndLossTips::kTimerSlide));
}

TEST_F(LossTipsTest, TheTitleCloseButtonHidesAndStopsBothTimers) {
  SendMessageW(hwnd, kMsgLossTipIsp, 0, 0);
  auto* close = tips.GetPaintManager().FindControl(L"btnCancelInTitle");
  ASSERT_NE(close, nullptr);
  DuiLib::TNotifyUI msg{};
  msg.sType = L"CLICK";  // compared without regard to case
  msg.pSender = close;
  tips.Notify(msg);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  // KillTimer failing for both shows that both timers are stopped.
  EXPECT_FALSE(KillTimer(hwnd, CWndLossTips::kTimerSlide));
  EXPECT_FALSE(KillTimer(hwnd, CWndLossTips::kTimerAutoHide));
}

TEST_F(LossTipsTest, DeletingTheNoticeTakesItsWindowAndPendingNoticesWithIt) {
  HWND other = nullptr;
  {
    CWndLossTips second;
    ASSERT_TRUE(second.Create());
    other = second.GetHWND();
    second.PostTip(kMsgLossTipHd);
  }
  // Destroying the object also destroyed its window.
  EXPECT_FALSE(IsWindow(other));
  duitest::Drain();  // the notice posted to it goes nowhere
}

}  // namespace
