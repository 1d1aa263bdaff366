#pragma once
// The two kinds of device behind PcmStream.h: our own silent devices and PortAudio's cards.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "dsound/PcmStream.h"

namespace dsound {

// The room a writer needs before it queues more: what it has left when that fits now; else
// half the buffer (or what it has left, if more), at most the whole buffer. A writer that
// waits for half the buffer wakes twice per buffer, not once per block or card period.
// `unit` is a frame: the half is whole frames.
template <class T>
T NeededRoom(T room, T remaining, T capacity, T unit) {
  if (room >= remaining) return remaining;
  const T half = std::max(unit, capacity / 2 / unit * unit);
  return std::min(std::max(remaining, half), capacity);
}

std::unique_ptr<PcmOutput> OpenSilentOutput(const PcmFormat& format, int bufferMs);
std::unique_ptr<PcmInput> OpenSilentInput(const PcmFormat& format);
// The silent input's clock, recording the test tone instead of silence.
std::unique_ptr<PcmInput> OpenToneInput(const PcmFormat& format,
                                        std::shared_ptr<const TestTone> tone);
std::unique_ptr<PcmOutput> OpenCardOutput(const SoundDevice& device, const PcmFormat& format,
                                          std::string* error, int bufferMs);
std::unique_ptr<PcmInput> OpenCardInput(const SoundDevice& device, const PcmFormat& format,
                                        std::string* error);

// PortAudio's set-up and tear-down are not thread-safe: every Pa_Initialize and Pa_Terminate
// of this layer happens under this lock. Its first use silences the sound libraries' chatter
// about missing cards and servers.
std::mutex& PortAudioLock();

}  // namespace dsound
