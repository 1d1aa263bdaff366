// The live room's view of the window: the song identification on its timer and the live badge.
#include <string>
#include <vector>

#include "FrameTestFixture.h"
#include "MainframeApp.h"
#include "tonwell/Tonwell.h"
#include "win32/Message.h"
#include "win32/NotifyIcon.h"

namespace {

class LiveTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    g_fis = new FlashIntfServerManager();  // the window's teardown deletes it
  }
  void TearDown() override {
    FrameTest::TearDown();
    delete g_fis;
    g_fis = nullptr;
    tonwell::SetLiving(false);
  }

  // The identification timer's period; 0 when it is not set.
  UINT IdentifyPeriod() {
    for (const win32::ArmedTimer& t : win32::ArmedTimers(frame->GetHWND()))
      if (t.id == kTimerIdentifySong) return t.periodMs;
    return 0;
  }
  void Tick(UINT_PTR id) {
    PostMessageW(frame->GetHWND(), WM_TIMER, id, 0);
    duitest::Drain();
  }
  std::vector<std::string> Identified() {
    std::vector<std::string> out;
    for (const tonwell::Call& call : tonwell::RecordedCalls())
      if (call.name == "IdentifySong") out.push_back(call.args);
    return out;
  }
  // A song of the list marked as the one playing, as the engine's start leaves it.
  void PlayingSong() {
    SongItemInfo song(L"歌手 - 小幸运.mp3", L"0123456789abcdef0123456789abcdef");
    song.GroupKey = 1;
    song.Duration = 215000;
    song.FileSize = 3440000;
    song.Bitrate = 128000;
    CSongListItem* entry = frame->GetSongListManager().AddSong(song);
    ASSERT_NE(entry, nullptr);
    entry->SetPlaying(true);
    frame->m_nPlayState = 1;
    frame->OnPlayPosition(int64_t{61500} * 10000);
  }
};

TEST_F(LiveTest, NotLiveTheSongIsNeverIdentified) {
  CreateFrame();
  PlayingSong();
  tonwell::ClearRecordedCalls();
  for (int period : {5000, 1000, 50}) frame->ArmIdentifySongTimer(period);
  EXPECT_EQ(IdentifyPeriod(), 0u);
  // A tick left over from a live time ends the cycle without a word.
  Tick(kTimerIdentifySong);
  EXPECT_TRUE(Identified().empty());
  EXPECT_EQ(IdentifyPeriod(), 0u);
}

TEST_F(LiveTest, LiveThePlayingSongIsSentEveryMinuteAndAPauseSendsOneEmptyRecord) {
  CreateFrame();
  PlayingSong();
  tonwell::SetLiving(true);
  tonwell::ClearRecordedCalls();
  frame->ArmIdentifySongTimer(5000);
  EXPECT_EQ(IdentifyPeriod(), 5000u);
  Tick(kTimerIdentifySong);
  const std::string sent =
      "歌手 - 小幸运.mp3,0123456789abcdef0123456789abcdef,215000,61500,3440000,128";
  EXPECT_EQ(Identified(), std::vector<std::string>{sent});
  EXPECT_EQ(IdentifyPeriod(), 60000u);

  frame->m_nPlayState = 2;  // paused
  Tick(kTimerIdentifySong);
  EXPECT_EQ(Identified(), (std::vector<std::string>{sent, ",,0,0,0,0"}));
  EXPECT_EQ(IdentifyPeriod(), 0u);

  frame->m_nPlayState = 1;  // resumed
  frame->ArmIdentifySongTimer(1000);
  EXPECT_EQ(IdentifyPeriod(), 1000u);
  Tick(kTimerIdentifySong);
  EXPECT_EQ(Identified().back(), sent);
  EXPECT_EQ(IdentifyPeriod(), 60000u);

  // Live ended meanwhile: the next tick only stops the timer.
  tonwell::SetLiving(false);
  Tick(kTimerIdentifySong);
  EXPECT_EQ(Identified().size(), 3u);
  EXPECT_EQ(IdentifyPeriod(), 0u);
}

TEST_F(LiveTest, WithoutTheLiveRoomObjectNothingIsSent) {
  CreateFrame();
  delete g_fis;
  g_fis = nullptr;
  PlayingSong();
  tonwell::SetLiving(true);
  tonwell::ClearRecordedCalls();
  frame->ArmIdentifySongTimer(5000);
  Tick(kTimerIdentifySong);
  frame->m_nPlayState = 2;
  Tick(kTimerIdentifySong);
  EXPECT_TRUE(Identified().empty());
}

TEST_F(LiveTest, TheBadgeFollowsTheLiveStateByMessageAndByTheTrayTimer) {
  CreateFrame();
  // Only the ticks posted here read the live state: on a slow machine the window's own tray
  // timer would read it between the messages.
  ASSERT_TRUE(KillTimer(frame->GetHWND(), kTimerTrayState));
  const auto tip = [] {
    const auto calls = win32::GetNotifyIconCalls();
    return calls.empty() ? std::wstring() : calls.back().tip;
  };
  struct Case {
    WPARAM state;
    LPARAM detail;
    bool live;
  } const cases[] = {{1, 0, true}, {3, 1, true}, {3, 2, false}, {1, 0, true}, {2, 0, false}};
  for (const Case& c : cases) {
    ASSERT_TRUE(tonwell::PostLiveState(c.state, c.detail));
    duitest::Drain();
    EXPECT_EQ(frame->m_mgrMyVideo.IsLiveBadgeShown(), c.live) << c.state << "," << c.detail;
    EXPECT_EQ(tip(), c.live ? L"您正在Corvane网直播…" : L"Corvane Tembra") << c.state;
  }
  // A missed message: the tray timer reads the live state itself.
  for (bool living : {true, false}) {
    tonwell::SetLiving(living);
    Tick(kTimerTrayState);
    EXPECT_EQ(frame->m_mgrMyVideo.IsLiveBadgeShown(), living);
    EXPECT_EQ(tip(), living ? L"您正在Corvane网直播…" : L"Corvane Tembra");
  }
}

}  // namespace
