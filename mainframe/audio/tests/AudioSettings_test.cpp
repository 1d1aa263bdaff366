#include "AudioSettings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "AudioEffectReverb.h"
#include "AudioManager.h"
#include "AudioManagerParts.h"
#include "BoboIni.h"
#include "RecordingEvents.h"
#include "ShellFunctions.h"
#include "win32/Strings.h"

namespace {

TEST(AudioSettingsTest, TheStoredReverbModeReachesTheReverb) {
  std::filesystem::create_directories(win32::ToUtf8(GetAppDataFolder()));
  RecordingEvents events;
  IAudioManagerEvent* sink = &events;
  ASSERT_EQ(kAudioOk, CAudioManager::InitSrc(sink));
  ApplyReverbModeSetting();  // nothing stored: mode 0, off
  EXPECT_FALSE(g_pAudioEffectReverb->IsEnabled());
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
  ApplyReverbModeSetting();  // without the reverb holder: nothing
  ApplyMicVolumeSetting();
  ApplyAudioOutputSetting();
}

}  // namespace
