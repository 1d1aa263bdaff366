// The microphone and speaker tests: levels from blocks, from a live test input and from the
// test sound played on the silent output.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "MgrAudioTest.h"
#include "MicCaptureGraph.h"
#include "dshow/MediaType.h"
#include "dsound/SoundDevices.h"
#include "testsupport/OwnProcess.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Wait.h"
#include "utility/Devices.h"
#include "win32/Thread.h"

namespace {

namespace fs = std::filesystem;

class Levels : public IAudioTestEvent {
 public:
  void OnMicLevel(const int& level) override { Add(mic, level); }
  void OnOutputLevel(const int& level) override { Add(output, level); }
  std::vector<int> Mic() {
    std::lock_guard<std::mutex> hold(lock);
    return mic;
  }
  std::vector<int> Output() {
    std::lock_guard<std::mutex> hold(lock);
    return output;
  }
  // Waits (at most `ms`) until `list` holds `count` entries.
  bool WaitFor(std::vector<int> Levels::*list, size_t count, int ms) {
    return testsupport::WaitUntil(
        [&] {
          std::lock_guard<std::mutex> hold(lock);
          return (this->*list).size() >= count;
        },
        ms);
  }
  std::vector<int> mic, output;
  std::vector<DWORD> threads;

 private:
  void Add(std::vector<int>& to, int level) {
    std::lock_guard<std::mutex> hold(lock);
    to.push_back(level);
    threads.push_back(GetCurrentThreadId());
  }
  std::mutex lock;
};

WAVEFORMATEX Stereo16() { return WAVEFORMATEX{1, 2, 44100, 176400, 4, 16, 0}; }

TEST(MgrAudioTest, BlocksAreReportedByTheirSourceWithOneLiftedToTwo) {
  Levels levels;
  CMgrAudioTest test(&levels);
  const WAVEFORMATEX wf = Stereo16();
  struct Case {
    short peak;
    int source;
    int mic;     // expected microphone level, -1 none
    int output;  // expected output level, -1 none
  };
  const Case cases[] = {
      {16384, 0, 50, -1}, {0, 0, 0, -1},      {328, 0, 2, -1},  // 1 % of full scale shows as 2
      {16384, 1, -1, 50}, {16384, 7, -1, -1},
  };
  for (const Case& c : cases) {
    std::vector<short> block(1024, 0);
    block[10] = c.peak;
    levels.mic.clear();
    levels.output.clear();
    test.OnWaveData(block.data(), static_cast<int>(block.size() * 2), &wf, c.source);
    EXPECT_EQ(c.mic < 0 ? std::vector<int>{} : std::vector<int>{c.mic}, levels.mic) << c.peak;
    EXPECT_EQ(c.output < 0 ? std::vector<int>{} : std::vector<int>{c.output}, levels.output)
        << c.peak;
  }
  // The first played block set the block size; a shorter one ends the sound with a 0.
  std::vector<short> last(100, 16384);
  levels.output.clear();
  test.OnWaveData(last.data(), 200, &wf, 1);
  EXPECT_EQ((std::vector<int>{50, 0}), levels.output);
  CMgrAudioTest silent(nullptr);
  silent.OnWaveData(last.data(), 200, &wf, 0);  // no listener: nothing to tell
}

class LiveAudioTest : public testing::Test {
 protected:
  void SetUp() override {
    dsound::SetDeviceScanner([] { return std::vector<dsound::SoundDevice>{}; });
  }
  void TearDown() override {
    dsound::RemoveTestInputs();
    dsound::SetDeviceScanner(nullptr);
  }
};

TEST_F(LiveAudioTest, MicrophoneLevelsArriveOnTheStreamingThreadOnlyForAcceptedFormats) {
  dsound::TestTone loud, only48k, mono;
  loud.amplitude = 0.5;
  only48k.onlySampleRate = 48000;
  mono.onlyChannels = 1;
  dsound::AddTestInput(L"Loud", loud);
  dsound::AddTestInput(L"Only 48k", only48k);
  dsound::AddTestInput(L"Only mono", mono);
  Levels levels;
  CMgrAudioTest test(&levels);
  EXPECT_FALSE(test.StartMicTest(L"Only 48k"));
  EXPECT_FALSE(test.StartMicTest(L"Only mono"));
  EXPECT_FALSE(test.StartMicTest(L"No such input"));
  ASSERT_TRUE(test.StartMicTest(L"Loud"));
  ASSERT_TRUE(levels.WaitFor(&Levels::mic, 3, testsupport::kEventLimitMs));
  // Started again while it runs: the first capture makes way for the second.
  ASSERT_TRUE(test.StartMicTest(L"Loud"));
  ASSERT_TRUE(levels.WaitFor(&Levels::mic, levels.Mic().size() + 3, testsupport::kEventLimitMs));
  test.StopTest();
  for (int level : levels.Mic()) EXPECT_NEAR(50, level, 2);
  for (DWORD thread : levels.threads) EXPECT_NE(GetCurrentThreadId(), thread);
}

TEST_F(LiveAudioTest, TheTestSoundEndsAtZeroAndANameInAnotherCaseFindsNothing) {
  // The end is told by a block shorter than the first the process played.
  if (testsupport::RanInOwnProcess()) return;
  // The sound the build makes, beside this program as beside the real one.
  const fs::path sound = CMgrAudioTest::TestSoundPath();
  fs::create_directories(sound.parent_path());
  fs::copy_file(testsupport::ProgramDir() / "init" / "res" / "TestAudio.wav", sound,
                fs::copy_options::overwrite_existing);
  Levels levels;
  CMgrAudioTest test(&levels);
  test.StartSpeakerTest(L"silent output");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(levels.Output().empty());

  test.StartSpeakerTest(L"Silent Output");
  ASSERT_TRUE(levels.WaitFor(&Levels::output, 1, testsupport::kEventLimitMs));
  testsupport::WaitUntil([&] { return !levels.Output().empty() && levels.Output().back() == 0; });
  const std::vector<int> got = levels.Output();
  test.StopTest();
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(0, got.back());
  EXPECT_GT(*std::max_element(got.begin(), got.end()), 40);
}

TEST(MediaTypeText, DescribesWaveAndPictureFormats) {
  CMediaType wave;
  wave.InitMediaType();
  wave.SetType(&MEDIATYPE_Audio);
  wave.SetFormatType(&FORMAT_WaveFormatEx);
  *reinterpret_cast<WAVEFORMATEX*>(wave.AllocFormatBuffer(sizeof(WAVEFORMATEX))) = Stereo16();
  const std::string text = dbgMediaType2String(&wave, "mic");
  EXPECT_EQ(0u, text.find("mic major:{73647561-"));
  EXPECT_NE(std::string::npos, text.find("44100Hz 2ch 16bit")) << text;
  EXPECT_EQ("x(null)", dbgMediaType2String(nullptr, "x"));
}

}  // namespace
