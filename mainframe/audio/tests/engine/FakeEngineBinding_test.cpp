// Runs beside the recording stand-in engine: what the program asks of the engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "AudioManager.h"
#include "AudioPlayer.h"
#include "AudioSettings.h"
#include "BoboIni.h"
#include "ExternalDSPSet.h"
#include "RecordingEvents.h"
#include "ShellFunctions.h"
#include "com/Com.h"
#include "win32/Ini.h"
#include "win32/Module.h"
#include "win32/Strings.h"

namespace {

// Seven outputs. Card A is listed both plain and with a "DirectSound: " prefix. The speaker's
// plain name is cut short, while its DirectSound form is whole. Card B has no DirectSound form.
// The cases below expect the program to match these forms to one another.
const char kDevices[] =
    "Default DirectSound Device|Default WaveOut Device|DirectSound: Card A|Card A|"
    "扬声器 (Realtek High Definition Au|DirectSound: 扬声器 (Realtek High Definition Audio)|"
    "Card B";

class FakeEngineTest : public ::testing::Test {
 protected:
  // The variable is set before the engine is loaded, so the player lists exactly these devices.
  void Start(const char* devices = kDevices) {
    setenv("FAKE_ENGINE_DEVICES", devices, 1);
    ASSERT_EQ(kAudioOk, CAudioManager::InitAudioPlayerDelay(sink_));
    // The lower-case spelling is looked up; elsewhere both spellings give the same module.
    module_ = GetModuleHandleW(L"vlplayer.dll");
    ASSERT_NE(nullptr, module_);
    // Drains the record that earlier tests filled. The record is a static of the loaded library
    // and lives as long as it stays loaded.
    Selected();  // forget what earlier tests chose
  }
  // Releasing must unload the library. CoInitializeEx answers S_OK only when the thread no longer
  // has COM open; otherwise it gives S_FALSE.
  void TearDown() override {
    CAudioManager::ReleaseSrc();
    EXPECT_EQ(nullptr, GetModuleHandleW(L"vlplayer.dll"));
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));  // COM was left
    CoUninitialize();
  }
  // Looks up a function the engine library exports, cast to the given pointer type.
  template <class Fn>
  Fn Export(const char* name) {
    return reinterpret_cast<Fn>(GetProcAddress(module_, name));
  }
  // Every call returns, then clears, the names selected since the previous call.
  std::wstring Selected() { return Export<const wchar_t* (*)()>("FakeEngineSelected")(); }

  RecordingEvents events_;
  IAudioManagerEvent* sink_ = &events_;
  HMODULE module_ = nullptr;
};

TEST_F(FakeEngineTest, OutputChoicePrefersTheDirectSoundFormWhenAsked) {
  Start();
  std::vector<std::wstring> names;
  EXPECT_EQ(kAudioOk, CAudioManager::GetAudioOutputDevList(names));
  // Seven, the count of names in kDevices.
  EXPECT_EQ(7u, names.size());
  struct Case {
    int index;
    bool directSoundFirst;
    long result;
    std::wstring selected;
  } const cases[] = {
      {1, true, 0, L"Default DirectSound Device"},
      {1, false, 0, L"Default WaveOut Device"},
      {3, true, 0, L"DirectSound: Card A"},
      {4, true, 0, L"DirectSound: 扬声器 (Realtek High Definition Audio)"},
      {6, true, 0, L"Card B"},
      {2, true, 0, L"DirectSound: Card A"},
      {-1, true, kAudioErrBadDevice, L""},
      {7, false, kAudioErrBadDevice, L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, CAudioManager::SetVlplayerOutput(c.index, c.directSoundFirst)) << c.index;
    EXPECT_EQ(c.selected, Selected()) << c.index;
  }
}

TEST_F(FakeEngineTest, WaveOutFallsBackToItsDirectSoundNameOrItself) {
  // The WaveOut default has no "Default DirectSound Device" here. The first list gives it a
  // DirectSound form of its own name; the second gives none, so it is kept.
  Start("Default WaveOut Device|DirectSound: Default WaveOut Device");
  EXPECT_EQ(kAudioOk, CAudioManager::SetVlplayerOutput(0, true));
  EXPECT_EQ(L"DirectSound: Default WaveOut Device", Selected());
  // Unloads the engine, so the next Start reloads it with the new device list.
  CAudioManager::ReleaseSrc();
  Start("Default WaveOut Device|Card");
  EXPECT_EQ(kAudioOk, CAudioManager::SetVlplayerOutput(0, true));
  EXPECT_EQ(L"Default WaveOut Device", Selected());
}

TEST_F(FakeEngineTest, StoredOutputSettingReachesTheEngine) {
  Start();
  std::filesystem::create_directories(win32::ToUtf8(GetAppDataFolder()));
  const std::wstring ini = GetAppDataFolder() + L"/CorvaneBobo.ini";
  // WritePrivateProfileStringW deletes the key when the value is null, so a null in the table
  // means the key is absent.
  const auto store = [&](const wchar_t* key, const wchar_t* value) {  // null: not stored
    WritePrivateProfileStringW(L"CorvaneBobo", key, value, ini.c_str());
  };
  struct Case {
    const wchar_t* index;
    const wchar_t* first;
    const wchar_t* name;
    std::wstring selected;
    std::wstring storedAfter;
  } const cases[] = {
      {L"3", nullptr, nullptr, L"DirectSound: Card A", L"3"},  // the preference defaults to "1"
      {L"3", L"1", nullptr, L"DirectSound: Card A", L"3"},
      {L"3", L"2", nullptr, L"Card A", L"3"},  // only "1" prefers
      {L"3", L"0", nullptr, L"Card A", L"3"},
      {nullptr, L"1", nullptr, L"", L""},  // default -1 lies outside the list
      // The index names another device than the name: the name decides, and the index follows.
      {L"3", L"1", L"Card B", L"Card B", L"6"},
      {L"6", L"1", L"Card A", L"DirectSound: Card A", L"3"},
      {L"3", L"1", L"USB 耳机", L"", L"3"},  // gone: the default device plays
  };
  for (const Case& c : cases) {
    store(L"AUDIOOUT", c.index);
    store(L"AUDIOOUT_DIRECTSOUND_DEVICE_FIRST", c.first);
    store(L"AUDIOOUT_NAME", c.name);
    // Reads the three keys, selects a device in the engine, and may rewrite AUDIOOUT to the index
    // of the named device.
    ApplyAudioOutputSetting();
    EXPECT_EQ(c.selected, Selected()) << win32::ToUtf8(c.name ? c.name : L"");
    EXPECT_EQ(c.storedAfter, GetAppSetting(L"AUDIOOUT", L""));
  }
}

TEST_F(FakeEngineTest, SongsGetConsecutiveIdsAndEachStartAllowsSeekingAgain) {
  Start();
  auto seeks = Export<int (*)()>("FakeEngineSeeks");
  int first = -1, second = -1;
  EXPECT_EQ(kAudioOk, CAudioManager::PlayFileMusicStart(L"/no/such.wav", first));
  EXPECT_EQ(first, Export<int (*)()>("FakeEngineLastOpened")());
  EXPECT_EQ(kAudioOk, CAudioManager::PlayFileMusicStart(L"/no/such.wav", second));
  EXPECT_EQ(first + 1, second);
  // Counted from here, because the two starts above may have sought already.
  const int before = seeks();
  // With seeking off, the next SetMusicPosition must not reach the engine.
  g_bSeekAllowed = 0;  // as for a server that cannot answer ranges
  CAudioManager::SetMusicPosition(10000000);
  EXPECT_EQ(before, seeks());
  // Starting a song allows seeking again, so the following call adds exactly one seek.
  EXPECT_EQ(kAudioOk, CAudioManager::PlayFileMusicStart(L"/no/such.wav", second));
  CAudioManager::SetMusicPosition(10000000);
  EXPECT_EQ(before + 1, seeks());
}

TEST_F(FakeEngineTest, TheDspSetOutlivesTheEnginesReference) {
  Start();
  ExternalDSPSet* set = CAudioManager::s_lpAudioPlayer->DspSet();
  ASSERT_NE(nullptr, set);
  // Once the engine's reference is gone, the AddRef and Release pair shows the program still holds
  // one reference, and the chain stays in use.
  Export<void (*)()>("FakeEngineDropDspSet")();
  set->AddRef();
  EXPECT_EQ(1u, set->Release());  // ours is still there
  CAudioManager::EnableVocalRemove(true);
  CAudioManager::EnableSoundPitch(true);
  EXPECT_TRUE(set->Chain().m_bVocalRemove);
  EXPECT_TRUE(set->Chain().m_bSoundPitch);
}

// A fallback that does nothing. It is passed as a void pointer where the mix stage expects its
// fallback.
void IgnoreMismatch(std::wstring) {}

// The facade's effect and pitch operations reach the DSP set's stages.
TEST_F(FakeEngineTest, EffectAndPitchSettingsReachTheChain) {
  Start();
  DspChain& chain = CAudioManager::s_lpAudioPlayer->DspSet()->Chain();
  unsigned char pcm[8] = {};
  wchar_t name[] = L"pad/horn";
  // Eight bytes of silence, given as 2 channels at 44100 Hz and 16 bits.
  CAudioManager::SetSoundMixBuffer(name, reinterpret_cast<void*>(&IgnoreMismatch), pcm, 8, 2, 44100,
                                   16);
  EXPECT_EQ(SoundMix::kInstalled, chain.soundMix().GetState());
  CAudioManager::EnableSoundMix(true);
  EXPECT_TRUE(chain.m_bSoundMix);
  CAudioManager::SetSoundMixFinished();
  EXPECT_EQ(SoundMix::kFinished, chain.soundMix().GetState());
  CAudioManager::SetSoundPitch(1.3f);
  EXPECT_FLOAT_EQ(1.3f, chain.pitch().rate());
}

TEST_F(FakeEngineTest, MuteAnswersWhatTheEngineReports) {
  // Without a player, the call just answers its argument. After Start, it answers the mute state
  // the engine reports, which SetMute and GetMute keep in one field.
  EXPECT_TRUE(CAudioManager::ClickSpeakerMute(true));  // no player yet: the argument
  Start();
  EXPECT_TRUE(CAudioManager::ClickSpeakerMute(true));
  EXPECT_FALSE(CAudioManager::ClickSpeakerMute(false));
}

}  // namespace
