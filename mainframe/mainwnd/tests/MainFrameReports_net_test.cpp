// The reports the sound pad and the delayed play report send, as the statistics service gets
// them from a headless main window.
#include <string>
#include <thread>

#include "BoboIni.h"
#include "FrameTestFixture.h"
#include "peers/StatService.h"
#include "testsupport/Wait.h"
#include "win32/HotKey.h"

namespace {

// The statistics host points at the local service before the frame is created, so every report the
// frame sends reaches `service`.
class FrameReportsTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    SetAppSetting(L"StatHost", win32::FromUtf8(service.Host()));
    SetAppSetting(L"LinkCounterHost", L"http://127.0.0.1:9");
    CreateFrame();
  }

  // The function-usage reports of that action that arrived, once `count` of them did and a
  // moment more passed in which one too many would show.
  std::vector<peers::StatReport> Reports(const std::string& action, size_t count) {
    // Keeps the reports whose mtd parameter is "func" and whose first argument is the action's
    // code.
    const auto of = [&] {
      std::vector<peers::StatReport> found;
      for (const peers::StatReport& report : service.Reports())
        if (report.params.count("mtd") && report.params.at("mtd") == "func" &&
            !report.args.empty() && report.args[0] == action)
          found.push_back(report);
      return found;
    };
    testsupport::WaitUntil([&] { return of().size() >= count; }, testsupport::kEventLimitMs, 10);
    // After `count` have arrived, this waits up to 300 for one more report, so one report too many
    // would show in the result.
    service.WaitForReports(service.Reports().size() + 1, 300);
    return of();
  }

  void Post(UINT message, WPARAM wParam) {
    PostMessageW(frame->GetHWND(), message, wParam, 0);
    // Drain runs the posted message's handler before the next step.
    duitest::Drain();
  }

  peers::StatService service{"signcode", "R7cK2mWq9XvT4hLp8ZsN3dGy6BfJ0aEu"};
};

TEST_F(FrameReportsTest, CtrlQThreeTimesReportsThePadOnceAndItsButtonEveryTime) {
  // The hotkey posted three times gives one pad report; each of the two button clicks then adds
  // one, making three.
  for (int i = 0; i < 3; ++i) Post(WM_HOTKEY, 0);
  ASSERT_EQ(Reports("1353", 1).size(), 1u);
  DuiLib::CButtonUI padButton;
  padButton.SetName(L"btnSound");
  Send(L"click", &padButton);
  Send(L"click", &padButton);
  const auto reports = Reports("1353", 3);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].args.at(4), "0");
  EXPECT_EQ(reports[0].args.at(5), "");
}

TEST_F(FrameReportsTest, TheDelayedReportIsSentOnlyWhileArmedAndWithTheNewestTexts) {
  CDelayedPlayReport& report = frame->DelayedReport();
  report.Arm(L"gone", L"early");
  // Disarmed from another thread, the first tick sends nothing.
  std::thread engine([&] { report.Disarm(); });
  engine.join();
  Post(WM_TIMER, kTimerDelayedReport);
  report.Arm(L"a", L"b");
  // The second Arm replaces the first one's texts, and of the two ticks only one sends. The texts
  // come as "[first,second]".
  report.Arm(L"5d41402a", L"歌名");
  Post(WM_TIMER, kTimerDelayedReport);
  Post(WM_TIMER, kTimerDelayedReport);
  const auto reports = Reports("1364", 1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].args.at(4), "0");
  EXPECT_EQ(reports[0].args.at(5), "[5d41402a,歌名]");
}

TEST_F(FrameReportsTest, TheFullScreenBroadcastIsReportedOncePerStart) {
  Post(kMsgMainCommand, kCmdBroadcastFullScreen);
  // The second command comes while the broadcast runs, so only one report arrives.
  Post(kMsgMainCommand, kCmdBroadcastFullScreen);  // already running: ignored
  const auto reports = Reports("1354", 1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].args.at(4), "0");
  EXPECT_EQ(reports[0].args.at(5), "");
}

}  // namespace
