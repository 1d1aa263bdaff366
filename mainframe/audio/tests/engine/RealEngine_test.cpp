// Runs beside a copy of the player engine library: songs really play, in real time, on the
// silent output.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AudioManager.h"
#include "AudioPlayer.h"
#include "ExternalDSPSet.h"
#include "MP3Decoder.h"
#include "RealEngineTest.h"
#include "RecordingEvents.h"
#include "SoundPadSounds.h"
#include "ToneTools.h"
#include "dsound/SoundDevices.h"
#include "testsupport/MediaFixtures.h"
#include "testsupport/Sandbox.h"
#include "utility/AudioGather.h"
#include "win32/Module.h"
#include "win32/Path.h"
#include "win32/Thread.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr int64_t kSecond = 10000000;

// A song file holding a tone: WAV at `rate` with `channels`, or stereo MP3 at `rate`.
std::wstring Tone(double seconds, bool mp3, int rate = 44100, int channels = 2) {
  const auto dir = testsupport::MakeTempDir("song");
  const auto path = mp3 ? testsupport::WriteMp3(dir, "song.mp3", seconds, rate)
                        : testsupport::WriteWav(dir, "song.wav", seconds, rate, channels);
  EXPECT_FALSE(path.empty());
  return win32::FromPath(path);
}

double Since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

int64_t LastPosition(RecordingEvents& events) {
  int64_t last = -1;
  for (const auto& c : events.Calls())
    if (c.name == "position") last = c.value;
  return last;
}

TEST_F(RealEngineTest, AThreeSecondSongTakesThreeSecondsWithItsEventsOnEngineThreads) {
  const std::wstring song = Tone(3.0, false);
  int playId = -1;
  const Clock::time_point t0 = Clock::now();
  ASSERT_EQ(kAudioOk, CAudioManager::PlayFileMusicStart(song, playId));
  EXPECT_TRUE(testsupport::WaitUntil([] { return CAudioManager::IsAudioPlaying(); }));
  ASSERT_TRUE(events_.WaitFor("end", testsupport::kEventLimit));
  EXPECT_GE(Since(t0), 3.0 - 0.02);
  // The sink clears the flag right after it told the end.
  EXPECT_TRUE(testsupport::WaitUntil([] { return !CAudioManager::IsAudioPlaying(); }));

  EXPECT_EQ((std::vector<std::string>{"start", "info", "playing", "position", "end"}),
            events_.Story());
  int64_t last = -1;
  for (const auto& c : events_.Calls()) {
    EXPECT_NE(std::this_thread::get_id(), c.thread) << c.name;
    if (c.name == "start" || c.name == "end") {
      EXPECT_EQ(playId, c.value);
    }
    if (c.name != "position") continue;
    EXPECT_GE(c.value, last);
    last = c.value;
    // What the device has played by the time it is told, never ahead of it.
    EXPECT_LE(c.value / double(kSecond), std::chrono::duration<double>(c.at - t0).count() + 0.01);
  }
  EXPECT_EQ(3 * kSecond, last);

  // Every processed block went on to the gatherer, in the format it expects.
  const CAudioGather::Record gathered = CAudioGather::GetInstance()->Snapshot();
  EXPECT_EQ(3 * 44100 * 4, gathered.dataBytes);
  EXPECT_EQ(ExternalDSPSet::kGatherTag, gathered.lastTag);
  EXPECT_EQ(0, gathered.formats);
  ASSERT_FALSE(gathered.states.empty());
  EXPECT_EQ(std::make_pair(1, 1), gathered.states.front());
}

TEST_F(RealEngineTest, AnMp3OfAnotherFormatReachesTheGathererAsTheMusicFormat) {
  int playId = -1;
  ASSERT_EQ(kAudioOk, CAudioManager::PlayFileMusicStart(Tone(1.0, true, 22050), playId));
  ASSERT_TRUE(events_.WaitFor("end", testsupport::kEventLimit));
  EXPECT_EQ((std::vector<std::string>{"start", "info", "playing", "position", "end"}),
            events_.Story());
  EXPECT_NEAR(1.0, LastPosition(events_) / double(kSecond), 0.1);
  const CAudioGather::Record gathered = CAudioGather::GetInstance()->Snapshot();
  EXPECT_EQ(0, gathered.formats);  // 44100 Hz stereo needs no announcement
  EXPECT_NEAR(176400, gathered.dataBytes, 176400 * 0.1);
}

// The engine's blocks pass the DSP chain: with the pitch stage on, the live stream hears the
// song's 440 Hz tone a factor higher.
TEST_F(RealEngineTest, ThePitchStageShiftsWhatTheGathererHears) {
  CAudioManager::SetSoundPitch(1.2f);
  CAudioManager::EnableSoundPitch(true);
  int playId = -1;
  ASSERT_EQ(kAudioOk, CAudioManager::PlayFileMusicStart(Tone(1.0, false), playId));
  ASSERT_TRUE(events_.WaitFor("end", testsupport::kEventLimit));
  const CAudioGather::Record gathered = CAudioGather::GetInstance()->Snapshot();
  const auto* pcm = reinterpret_cast<const short*>(gathered.lastBlock.data());
  const int frames = static_cast<int>(gathered.lastBlock.size() / 4);
  ASSERT_GT(frames, 256);
  EXPECT_NEAR(440.0 * 1.2, tone::Frequency(pcm, frames, 2, 44100), 440.0 * 1.2 * 0.01);
}

TEST_F(RealEngineTest, PauseResumeSeekAndStop) {
  int playId = -1;
  ASSERT_EQ(kAudioOk, CAudioManager::PlayFileMusicStart(Tone(4.0, false), playId));
  ASSERT_TRUE(events_.WaitFor("playing", testsupport::kEventLimit));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(kAudioOk, CAudioManager::PlayMusicPause());
  // The flag drops as the engine tells the pause, after every position before it.
  EXPECT_TRUE(testsupport::WaitUntil([] { return !CAudioManager::IsAudioPlaying(); }));
  const int64_t held = LastPosition(events_);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(held, LastPosition(events_));
  EXPECT_EQ(kAudioOk, CAudioManager::PlayMusicResume());
  CAudioManager::SetMusicPosition(3 * kSecond);
  EXPECT_TRUE(testsupport::WaitUntil([] { return CAudioManager::IsAudioPlaying(); }));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return LastPosition(events_) >= 3 * kSecond; }));
  EXPECT_EQ(kAudioOk, CAudioManager::PlayMusicStop());
  ASSERT_TRUE(events_.WaitFor("stop", testsupport::kEventLimit));
  std::this_thread::sleep_for(200ms);
  const std::vector<std::string> story = events_.Story();
  EXPECT_EQ("stop", story.back());
  EXPECT_EQ(story.end(), std::find(story.begin(), story.end(), "end"));
}

TEST_F(RealEngineTest, MissingAndNonAudioFilesAreUnrecognized) {
  const auto junk = testsupport::MakeTempDir("junk") / "notes.mp3";
  testsupport::WriteFile(junk, std::string(30000, 'n'));
  for (const std::wstring& path : {std::wstring(L"/no/such/song.mp3"), win32::FromPath(junk)}) {
    events_.Clear();
    int playId = -1;
    ASSERT_EQ(kAudioOk, CAudioManager::PlayFileMusicStart(path, playId));
    EXPECT_TRUE(events_.WaitFor("unrecognized", testsupport::kEventLimit));
    CAudioManager::PlayMusicStop();
    EXPECT_EQ((std::vector<std::string>{"unrecognized"}), events_.Story());
  }
}

TEST_F(RealEngineTest, DurationOfKnownFilesAndZeroForTheRest) {
  const auto junk = testsupport::MakeTempDir("junk") / "notes.wav";
  testsupport::WriteFile(junk, "RIFF....not a wave");
  EXPECT_EQ(2000, CAudioManager::GetAudioDuration(Tone(2.0, false)));
  EXPECT_NEAR(1500, CAudioManager::GetAudioDuration(Tone(1.5, true)), 100);
  EXPECT_EQ(0, CAudioManager::GetAudioDuration(L"/no/such/song.wav"));
  EXPECT_EQ(0, CAudioManager::GetAudioDuration(win32::FromPath(junk)));
  // Both spellings of the library's name are the one engine the player loaded.
  EXPECT_NE(nullptr, GetModuleHandleW(L"vlplayer.dll"));
  EXPECT_EQ(GetModuleHandleW(L"vlplayer.dll"), GetModuleHandleW(L"VLPlayer.dll"));
}

TEST_F(RealEngineTest, TheDeviceListIsTheEnginesAndTheProgramHoldsTheDspSet) {
  std::vector<std::wstring> names;
  EXPECT_EQ(kAudioOk, CAudioManager::GetAudioOutputDevList(names));
  EXPECT_EQ(dsound::RendererNames(), names);
  ExternalDSPSet* set = CAudioManager::s_lpAudioPlayer->DspSet();
  set->AddRef();
  EXPECT_EQ(2u, set->Release());  // the engine's reference and ours
}

TEST_F(RealEngineTest, AnEffectSoundPlaysOnTheOutputChosenFromTheEnginesList) {
  std::vector<std::wstring> names;
  ASSERT_EQ(kAudioOk, CAudioManager::GetAudioOutputDevList(names));
  const auto silent = std::find(names.begin(), names.end(), L"Silent Output");
  ASSERT_NE(names.end(), silent);
  const std::wstring effect = Tone(0.3, false);
  EXPECT_EQ(kAudioOk, CAudioManager::PlaySoundByFilter(int(silent - names.begin()), effect));
  EXPECT_EQ(kAudioOk, CAudioManager::PlaySoundByFilter(int(names.size()), effect));  // default
  CAudioManager::StopSoundByFilter();
}

// What the mix stage's fallback did, seen from the engine's thread.
struct FallbackSeen {
  std::atomic<int> calls{0};
  std::atomic<DWORD> thread{0};
  std::atomic<double> seconds{0};
  std::wstring path;  // written before calls counts up
};
FallbackSeen g_fallback;

void RecordingFallback(std::wstring path) {
  const auto t0 = Clock::now();
  PlaySoundMixFallback(path);
  g_fallback.seconds = Since(t0);
  g_fallback.thread = GetCurrentThreadId();
  g_fallback.path = path;
  ++g_fallback.calls;
}

// A decoded 22050 Hz effect over 44100 Hz music is not mixed: the engine's thread plays it on the
// effect-sound device instead and goes on at once. The effect lies deeper than 260 characters,
// as under a long program folder.
TEST_F(RealEngineTest, AnEffectOfAnotherRateOverTheMusicIsPlayedApartWithoutHoldingTheEngine) {
  std::string deep;
  for (const char* part : {"\u97F3", "\u6548", "\u679C"}) {
    deep += "/";
    for (int i = 0; i < 80; ++i) deep += part;
  }
  const auto dir = testsupport::MakeTempDir("effect") / deep.substr(1);
  ASSERT_GT(win32::FromPath(dir).size(), 260u);
  std::filesystem::create_directories(dir);
  const auto effectPath = testsupport::WriteMp3(dir, "effect.mp3", 1.0, 22050);
  ASSERT_FALSE(effectPath.empty());
  const std::string bytes = testsupport::ReadFile(effectPath);
  MP3Decoder decoder;
  DecodedSound effect;
  ASSERT_TRUE(decoder.Decode(&effect, bytes.data(), static_cast<int>(bytes.size())));
  ASSERT_EQ(DWORD{effect.format.nSamplesPerSec}, 22050u);  // a copy: packed

  int playId = -1;
  ASSERT_EQ(kAudioOk, CAudioManager::PlayFileMusicStart(Tone(2.0, false), playId));
  ASSERT_TRUE(events_.WaitFor("playing", testsupport::kEventLimit));
  std::wstring name = win32::FromPath(effectPath);
  CAudioManager::SetSoundMixBuffer(name.data(), reinterpret_cast<void*>(&RecordingFallback),
                                   effect.pcm, effect.length, effect.format.nChannels, 22050, 16);
  CAudioManager::EnableSoundMix(true);
  CAudioManager::FlushPendingAudioData();
  testsupport::WaitUntil([] { return g_fallback.calls != 0; });
  std::free(effect.pcm);
  ASSERT_EQ(g_fallback.calls, 1) << "reported once, then the mix is off";
  EXPECT_EQ(g_fallback.path, name) << "the whole path, not cut short";
  EXPECT_EQ(kAudioOk, CAudioManager::PlaySoundByFilter(0, g_fallback.path));
  EXPECT_NE(g_fallback.thread, GetCurrentThreadId());
  EXPECT_LT(g_fallback.seconds, 0.9) << "the one-second effect plays on without the engine";
  CAudioManager::StopSoundByFilter();
  CAudioManager::PlayMusicStop();
}

}  // namespace
