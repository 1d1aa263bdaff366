/*
 * Checks that stored app settings reach the audio parts. REVERBMODE goes through
 * ApplyReverbModeSetting to the global reverb, where text that is not a number counts as mode 0.
 * ISMICMUTE and MICVOLUME go through ApplyMicVolumeSetting to one SetMicVolume call, which is
 * captured by a hook. ResolveOutputDevice matches a stored index and name against the current
 * device list. The settings are written with SetAppSetting after the app data folder has been
 * made.
 */
#include "AudioSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AudioEffectReverb.h"
#include "AudioManager.h"
#include "AudioManagerParts.h"
#include "BoboIni.h"
#include "RecordingEvents.h"
#include "ShellFunctions.h"
#include "win32/Strings.h"

namespace {

TEST(AudioSettingsTest, TheStoredReverbModeReachesTheReverb) {
  // The app data folder is created before any setting is written.
  std::filesystem::create_directories(win32::ToUtf8(GetAppDataFolder()));
  RecordingEvents events;
  IAudioManagerEvent* sink = &events;
  ASSERT_EQ(kAudioOk, CAudioManager::InitSrc(sink));
  ApplyReverbModeSetting();  // nothing stored: mode 0, off
  EXPECT_FALSE(g_pAudioEffectReverb->IsEnabled());
  // Mode 2 turns the reverb on; switching to mode 1 must change the preset.
  SetAppSetting(L"REVERBMODE", L"2");
  ApplyReverbModeSetting();
  EXPECT_TRUE(g_pAudioEffectReverb->IsEnabled());
  const int second = g_pAudioEffectReverb->CurrentPreset();
  SetAppSetting(L"REVERBMODE", L"1");
  ApplyReverbModeSetting();
  EXPECT_NE(second, g_pAudioEffectReverb->CurrentPreset());
  SetAppSetting(L"REVERBMODE", L"off");  // not a number: mode 0
  ApplyReverbModeSetting();
  EXPECT_FALSE(g_pAudioEffectReverb->IsEnabled());
  CAudioManager::ReleaseSrc();
  ApplyReverbModeSetting();  // without the reverb holder: nothing, and none is made
  EXPECT_EQ(g_pAudioEffectReverb, nullptr);
}

TEST(AudioSettingsTest, TheStoredMicrophoneVolumeOrItsMuteReachesTheEngine) {
  std::filesystem::create_directories(win32::ToUtf8(GetAppDataFolder()));
  std::vector<double> volumes;
  // The hook captures SetMicVolume calls by name and reports success; returning false for any
  // other call lets it go the usual way.
  CAudioManager::SetCallDouble([&](const AudioCall& call, long& result) {
    if (std::string(call.name) != "SetMicVolume") return false;
    volumes.push_back(call.args.at(0));
    result = kAudioOk;
    return true;
  });
  const struct {
    const wchar_t* mute;
    const wchar_t* volume;
    double applied;
  } cases[] = {{L"0", L"35", 35}, {L"1", L"35", 0}};
  for (const auto& c : cases) {
    SetAppSetting(L"ISMICMUTE", c.mute);
    SetAppSetting(L"MICVOLUME", c.volume);
    volumes.clear();
    ApplyMicVolumeSetting();
    EXPECT_EQ(volumes, std::vector<double>{c.applied}) << win32::ToUtf8(c.mute);
  }
  // The hook is cleared so that later tests reach the real calls.
  CAudioManager::SetCallDouble(nullptr);
}

TEST(AudioSettingsTest, TheChosenOutputIsFoundByNameWhenTheListChanged) {
  const std::vector<std::wstring> today{L"Default WaveOut Device", L"Silent Output",
                                        L"扬声器 (USB 声卡)", L"HDMI Output",
                                        L"HDA Intel PCH: ALC892 Analog (hw:0,0)"};
  // As the cases show, the name wins over the index: the index is kept when the name matches there
  // or when the name is empty, and otherwise the name is searched for.
  struct Case {
    const char* what;
    int index;
    std::wstring name;
    int expected;
  } cases[] = {
      {"the index still names it", 2, L"扬声器 (USB 声卡)", 2},
      {"a device came before it", 1, L"扬声器 (USB 声卡)", 2},
      {"it moved up", 3, L"Silent Output", 1},
      {"it is gone: the default device", 2, L"Headset 耳机", -1},
      {"past the end and gone", 9, L"Headset 耳机", -1},
      {"stored before names were kept", 3, L"", 3},
      // Names the list gave its devices before it named them as the sound library does.
      {"stored in its DirectSound form", 5, L"DirectSound: 扬声器 (USB 声卡)", 2},
      {"stored cut to 31 characters", 9, L"HDA Intel PCH: ALC892 Analog (h", 4},
      {"a DirectSound form of a gone device", 2, L"DirectSound: Headset 耳机", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResolveOutputDevice(c.index, c.name, today), c.expected) << c.what;
}

}  // namespace
