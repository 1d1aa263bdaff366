#pragma once
// The machine's sound devices as the program's platform layers see them: the sound cards
// (PortAudio over ALSA) plus a silent input and a silent output that always exist, so every
// list has a device on a machine without a sound card. DirectSound enumeration, the engine's
// output list and the DirectShow device categories are all built from these lists.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dsound {

enum class DeviceBackend { kSilent, kPortAudio, kTestTone };

// Monotonic times at which beeps of a test input start. A test may add them while the input
// records, so it can place them after a slow start.
class BeepTimes {
 public:
  void Add(std::chrono::steady_clock::time_point start);
  std::vector<std::chrono::steady_clock::time_point> Starts() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::chrono::steady_clock::time_point> starts_;
};

// What a test input records: a sine all the time, or the sine only during beeps. Zero rate or
// channels: any.
struct TestTone {
  double frequency = 1000.0;
  double amplitude = 0.5;            // of full scale
  std::shared_ptr<BeepTimes> beeps;  // null: a steady tone
  std::chrono::milliseconds beepLength{100};
  int onlySampleRate = 0;
  int onlyChannels = 0;
  // What the input keeps for a reader that falls behind, as a capture driver's buffers do.
  std::chrono::milliseconds buffer{500};
};

struct SoundDevice {
  std::wstring name;  // the description the device is listed and chosen by
  DeviceBackend backend = DeviceBackend::kSilent;
  // How a stream finds the card again: PortAudio's host API and device name.
  std::string hostApi;
  std::string backendName;
  int inputChannels = 0;
  int outputChannels = 0;
  double defaultSampleRate = 44100.0;
  bool isDefaultInput = false;
  bool isDefaultOutput = false;
  std::shared_ptr<const TestTone> tone;  // a test input's signal
};

// Whether the device records in that rate and channel count (test inputs may offer only one).
bool OffersCaptureFormat(const SoundDevice& device, int sampleRate, int channels);

inline constexpr wchar_t kSilentInputName[] = L"Silent Input";
inline constexpr wchar_t kSilentOutputName[] = L"Silent Output";
// The entries standing for the system's default devices, first in the enumerations: named as
// the sound library names its default device.
inline constexpr wchar_t kPrimaryCaptureDriver[] = L"default";
inline constexpr wchar_t kPrimarySoundDriver[] = L"default";
// The two entries the program chooses the default output by.
inline constexpr wchar_t kDefaultDirectSoundDevice[] = L"Default DirectSound Device";
inline constexpr wchar_t kDefaultWaveOutDevice[] = L"Default WaveOut Device";

// Capture devices: the cards' inputs in the order found, then the silent input, then the test
// inputs a test added.
std::vector<SoundDevice> CaptureDevices();
// Output devices: the cards' outputs in the order found, then the silent output.
std::vector<SoundDevice> RenderDevices();

// The default devices behind the primary drivers: the system's default card, else the first
// card, else the silent device.
SoundDevice DefaultCaptureDevice();
SoundDevice DefaultRenderDevice();

// The output names an audio renderer is chosen by: "Default DirectSound Device" and
// "Default WaveOut Device" (both the default output), then each output by its own name.
std::vector<std::wstring> RendererNames();

// The device behind a name of RendererNames(); false when none.
bool FindRenderDevice(const std::wstring& name, SoundDevice* device);
// The device behind a capture description (the primary driver is the default input).
bool FindCaptureDevice(const std::wstring& name, SoundDevice* device);

// Replaces the card scan (tests, and machines whose cards should be hidden); the scanner
// returns the cards only, the silent devices are added by the layer. Null restores the scan.
using DeviceScanner = std::function<std::vector<SoundDevice>()>;
void SetDeviceScanner(DeviceScanner scanner);

// A test input of that name, recording in real time like the silent one; replaces one of the
// same name. RemoveTestInputs drops them all.
void AddTestInput(const std::wstring& name, const TestTone& tone);
void RemoveTestInputs();

}  // namespace dsound
