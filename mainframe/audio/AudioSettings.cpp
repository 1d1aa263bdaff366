#include "AudioSettings.h"

#include "AudioManager.h"
#include "BoboIni.h"

void ApplyAudioOutputSetting() {
  const int index = GetAppSettingInt(L"AUDIOOUT", L"-1");
  const bool directSoundFirst = GetAppSetting(L"AUDIOOUT_DIRECTSOUND_DEVICE_FIRST", L"1") == L"1";
  CAudioManager::SetVlplayerOutput(index, directSoundFirst);
}

void ApplyReverbModeSetting() {
  CAudioManager::ChangeReverbMode(GetAppSettingInt(L"REVERBMODE", L"0"));
}

void ApplyMicVolumeSetting() {
  if (GetAppSettingInt(L"ISMICMUTE", L"0") != 0)
    CAudioManager::SetMicVolume(0);
  else
    CAudioManager::SetMicVolume(GetAppSettingInt(L"MICVOLUME", L"100"));
}
