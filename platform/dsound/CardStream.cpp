// Sound cards through PortAudio's callback interface: the callback pulls frames from (or
// pushes them into) a PcmQueue that Write and Read wait on, so a blocked caller can always be
// woken.
#include <portaudio.h>

#include "PcmDevices.h"
#include "PcmQueue.h"

namespace dsound {
namespace {

// Maps the sample size to PortAudio's format: 8-bit samples are unsigned and 24-bit ones packed in
// three bytes. Any other size, 16 included, becomes 16-bit signed.
PaSampleFormat SampleFormat(int bits) {
  switch (bits) {
    case 8:
      return paUInt8;
    case 24:
      return paInt24;
    case 32:
      return paInt32;
    default:
      return paInt16;
  }
}

// Keeps PortAudio initialised for one stream's life.
class PortAudioUse {
 public:
  // Each successful Pa_Initialize must be matched by one Pa_Terminate; ok_ remembers whether this
  // one succeeded, so the destructor terminates only what was initialised.
  PortAudioUse() {
    std::lock_guard<std::mutex> hold(PortAudioLock());
    ok_ = Pa_Initialize() == paNoError;
  }
  ~PortAudioUse() {
    std::lock_guard<std::mutex> hold(PortAudioLock());
    if (ok_) Pa_Terminate();
  }
  PortAudioUse(const PortAudioUse&) = delete;
  PortAudioUse& operator=(const PortAudioUse&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// One started PortAudio stream on the card named by a device record; closed before the queue
// it serves goes away.
class CardStream {
 public:
  CardStream(const PcmFormat& format, bool input, int bufferMs)
      : queue_(format, bufferMs), frameBytes_(FrameBytes(format)), input_(input) {}
  // The destructor body runs before any member is destroyed, so the callback stops while pa_ still
  // keeps PortAudio up and before queue_ goes away. Aborting drops what the card has not yet
  // played instead of waiting for it.
  ~CardStream() {
    if (!stream_) return;
    std::lock_guard<std::mutex> hold(PortAudioLock());
    Pa_AbortStream(stream_);
    Pa_CloseStream(stream_);
  }
  CardStream(const CardStream&) = delete;
  CardStream& operator=(const CardStream&) = delete;

  bool Open(const SoundDevice& device, const PcmFormat& format, std::string* error);
  PcmQueue& queue() { return queue_; }
  const PcmQueue& queue() const { return queue_; }

 private:
  // Runs on PortAudio's thread with `user` set to the CardStream given to Pa_OpenStream. A period
  // of 256 frames of 16-bit stereo moves 256 * 4 = 1024 bytes. Input is pushed (a null `in`
  // becomes silence in Push) and output pulled (Pull pads with silence). It always asks to
  // continue, so only the destructor stops the stream.
  static int Callback(const void* in, void* out, unsigned long frames,
                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
    auto* self = static_cast<CardStream*>(user);
    const size_t bytes = frames * static_cast<size_t>(self->frameBytes_);
    if (self->input_)
      self->queue_.Push(in, bytes);
    else
      self->queue_.Pull(out, bytes);
    return paContinue;
  }

  PcmQueue queue_;
  const int frameBytes_;
  const bool input_;
  PortAudioUse pa_;
  PaStream* stream_ = nullptr;
};

// The card is found again by device name and host API name rather than by index. The lock is held
// across the search and the open, so no other Pa_Initialize or Pa_Terminate runs meanwhile.
bool CardStream::Open(const SoundDevice& device, const PcmFormat& format, std::string* error) {
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (!pa_.ok()) return fail("the sound system is unavailable");
  std::lock_guard<std::mutex> hold(PortAudioLock());
  PaDeviceIndex index = paNoDevice;
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    const PaHostApiInfo* api = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
    if (info && info->name && api && api->name && device.backendName == info->name &&
        device.hostApi == api->name) {
      index = i;
      break;
    }
  }
  // No device now carries both names.
  if (index == paNoDevice) return fail("the sound card is gone");
  const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
  PaStreamParameters p{};
  p.device = index;
  p.channelCount = format.channels;
  p.sampleFormat = SampleFormat(format.bitsPerSample);
  // The direction's lowest default latency; hostApiSpecificStreamInfo stays null from the zeroing
  // above.
  p.suggestedLatency = input_ ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
  // Exactly one direction is opened: input_ decides whether the parameters go to input or output.
  // PortAudio picks the period length, and `this` reaches Callback as its user data.
  PaError e =
      Pa_OpenStream(&stream_, input_ ? &p : nullptr, input_ ? nullptr : &p, format.sampleRate,
                    paFramesPerBufferUnspecified, paNoFlag, &CardStream::Callback, this);
  if (e == paNoError) {
    // A stream that opened but would not start is closed, and stream_ is cleared below so the
    // destructor leaves it alone.
    e = Pa_StartStream(stream_);
    if (e != paNoError) Pa_CloseStream(stream_);
  }
  if (e != paNoError) {
    stream_ = nullptr;
    return fail(Pa_GetErrorText(e));
  }
  return true;
}

class CardOutput final : public PcmOutput {
 public:
  CardOutput(const PcmFormat& format, int bufferMs) : card_(format, false, bufferMs) {}
  bool Open(const SoundDevice& d, const PcmFormat& f, std::string* e) {
    return card_.Open(d, f, e);
  }
  bool Write(const void* data, size_t bytes) override { return card_.queue().Write(data, bytes); }
  void SetPaused(bool paused) override { card_.queue().SetPaused(paused); }
  int64_t FramesPlayed() const override { return card_.queue().FramesPlayed(); }
  void Drain() override { card_.queue().Drain(); }
  void Abort() override { card_.queue().Abort(); }
  void SetVolume(int percent) override { card_.queue().SetVolume(percent); }

 private:
  CardStream card_;
};

class CardInput final : public PcmInput {
 public:
  // Input rings use kDeviceBufferMs rather than a caller-chosen length.
  explicit CardInput(const PcmFormat& format) : card_(format, true, kDeviceBufferMs) {}
  bool Open(const SoundDevice& d, const PcmFormat& f, std::string* e) {
    return card_.Open(d, f, e);
  }
  bool Read(void* data, size_t bytes) override { return card_.queue().Read(data, bytes); }
  void Abort() override { card_.queue().Abort(); }

 private:
  CardStream card_;
};

}  // namespace

// On failure the half-made output is destroyed, which releases its PortAudio use; only `error`
// tells why.
std::unique_ptr<PcmOutput> OpenCardOutput(const SoundDevice& device, const PcmFormat& format,
                                          std::string* error, int bufferMs) {
  auto out = std::make_unique<CardOutput>(format, bufferMs);
  if (!out->Open(device, format, error)) return nullptr;
  return out;
}

std::unique_ptr<PcmInput> OpenCardInput(const SoundDevice& device, const PcmFormat& format,
                                        std::string* error) {
  auto in = std::make_unique<CardInput>(format);
  if (!in->Open(device, format, error)) return nullptr;
  return in;
}

}  // namespace dsound
