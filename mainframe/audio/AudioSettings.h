#pragma once
// Hand the audio settings stored in CorvaneBobo.ini to the engine.
#include <string>
#include <vector>

// The name of the output device whose index "AUDIOOUT" stores.
inline constexpr const wchar_t* kAudioOutNameKey = L"AUDIOOUT_NAME";

// The index of the chosen output device in today's list: the stored index while it still names
// the device, else where the name now stands, else -1 (the default device). Without a name, the
// stored index.
int ResolveOutputDevice(int index, const std::wstring& name,
                        const std::vector<std::wstring>& devices);
// The engine's output devices and the one of them the user chose.
struct OutputDeviceChoice {
  long listResult = 0;  // of CAudioManager::GetAudioOutputDevList; not 0: no list
  std::vector<std::wstring> devices;
  int index = -1;  // into devices; outside it: the default device
};
// The one lookup of every player of sound (music, effect sounds, media files): "AUDIOOUT"
// (`defaultIndex` when not stored), found again by "AUDIOOUT_NAME" when the list changed; the
// index found is stored in its place.
OutputDeviceChoice ChooseOutputDevice(const wchar_t* defaultIndex);
// The same lookup for a player that needs only the index: the list is read only when a name is
// stored.
int ChooseOutputDeviceIndex(const wchar_t* defaultIndex);
// The chosen device (default index -1) and "AUDIOOUT_DIRECTSOUND_DEVICE_FIRST" (only "1" is
// true).
void ApplyAudioOutputSetting();
// "REVERBMODE" (default 0).
void ApplyReverbModeSetting();
// "MICVOLUME" (default 100), or 0 while "ISMICMUTE" is not 0.
void ApplyMicVolumeSetting();
