#include "AudioSettings.h"

#include "AudioManager.h"
#include "BoboIni.h"
#include "tools/Tools.h"

namespace {

// Earlier lists named an output "DirectSound: " + its name, and again by its name cut to 31
// characters; a name stored then still finds its device.
bool IsFormerNameOf(const std::wstring& stored, const std::wstring& device) {
  constexpr size_t kCutName = 31;
  const std::wstring prefix = L"DirectSound: ";
  if (stored.compare(0, prefix.size(), prefix) == 0) return stored.substr(prefix.size()) == device;
  return stored.size() == kCutName && device.size() > kCutName &&
         device.compare(0, kCutName, stored) == 0;
}

// The stored index, or where the stored name now is in the list (stored in its place); -1 when
// the named device is gone. Without a name or a list the stored index stands.
int FindChosenDevice(int index, const std::wstring& name, long listResult,
                     const std::vector<std::wstring>& devices) {
  if (name.empty() || listResult != 0) return index;
  // The list's order changes with the devices plugged in: the name says which one was chosen.
  const int found = ResolveOutputDevice(index, name, devices);
  if (found >= 0 && found != index) {
    Log(LOG_INFO, L"audio output %s is now device %d", name.c_str(), found);
    SetAppSettingInt(L"AUDIOOUT", found);
  } else if (found < 0) {
    Log(LOG_WARNING, L"audio output %s not found, the default device plays", name.c_str());
  }
  return found;
}

}  // namespace

int ResolveOutputDevice(int index, const std::wstring& name,
                        const std::vector<std::wstring>& devices) {
  if (name.empty()) return index;  // stored before the name was kept
  const int count = static_cast<int>(devices.size());
  if (index >= 0 && index < count && devices[static_cast<size_t>(index)] == name) return index;
  for (int i = 0; i < count; ++i)
    if (devices[static_cast<size_t>(i)] == name) return i;
  for (int i = 0; i < count; ++i)
    if (IsFormerNameOf(name, devices[static_cast<size_t>(i)])) return i;
  return -1;
}

OutputDeviceChoice ChooseOutputDevice(const wchar_t* defaultIndex) {
  OutputDeviceChoice choice;
  choice.listResult = CAudioManager::GetAudioOutputDevList(choice.devices);
  choice.index =
      FindChosenDevice(GetAppSettingInt(L"AUDIOOUT", defaultIndex),
                       GetAppSetting(kAudioOutNameKey, L""), choice.listResult, choice.devices);
  return choice;
}

int ChooseOutputDeviceIndex(const wchar_t* defaultIndex) {
  const int index = GetAppSettingInt(L"AUDIOOUT", defaultIndex);
  const std::wstring name = GetAppSetting(kAudioOutNameKey, L"");
  // Without a name there is nothing to look up: the device list (a scan of the sound cards)
  // is not read for it.
  if (name.empty()) return index;
  std::vector<std::wstring> devices;
  const long listResult = CAudioManager::GetAudioOutputDevList(devices);
  return FindChosenDevice(index, name, listResult, devices);
}

void ApplyAudioOutputSetting() {
  const bool directSoundFirst = GetAppSetting(L"AUDIOOUT_DIRECTSOUND_DEVICE_FIRST", L"1") == L"1";
  CAudioManager::SetVlplayerOutput(ChooseOutputDeviceIndex(L"-1"), directSoundFirst);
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
