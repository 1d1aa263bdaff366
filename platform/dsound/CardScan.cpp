#include "CardScan.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <portaudio.h>

#include <mutex>
#include <set>
#include <string>

#include "PcmDevices.h"
#include "win32/Strings.h"

// Every Pa_Initialize (the card list, and each stream opened) also asks JACK for a server: a
// client thread, JACK's metadata database in /dev/shm and a socket, about two thirds of the
// set-up's time where no server runs. Only the default host API's (ALSA's) cards are listed
// and opened, so JACK's answer is never used. libportaudio finds this definition before
// libjack's and its JACK host API sees no server, as on a machine without one.
extern "C" __attribute__((visibility("default"))) void* jack_client_open(const char*, int,
                                                                         int* status, ...) {
  constexpr int kJackFailure = 0x01, kJackServerFailed = 0x10;
  if (status != nullptr) *status = kJackFailure | kJackServerFailed;
  return nullptr;
}

namespace dsound {
namespace {

// The sound libraries report every missing card and server on stderr; a machine without
// them is normal here, so their chatter is dropped.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
void QuietJack(const char*) {}

void QuietSoundLibraries() {
  snd_lib_error_set_handler(QuietAlsa);
  using SetHandler = void (*)(void (*)(const char*));
  for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
    if (auto set = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, name))) set(QuietJack);
}

// ALSA's plugin devices: each repeats a card (or none, like "null", which has no clock).
bool IsAlias(const std::string& name) {
  static const std::set<std::string> aliases{
      "default",    "sysdefault", "null",       "dmix",       "dsnoop",     "front",
      "rear",       "center_lfe", "side",       "surround21", "surround40", "surround41",
      "surround50", "surround51", "surround71", "iec958",     "spdif",      "hdmi",
      "modem",      "phoneline",  "samplerate", "speexrate",  "lavrate",    "upmix",
      "vdownmix",   "jack",       "oss",        "speex",      "usbstream"};
  return aliases.count(name) != 0;
}

}  // namespace

std::mutex& PortAudioLock() {
  static std::once_flag quiet;
  std::call_once(quiet, QuietSoundLibraries);
  static std::mutex lock;
  return lock;
}

std::vector<SoundDevice> ScanSoundCards() {
  std::lock_guard<std::mutex> hold(PortAudioLock());

  std::vector<SoundDevice> cards;
  if (Pa_Initialize() != paNoError) return cards;
  const PaHostApiIndex api = Pa_GetDefaultHostApi();
  const PaHostApiInfo* apiInfo = api >= 0 ? Pa_GetHostApiInfo(api) : nullptr;
  const PaDeviceIndex defaultIn = Pa_GetDefaultInputDevice();
  const PaDeviceIndex defaultOut = Pa_GetDefaultOutputDevice();
  const PaDeviceIndex count = Pa_GetDeviceCount();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info == nullptr || info->hostApi != api || info->name == nullptr) continue;
    if (IsAlias(info->name)) continue;
    SoundDevice d;
    d.name = win32::FromUtf8(info->name);
    d.backend = DeviceBackend::kPortAudio;
    d.hostApi = apiInfo && apiInfo->name ? apiInfo->name : "";
    d.backendName = info->name;
    d.inputChannels = info->maxInputChannels;
    d.outputChannels = info->maxOutputChannels;
    d.defaultSampleRate = info->defaultSampleRate;
    d.isDefaultInput = i == defaultIn;
    d.isDefaultOutput = i == defaultOut;
    cards.push_back(std::move(d));
  }
  Pa_Terminate();
  return cards;
}

}  // namespace dsound
