/*
 * Checks a requested format against the device, then hands the open to the silent, test-tone or
 * PortAudio implementation chosen by the device's backend. Any refusal returns null, with the
 * reason in `error` when one is given.
 */
#include "dsound/PcmStream.h"

#include <algorithm>

#include "PcmDevices.h"

namespace dsound {

PcmOutput::~PcmOutput() = default;
PcmInput::~PcmInput() = default;

// An empty result means the format is accepted: 8000 to 384000 Hz, 1 to 8 channels, and 8-, 16-,
// 24- or 32-bit samples.
std::string CheckPcmFormat(const PcmFormat& f) {
  if (f.sampleRate < 8000 || f.sampleRate > 384000) return "unsupported sample rate";
  if (f.channels < 1 || f.channels > 8) return "unsupported channel count";
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16 && f.bitsPerSample != 24 &&
      f.bitsPerSample != 32)
    return "unsupported sample size";
  return {};
}

namespace {

bool Refuse(const std::string& why, std::string* error) {
  if (error) *error = why;
  return false;
}

// Only checks that the direction's channel count is positive, not that it covers format.channels.
bool Usable(const SoundDevice& device, const PcmFormat& format, bool input, std::string* error) {
  if (const std::string why = CheckPcmFormat(format); !why.empty()) return Refuse(why, error);
  const int channels = input ? device.inputChannels : device.outputChannels;
  if (channels <= 0)
    return Refuse(input ? "the device has no input" : "the device has no output", error);
  return true;
}

}  // namespace

std::unique_ptr<PcmOutput> OpenPcmOutput(const SoundDevice& device, const PcmFormat& format,
                                         std::string* error, int bufferMs) {
  if (!Usable(device, format, false, error)) return nullptr;
  // A zero or negative buffer length becomes 1 ms.
  bufferMs = std::max(bufferMs, 1);
  if (device.backend == DeviceBackend::kSilent) return OpenSilentOutput(format, bufferMs);
  return OpenCardOutput(device, format, error, bufferMs);
}

std::unique_ptr<PcmInput> OpenPcmInput(const SoundDevice& device, const PcmFormat& format,
                                       std::string* error) {
  if (!Usable(device, format, true, error)) return nullptr;
  if (device.backend == DeviceBackend::kSilent) return OpenSilentInput(format);
  if (device.backend == DeviceBackend::kTestTone) {
    // Only the test input is asked whether it offers the format.
    if (!OffersCaptureFormat(device, format.sampleRate, format.channels)) {
      Refuse("the test input does not record in that format", error);
      return nullptr;
    }
    return OpenToneInput(format, device.tone);
  }
  return OpenCardInput(device, format, error);
}

}  // namespace dsound
