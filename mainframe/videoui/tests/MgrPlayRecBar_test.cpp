/*
 * Drives CMgrPlayRecBar through two fakes and a hidden popup window. FakeMedia records pause,
 * volume and seek calls and scripts the position, duration and failures; FakeView records what the
 * bar would show, and the popup owns the position timer. Tests start playback with OnMediaStarted,
 * then press play, toggle mute, set levels or post timer ticks, and check both fakes. TearDown
 * calls Stop before destroying the window, so the timer goes first. VolumeForLevel's mapping from
 * slider level to library volume is checked against fixed values.
 */
#include "MgrPlayRecBar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/Windows.h"
#include "win32/Window.h"

namespace {

// Positions and durations are in units of 10,000,000 per second. So the 90 * kSecond duration
// shows as the range (0, 90).
constexpr std::int64_t kSecond = 10000000;

// The compositor's media calls, scripted and recorded.
struct FakeMedia : IPlayRecMedia {
  bool PauseMedia() override {
    calls.push_back("pause");
    return pauseOk;
  }
  bool SetVolume(long v) override {
    volumes.push_back(v);
    return true;
  }
  // The value handed over is taken as seconds: seeking to 37 records 37, not a tick count.
  bool SetPositions(std::int64_t* seconds) override {
    seeks.push_back(*seconds);
    return true;
  }
  // The position is written even when the read fails, so the bar must discard it on false.
  bool GetPositions(std::int64_t* ticks) override {
    *ticks = position;
    return readOk;
  }
  bool GetDuration(std::int64_t* ticks) override {
    *ticks = duration;
    return true;
  }
  std::vector<std::string> calls;
  std::vector<long> volumes;
  std::vector<std::int64_t> seeks;
  std::int64_t position = 0;
  std::int64_t duration = 90 * kSecond;
  bool pauseOk = true;
  bool readOk = true;
};

// The panel's bar, as far as the manager drives it.
struct FakeView : IPlayRecBarView {
  void ShowRecordBar(bool show) override { shown = show; }
  void SetRecordBarPlaying(bool p) override { playing = p; }
  void SetRecordBarTime(int s) override { time = s; }
  void SetRecordBarRange(int lo, int hi) override { range = {lo, hi}; }
  void SetRecordBarMute(bool m) override { muteLook = m; }
  // Muting saves the slider and zeroes it, and unmuting puts the saved value back. Either way the
  // saved value is returned: a slider at 60 mutes to 0 and returns 60.
  int SetRecordBarVolumeMuted(bool muted) override {
    if (muted) {
      remembered = slider;
      slider = 0;
    } else {
      slider = remembered;
    }
    return remembered;
  }
  void SetRecordBarVolume(int v) override { slider = v; }
  bool shown = false, playing = false, muteLook = false;
  int time = -1, slider = 100, remembered = 100;
  std::pair<int, int> range{-1, -1};
};

class PlayRecBarTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"PlayRecBarOwner";
    // The result is not checked: a second registration in one process fails but leaves the class
    // usable for CreateWindowExW.
    RegisterClassExW(&wc);
    owner = CreateWindowExW(0, L"PlayRecBarOwner", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                            nullptr, nullptr);
    // Points the bar at the fake in place of a compositor.
    bar.SetMediaForTest(&media);
  }
  void TearDown() override {
    bar.Stop();
    if (owner != nullptr) DestroyWindow(owner);
  }
  // The position timer's message, as the queue delivers it: with the bar's procedure.
  void Tick(UINT_PTR id = kTimerPlayRecBar) {
    // With lParam set to TimerProc, DispatchMessageW calls that procedure instead of the window's,
    // as a real timer message with a callback would.
    PostMessageW(owner, WM_TIMER, id, reinterpret_cast<LPARAM>(&CMgrPlayRecBar::TimerProc));
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  HWND owner = nullptr;
  VideoSource* source = nullptr;
  FakeMedia media;
  FakeView view;
  // Declared last so it is built after, and destroyed before, the members it points to.
  CMgrPlayRecBar bar{&owner, &source, &view};
};

TEST(PlayRecBarCurveTest, LevelsMapThroughTheFixedCurve) {
  const struct {
    int level;
    long volume;
  } rows[] = {{0, -10000}, {25, -2520}, {60, -1020}, {99, 0}, {100, 0}, {1, -6418}, {17, -3153}};
  for (const auto& row : rows) EXPECT_EQ(CMgrPlayRecBar::VolumeForLevel(row.level), row.volume);
}

TEST_F(PlayRecBarTest, StartShowsTheBarWithTheDurationAndAppliesTheLevel) {
  // Set to a nonzero value so the reset to 0 on start is visible.
  view.time = 42;
  bar.OnMediaStarted();
  EXPECT_EQ(view.time, 0);
  EXPECT_TRUE(view.shown);
  EXPECT_TRUE(view.playing);
  EXPECT_EQ(view.range, std::make_pair(0, 90));
  EXPECT_EQ(view.slider, 100);
  EXPECT_EQ(media.volumes, std::vector<long>{0});
  EXPECT_EQ(bar.GetState(), CMgrPlayRecBar::kPlaying);

  bar.Stop();
  EXPECT_FALSE(view.shown);
  EXPECT_FALSE(view.playing);
  EXPECT_EQ(bar.GetState(), CMgrPlayRecBar::kIdle);
  // KillTimer returns false when no timer with that id exists, so this proves Stop removed it.
  EXPECT_FALSE(KillTimer(owner, kTimerPlayRecBar)) << "the position timer stopped";
}

TEST_F(PlayRecBarTest, TicksShowThePositionClampedToTheDurationAndSkipFailedReads) {
  bar.OnMediaStarted();
  // Only the ticks posted here read the position: on a slow machine the running timer would
  // add its own between them.
  ASSERT_TRUE(KillTimer(owner, kTimerPlayRecBar));
  // 61 seconds plus 5 ticks shows as 61, so partial seconds are dropped. The next tick, at 200
  // seconds, is clamped to the 90-second duration.
  media.position = 61 * kSecond + 5;
  Tick();
  EXPECT_EQ(view.time, 61);
  media.position = 200 * kSecond;  // past the end
  Tick();
  EXPECT_EQ(view.time, 90);
  media.readOk = false;
  media.position = 3 * kSecond;
  Tick();
  EXPECT_EQ(view.time, 90);
  media.readOk = true;
  // 1002 is not kTimerPlayRecBar, so the bar must ignore this tick.
  Tick(1002);  // another timer of the window is not the bar's
  EXPECT_EQ(view.time, 90);
}

TEST_F(PlayRecBarTest, PlayButtonPausesAndResumesOnlyWhenTheLibraryAgrees) {
  bar.OnMediaStarted();
  bar.OnPlayButton();
  EXPECT_EQ(bar.GetState(), CMgrPlayRecBar::kPaused);
  EXPECT_FALSE(view.playing);
  media.pauseOk = false;
  bar.OnPlayButton();
  EXPECT_EQ(bar.GetState(), CMgrPlayRecBar::kPaused) << "a refused resume keeps the state";
  EXPECT_FALSE(view.playing);
  media.pauseOk = true;
  bar.OnPlayButton();
  EXPECT_EQ(bar.GetState(), CMgrPlayRecBar::kPlaying);
  EXPECT_TRUE(view.playing);
  // One PauseMedia call per press: the pause, the refused resume and the accepted resume.
  EXPECT_EQ(media.calls.size(), 3u);
  bar.Stop();
  bar.OnPlayButton();
  EXPECT_EQ(media.calls.size(), 3u) << "idle: nothing to pause";
}

TEST_F(PlayRecBarTest, MuteSequences) {
  bar.OnMediaStarted();
  bar.SetVolumeLevel(60);
  // The slider is set to 60 by hand, so the mute steps below start from where a drag to 60 would
  // leave it.
  view.slider = 60;
  media.volumes.clear();

  // Muting at 60 silences; unmuting restores the slider to 60 and the volume to -1020.
  bar.ToggleMute();
  EXPECT_TRUE(bar.IsMuted());
  EXPECT_TRUE(view.muteLook);
  EXPECT_EQ(view.slider, 0);
  bar.ToggleMute();
  EXPECT_FALSE(bar.IsMuted());
  EXPECT_FALSE(view.muteLook);
  EXPECT_EQ(view.slider, 60);
  EXPECT_EQ(media.volumes, (std::vector<long>{-10000, -1020, -1020}));

  // Dragging to 0 while muted stays muted; to 25 unmutes at -2520.
  bar.ToggleMute();
  bar.SetVolumeLevel(0);
  EXPECT_TRUE(bar.IsMuted());
  bar.SetVolumeLevel(25);
  EXPECT_FALSE(bar.IsMuted());
  EXPECT_FALSE(view.muteLook);
  EXPECT_EQ(media.volumes.back(), -2520);
}

TEST_F(PlayRecBarTest, ASecondFileWhileMutedStaysSilentThenUnmutingRestoresTheSlider) {
  bar.OnMediaStarted();
  bar.SetVolumeLevel(60);
  view.slider = 60;
  bar.ToggleMute();
  media.volumes.clear();

  bar.OnMediaStarted();
  EXPECT_TRUE(bar.IsMuted());
  // While muted, the level reads 0 and the new file gets the -10000 silence volume.
  EXPECT_EQ(bar.GetVolumeLevel(), 0);
  EXPECT_EQ(media.volumes, std::vector<long>{-10000});
  EXPECT_EQ(view.slider, 0) << "the slider keeps showing the muted value";
  EXPECT_TRUE(KillTimer(owner, kTimerPlayRecBar)) << "one timer runs, replaced by the start";

  bar.ToggleMute();
  EXPECT_EQ(view.slider, 60);
  EXPECT_EQ(bar.GetVolumeLevel(), 60);
  EXPECT_EQ(media.volumes.back(), -1020);
}

TEST_F(PlayRecBarTest, SeekingHandsSecondsToTheLibrary) {
  bar.SeekSeconds(37);
  // Seconds reach the library unchanged, with no tick conversion.
  EXPECT_EQ(media.seeks, std::vector<std::int64_t>{37});
}

TEST_F(PlayRecBarTest, WithoutACompositorEveryCallIsSkippedAndTheDurationIsZero) {
  // With no media the duration reads as 0, the play button leaves the state at playing, and a tick
  // leaves the shown time alone.
  bar.SetMediaForTest(nullptr);
  bar.OnMediaStarted();
  EXPECT_EQ(view.range, std::make_pair(0, 0));
  bar.OnPlayButton();
  EXPECT_EQ(bar.GetState(), CMgrPlayRecBar::kPlaying);
  view.time = 7;
  Tick();
  EXPECT_EQ(view.time, 7);
}

}  // namespace
