#pragma once
// Real-time PCM streams on the devices of SoundDevices.h. A writer is paced by the device: Write
// blocks while the device buffer is full, so a song written to a device takes as long as the
// song. The silent devices keep that time on the monotonic clock; sound cards play through
// PortAudio.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dsound/SoundDevices.h"

namespace dsound {

// Interleaved integer samples (8-bit unsigned, 16-, 24- or 32-bit signed little-endian).
struct PcmFormat {
  int sampleRate = 44100;
  int channels = 2;
  int bitsPerSample = 16;
};

// How much a device queues before a writer waits (or a reader's unread sound is dropped),
// unless the opener asks for more.
inline constexpr int kDeviceBufferMs = 100;

// Bytes of one frame (one sample per channel).
inline int FrameBytes(const PcmFormat& f) { return f.channels * (f.bitsPerSample / 8); }

// Empty when the format can be opened, else why not.
std::string CheckPcmFormat(const PcmFormat& format);

class PcmOutput {
 public:
  virtual ~PcmOutput();
  // Blocks while the device buffer is full; false once aborted or failed. Bytes that do not
  // fill a whole frame wait for the next call.
  virtual bool Write(const void* data, size_t bytes) = 0;
  // Paused: the clock stops and Write blocks.
  virtual void SetPaused(bool paused) = 0;
  // The device clock: frames played since the stream opened.
  virtual int64_t FramesPlayed() const = 0;
  // Waits until the queued frames have played, at most their duration and a margin.
  virtual void Drain() = 0;
  // Drops the queued frames and wakes a blocked Write; every later Write returns false.
  virtual void Abort() = 0;
  // Loudness in percent (0 silent, 100 as written, clamped) of what the device plays from now
  // on, queued frames included: a deep queue does not delay a change of volume.
  virtual void SetVolume(int percent) = 0;
};

// `bufferMs` is how much the device queues; a writer refills half of it at a time.
std::unique_ptr<PcmOutput> OpenPcmOutput(const SoundDevice& device, const PcmFormat& format,
                                         std::string* error = nullptr,
                                         int bufferMs = kDeviceBufferMs);

class PcmInput {
 public:
  virtual ~PcmInput();
  // Blocks until `bytes` are filled, at the device's pace; false once aborted or failed.
  virtual bool Read(void* data, size_t bytes) = 0;
  // Wakes a blocked Read; every later Read returns false.
  virtual void Abort() = 0;
};

std::unique_ptr<PcmInput> OpenPcmInput(const SoundDevice& device, const PcmFormat& format,
                                       std::string* error = nullptr);

}  // namespace dsound
