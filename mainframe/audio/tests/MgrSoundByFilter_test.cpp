#include "MgrSoundByFilter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "dshow/ComBase.h"
#include "dsound/SoundDevices.h"
#include "testsupport/MediaFixtures.h"
#include "testsupport/Sandbox.h"
#include "tools/Tools.h"
#include "win32/Message.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace {

constexpr long kFailed = -36;

class MgrSoundByFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dsound::SetDeviceScanner([] { return std::vector<dsound::SoundDevice>{}; });
    dir_ = testsupport::MakeTempDir("sound");
    wav_ = win32::FromPath(testsupport::WriteWav(dir_, "ding.wav", 2.0));
    mp3_ = win32::FromPath(testsupport::WriteMp3(dir_, "ding.mp3", 2.0));
    ASSERT_FALSE(mp3_.empty());
    log_ = dir_ / "log.txt";
    ASSERT_TRUE(OpenLog(win32::FromPath(log_).c_str(), "t", true));
    baseline_ = CUnknown::ObjectCount();
  }
  void TearDown() override {
    CloseLog();
    CMgrSoundByFilter::SetOsMajorVersionForTesting(0);
    dsound::SetDeviceScanner(nullptr);
  }
  std::string Log() { return testsupport::ReadFile(log_); }
  static void Pump(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    MSG msg;
    while (std::chrono::steady_clock::now() < until) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Handles every message already posted to this thread.
  static void PumpPosted() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  std::filesystem::path dir_, log_;
  std::wstring wav_, mp3_;
  LONG baseline_ = 0;
};

TEST_F(MgrSoundByFilterTest, ANewSoundReplacesThePlayingOneAndStopLeavesNothing) {
  CMgrSoundByFilter player;
  ASSERT_EQ(player.Init(), 0);
  ASSERT_EQ(player.Play(L"DirectSound: Silent Output", mp3_), 0);
  const LONG playing = CUnknown::ObjectCount();
  EXPECT_GT(playing, baseline_);
  // The first graph is gone once the second plays: the same objects, not twice as many.
  ASSERT_EQ(player.Play(L"DirectSound: Silent Output", mp3_), 0);
  EXPECT_EQ(CUnknown::ObjectCount(), playing);
  player.Stop();
  EXPECT_EQ(CUnknown::ObjectCount(), baseline_);
  player.Stop();  // stopping twice is harmless
}

TEST_F(MgrSoundByFilterTest, UnknownDeviceMissingFileAndDirectConnection) {
  CMgrSoundByFilter player;
  EXPECT_EQ(player.Play(L"No Such Speaker", wav_), 0);  // plays on the first renderer
  const std::vector<std::wstring> renderers = dsound::RendererNames();
  ASSERT_FALSE(renderers.empty());
  EXPECT_NE(Log().find("no output [No Such Speaker], playing on [" +
                       win32::ToUtf8(renderers.front()) + "]"),
            std::string::npos);
  EXPECT_EQ(player.Play(L"Default DirectSound Device", win32::FromPath(dir_ / "none.mp3")),
            kFailed);
  EXPECT_NE(Log().find("Audio Filter : AddSourceFilter failed : 0x80070002"), std::string::npos);
  player.ReleaseGraph();
  EXPECT_EQ(CUnknown::ObjectCount(), baseline_);
  EXPECT_EQ(Log().find("MPEG-1 Stream Splitter"), std::string::npos);  // version 6 and later
}

TEST_F(MgrSoundByFilterTest, OlderSystemsPutTheMpegSplitterInFront) {
  CMgrSoundByFilter::SetOsMajorVersionForTesting(5);
  CMgrSoundByFilter player;
  ASSERT_EQ(player.Play(L"Default DirectSound Device", mp3_), 0);
  EXPECT_NE(Log().find("PlaySoundByFilter : Connect MPEG-1 Stream Splitter"), std::string::npos);
  // A WAV file is no MPEG stream: the splitter is taken out again and the file connects
  // directly.
  ASSERT_EQ(player.Play(L"Default DirectSound Device", wav_), 0);
  EXPECT_NE(Log().find("ConnectDirect MPEG-1 Stream Splitter Filter InPin failed"),
            std::string::npos);
  player.Stop();
  EXPECT_EQ(CUnknown::ObjectCount(), baseline_);
}

TEST_F(MgrSoundByFilterTest, PlayFromAnotherThreadReturnsAtOnceAndPlaysOnTheOwnerThread) {
  CMgrSoundByFilter player;
  long result = 1;
  std::thread engine([&] {
    // Two requests in a row: the newer one wins.
    player.Play(L"DirectSound: Silent Output", wav_);
    result = player.Play(L"DirectSound: Silent Output", mp3_);
  });
  engine.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(CUnknown::ObjectCount(), baseline_);  // nothing was built on the engine thread
  Pump(200);
  EXPECT_GT(CUnknown::ObjectCount(), baseline_);
  player.Stop();
  EXPECT_EQ(CUnknown::ObjectCount(), baseline_);
}

// The engine asks for a sound, the user stops before the owner thread got to it: nothing plays.
TEST_F(MgrSoundByFilterTest, AStopCancelsASoundHandedOverFromAnotherThread) {
  CMgrSoundByFilter player;
  for (const bool facadeStop : {false, true}) {
    std::thread engine([&] { EXPECT_EQ(player.Play(L"DirectSound: Silent Output", wav_), 0); });
    engine.join();
    if (facadeStop)
      player.ReleaseGraph();
    else
      player.Stop();
    PumpPosted();
    EXPECT_EQ(CUnknown::ObjectCount(), baseline_) << facadeStop;
  }
  // A request after the stop still plays.
  std::thread engine([&] { player.Play(L"DirectSound: Silent Output", wav_); });
  engine.join();
  PumpPosted();
  EXPECT_GT(CUnknown::ObjectCount(), baseline_);
  player.Stop();
}

// The engine handed a sound over, then the user clicks one before the owner thread got to the
// engine's: the click is the newer request and keeps playing.
TEST_F(MgrSoundByFilterTest, AClickIsNeverReplacedByAnOlderSoundHandedOver) {
  CMgrSoundByFilter player;
  std::thread engine([&] {
    EXPECT_EQ(player.Play(L"DirectSound: Silent Output", win32::FromPath(dir_ / "旧 的.mp3")), 0);
  });
  engine.join();
  ASSERT_EQ(player.Play(L"DirectSound: Silent Output", mp3_), 0);
  const LONG clicked = CUnknown::ObjectCount();
  PumpPosted();
  EXPECT_EQ(Log().find("AddSourceFilter failed"), std::string::npos)
      << "the older request was played after the click";
  EXPECT_EQ(CUnknown::ObjectCount(), clicked);
  player.Stop();
  EXPECT_EQ(CUnknown::ObjectCount(), baseline_);
}

}  // namespace
