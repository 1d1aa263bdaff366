/*
 * Builds the capture and render device lists and resolves names and default entries against them.
 * Each query scans again: Cards copies the scanner under g_scannerLock and calls it after the lock
 * is released, so a slow scan never holds the lock. Devices keeps the cards that have channels in
 * the asked direction and then appends the silent device. For capture it also appends the test
 * inputs, which share that lock with the scanner. Because of that append, DefaultOf always has at
 * least one entry.
 */
#include "dsound/SoundDevices.h"

#include <mutex>

#include "CardScan.h"

namespace dsound {
namespace {

std::mutex g_scannerLock;
DeviceScanner g_scanner;
std::vector<SoundDevice> g_testInputs;  // under g_scannerLock

std::vector<SoundDevice> Cards() {
  DeviceScanner scanner;
  {
    std::lock_guard<std::mutex> hold(g_scannerLock);
    // Copy the scanner so it runs outside the lock; a SetDeviceScanner call made meanwhile only
    // affects the next scan.
    scanner = g_scanner;
  }
  // An empty (null) scanner means the real card scan.
  return scanner ? scanner() : ScanSoundCards();
}

SoundDevice SilentDevice(const wchar_t* name, bool input) {
  SoundDevice d;
  d.name = name;
  d.backend = DeviceBackend::kSilent;
  d.inputChannels = input ? 2 : 0;
  d.outputChannels = input ? 0 : 2;
  d.defaultSampleRate = 44100.0;
  return d;
}

// A card with both inputs and outputs appears in both lists; a card with zero channels in the
// asked direction is left out.
std::vector<SoundDevice> Devices(bool input) {
  std::vector<SoundDevice> list;
  for (auto& card : Cards())
    if ((input ? card.inputChannels : card.outputChannels) > 0) list.push_back(std::move(card));
  list.push_back(SilentDevice(input ? kSilentInputName : kSilentOutputName, input));
  if (input) {
    std::lock_guard<std::mutex> hold(g_scannerLock);
    list.insert(list.end(), g_testInputs.begin(), g_testInputs.end());
  }
  return list;
}

// Returns a copy of the first device flagged as default for the direction.
SoundDevice DefaultOf(const std::vector<SoundDevice>& list, bool input) {
  for (const auto& d : list)
    if (input ? d.isDefaultInput : d.isDefaultOutput) return d;
  return list.front();  // the first card, or the silent device when there is none
}

}  // namespace

std::vector<SoundDevice> CaptureDevices() { return Devices(true); }
std::vector<SoundDevice> RenderDevices() { return Devices(false); }
SoundDevice DefaultCaptureDevice() { return DefaultOf(CaptureDevices(), true); }
SoundDevice DefaultRenderDevice() { return DefaultOf(RenderDevices(), false); }

std::vector<std::wstring> RendererNames() {
  std::vector<std::wstring> names{kDefaultDirectSoundDevice, kDefaultWaveOutDevice};
  for (const auto& d : RenderDevices()) names.push_back(d.name);
  return names;
}

bool FindRenderDevice(const std::wstring& name, SoundDevice* device) {
  const std::vector<SoundDevice> outputs = RenderDevices();
  // All three aliases resolve to the default output before any name is compared, so a card whose
  // own name equals one of them can never be found by name.
  if (name == kDefaultDirectSoundDevice || name == kDefaultWaveOutDevice ||
      name == kPrimarySoundDriver) {
    *device = DefaultOf(outputs, false);
    return true;
  }
  for (const auto& d : outputs) {
    if (d.name == name) {
      *device = d;
      return true;
    }
  }
  return false;
}

bool FindCaptureDevice(const std::wstring& name, SoundDevice* device) {
  const std::vector<SoundDevice> inputs = CaptureDevices();
  // A card listed under the same name as kPrimaryCaptureDriver is shadowed here and always
  // resolves to the default input.
  if (name == kPrimaryCaptureDriver) {
    *device = DefaultOf(inputs, true);
    return true;
  }
  for (const auto& d : inputs) {
    if (d.name == name) {
      *device = d;
      return true;
    }
  }
  return false;
}

void SetDeviceScanner(DeviceScanner scanner) {
  std::lock_guard<std::mutex> hold(g_scannerLock);
  g_scanner = std::move(scanner);
}

// Devices without a tone accept any format. Zero in either field means any. For example,
// onlySampleRate 48000 refuses 44100 but accepts 48000 with any channel count.
bool OffersCaptureFormat(const SoundDevice& device, int sampleRate, int channels) {
  if (!device.tone) return true;
  return (device.tone->onlySampleRate == 0 || device.tone->onlySampleRate == sampleRate) &&
         (device.tone->onlyChannels == 0 || device.tone->onlyChannels == channels);
}

void BeepTimes::Add(std::chrono::steady_clock::time_point start) {
  std::lock_guard<std::mutex> hold(lock_);
  starts_.push_back(start);
}

std::vector<std::chrono::steady_clock::time_point> BeepTimes::Starts() const {
  std::lock_guard<std::mutex> hold(lock_);
  return starts_;
}

void AddTestInput(const std::wstring& name, const TestTone& tone) {
  // Starts from the silent input's shape: 2 input channels at 44100 Hz.
  SoundDevice d = SilentDevice(name.c_str(), true);
  d.backend = DeviceBackend::kTestTone;
  d.tone = std::make_shared<const TestTone>(tone);
  std::lock_guard<std::mutex> hold(g_scannerLock);
  // Replacing a test input of the same name moves it to the end of the capture list.
  std::erase_if(g_testInputs, [&](const SoundDevice& t) { return t.name == name; });
  g_testInputs.push_back(std::move(d));
}

void RemoveTestInputs() {
  std::lock_guard<std::mutex> hold(g_scannerLock);
  g_testInputs.clear();
}

}  // namespace dsound
