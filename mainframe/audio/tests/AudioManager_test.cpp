// The facade without a player engine beside the program: every missing part answers its code.
#include "AudioManager.h"

#include <gtest/gtest.h>

#include <functional>

#include "RecordingEvents.h"
#include "testsupport/MediaFixtures.h"
#include "testsupport/Sandbox.h"
#include "tools/Tools.h"
#include "win32/Module.h"
#include "win32/Path.h"

namespace {

// The tests call InitSrc themselves; TearDown always calls ReleaseSrc so that the static parts,
// such as s_lpSoundMuxer, do not carry over into the next test.
class AudioManagerTest : public ::testing::Test {
 protected:
  void TearDown() override { CAudioManager::ReleaseSrc(); }
  RecordingEvents events_;
  IAudioManagerEvent* sink_ = &events_;
};

TEST_F(AudioManagerTest, WithoutAnEventInterfaceNothingIsCreated) {
  IAudioManagerEvent* none = nullptr;
  // A null event interface stops InitSrc before anything is made: the muxer stays null, later
  // calls report that there is no muxer, and the mode list is left as it was.
  EXPECT_EQ(kAudioErrNoEvent, CAudioManager::InitSrc(none));
  EXPECT_EQ(nullptr, CAudioManager::s_lpSoundMuxer);
  EXPECT_EQ(kAudioErrNoSoundMuxer, CAudioManager::SetMicVolume(50));
  std::vector<std::wstring> modes{L"kept"};
  CAudioManager::GetReverbModeList(modes);
  EXPECT_EQ(std::vector<std::wstring>{L"kept"}, modes);
}

TEST_F(AudioManagerTest, PlaybackBeforeThePlayerAnswersNoPlayer) {
  ASSERT_EQ(kAudioOk, CAudioManager::InitSrc(sink_));
  int playId = -1;
  std::vector<std::wstring> names;
  // Each of these needs the player engine, so each must answer kAudioErrNoPlayer.
  const std::function<long()> calls[] = {
      [&] { return CAudioManager::PlayFileMusicStart(L"/a.wav", playId); },
      [&] { return CAudioManager::PlayUrlMusicStart(L"http://h/a.mp3", L"", L"/b", playId); },
      [] { return CAudioManager::PlayMusicPause(); },
      [] { return CAudioManager::PlayMusicResume(); },
      [] { return CAudioManager::PlayMusicStop(); },
      [&] { return CAudioManager::GetAudioOutputDevList(names); },
      [] { return CAudioManager::SetVlplayerOutput(0, true); },
  };
  for (const auto& call : calls) EXPECT_EQ(kAudioErrNoPlayer, call());
  // A failed start must not write a play id.
  EXPECT_EQ(-1, playId);
  // Without a player, ClickSpeakerMute still returns the state it was given.
  EXPECT_TRUE(CAudioManager::ClickSpeakerMute(true));
  EXPECT_FALSE(CAudioManager::ClickSpeakerMute(false));
  EXPECT_FALSE(CAudioManager::IsAudioPlaying());
}

TEST_F(AudioManagerTest, AMissingEngineLibraryGivesMinusFiveAndCanBeTriedAgain) {
  ASSERT_EQ(kAudioOk, CAudioManager::InitSrc(sink_));
  // A second attempt returns the same load error, which shows the failure is not remembered, and
  // neither attempt leaves a player behind.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(kAudioErrEngineLoad, CAudioManager::InitAudioPlayerDelay(sink_));
    EXPECT_EQ(nullptr, CAudioManager::s_lpAudioPlayer);
    EXPECT_FALSE(CAudioManager::IsAudioPlayerInit());
  }
  // Without a player, asking for a duration gives 0.
  EXPECT_EQ(0, CAudioManager::GetAudioDuration(L"/any/song.mp3"));
  // The failed load must not leave the engine library loaded in the process.
  EXPECT_EQ(nullptr, GetModuleHandleW(L"vlplayer.dll"));
}

TEST_F(AudioManagerTest, EveryPartAnswersAndMissingOnesGiveTheirCodes) {
  ASSERT_EQ(kAudioOk, CAudioManager::InitSrc(sink_));
  std::vector<std::wstring> modes;
  CAudioManager::GetReverbModeList(modes);
  EXPECT_GT(modes.size(), 1u);  // the reverb holder is up: "off" and its presets
  EXPECT_EQ(kAudioOk, CAudioManager::SetMicVolume(30));  // a holder without a graph
  EXPECT_EQ(kAudioOk, CAudioManager::SetMixSoundNicam(true));
  // Effect sounds play on the default output while there is no player to choose from.
  const auto dir = testsupport::MakeTempDir("effect");
  const auto effect = testsupport::WriteWav(dir, "bell.wav", 0.3);
  // Filter 5 with a real wav file plays; a missing file gives kAudioErrEffectSound rather than a
  // device error.
  EXPECT_EQ(kAudioOk, CAudioManager::PlaySoundByFilter(5, win32::FromPath(effect)));
  CAudioManager::StopSoundByFilter();
  EXPECT_EQ(kAudioErrEffectSound, CAudioManager::PlaySoundByFilter(0, L"/no/such.wav"));
  // The recorder is there; without the virtual camera its failure comes back as one code.
  EXPECT_EQ(kAudioErrRecordStart, CAudioManager::RecordVideoStart(L"/v.mp4", L""));
  // Stopping succeeds even though the start failed.
  EXPECT_EQ(kAudioOk, CAudioManager::RecordVideoStop());
  EXPECT_FALSE(CAudioManager::ClickMicMute(false));

  CAudioManager::ReleaseSrc();
  // After the first release, the muxer, reverb and recorder are gone, so each call below answers
  // that part's missing-part code.
  CAudioManager::ReleaseSrc();  // a second teardown finds every part gone
  EXPECT_EQ(kAudioErrNoSoundMuxer, CAudioManager::SetMicVolume(30));
  EXPECT_EQ(kAudioErrNoSoundMuxer, CAudioManager::PlaySoundByFilter(0, L"/a.wav"));
  EXPECT_EQ(kAudioErrNoSoundMuxer, CAudioManager::SetMixSoundNicam(true));
  // SetMixSoundInfo reports success even when there is no muxer.
  EXPECT_EQ(kAudioOk, CAudioManager::SetMixSoundInfo(nullptr, 0));
  EXPECT_EQ(kAudioErrNoRecorder, CAudioManager::RecordVideoStop());
}

TEST_F(AudioManagerTest, EffectSoundRequestsAreLoggedWithTheDeviceTheyGet) {
  const auto log = testsupport::MakeTempDir("log") / "log.txt";
  // The log is opened with the prefix "cvtb", which begins each expected line below.
  ASSERT_TRUE(OpenLog(win32::FromPath(log).c_str(), "cvtb", false));
  // With no holder yet, this request is only logged.
  CAudioManager::PlaySoundByFilter(0, L"/a.wav");  // before InitSrc: no holder
  ASSERT_EQ(kAudioOk, CAudioManager::InitSrc(sink_));
  CAudioManager::PlaySoundByFilter(3, L"/b.wav");  // no player: the default device
  CloseLog();
  const std::string text = testsupport::ReadFile(log);
  // The fragments must appear in this order, each one after the previous match.
  const char* lines[] = {
      "cvtb 2 [", "Audio Filter : SoundMuxer = NULL",
      "cvtb 3 [", "Audio Filter : Don't found audio device, use 'Default DirectSound Device'",
      "cvtb 2 [", "PlaySoundByFilter. File: /b.wav",
  };
  size_t at = 0;
  for (const char* line : lines) {
    // The search resumes from the last match, so a line out of order fails even if it appears
    // elsewhere.
    at = text.find(line, at);
    ASSERT_NE(std::string::npos, at) << line << "\n" << text;
  }
}

}  // namespace
