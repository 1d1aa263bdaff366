// Sound cards through PortAudio's callback interface: the callback takes frames from (or puts
// them into) a small ring that Write and Read wait on, so a blocked caller can always be woken.
#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "PcmDevices.h"

namespace dsound {
namespace {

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

// Byte ring of whole frames shared by the callback and the caller.
class FrameRing {
 public:
  FrameRing(size_t capacity, int silence) : bytes_(capacity), silence_(silence) {}
  size_t Size() const { return size_; }
  size_t Room() const { return bytes_.size() - size_; }
  void Clear() { head_ = size_ = 0; }
  void Push(const uint8_t* src, size_t n) {
    for (size_t done = 0; done < n;) {
      const size_t at = (head_ + size_) % bytes_.size();
      const size_t part = std::min(n - done, bytes_.size() - at);
      std::memcpy(&bytes_[at], src + done, part);
      size_ += part;
      done += part;
    }
  }
  // Copies up to n bytes out; the rest of `dst` gets silence. Returns the bytes copied.
  size_t Pop(uint8_t* dst, size_t n) {
    const size_t got = std::min(n, size_);
    for (size_t done = 0; done < got;) {
      const size_t part = std::min(got - done, bytes_.size() - head_);
      std::memcpy(dst + done, &bytes_[head_], part);
      head_ = (head_ + part) % bytes_.size();
      size_ -= part;
      done += part;
    }
    std::memset(dst + got, silence_, n - got);
    return got;
  }
  void Drop(size_t n) {
    n = std::min(n, size_);
    head_ = (head_ + n) % bytes_.size();
    size_ -= n;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t head_ = 0;
  size_t size_ = 0;
  const int silence_;
};

// Opens a stream on the card named by `device`; the caller holds PortAudio initialised.
PaStream* OpenCard(const SoundDevice& device, const PcmFormat& format, bool input,
                   PaStreamCallback* callback, void* user, std::string* error) {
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
  if (index == paNoDevice) {
    if (error) *error = "the sound card is gone";
    return nullptr;
  }
  const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
  PaStreamParameters p{};
  p.device = index;
  p.channelCount = format.channels;
  p.sampleFormat = SampleFormat(format.bitsPerSample);
  p.suggestedLatency = input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
  PaStream* stream = nullptr;
  PaError e = Pa_OpenStream(&stream, input ? &p : nullptr, input ? nullptr : &p, format.sampleRate,
                            paFramesPerBufferUnspecified, paNoFlag, callback, user);
  if (e == paNoError) {
    e = Pa_StartStream(stream);
    if (e != paNoError) Pa_CloseStream(stream);
  }
  if (e != paNoError) {
    if (error) *error = Pa_GetErrorText(e);
    return nullptr;
  }
  return stream;
}

// Keeps PortAudio initialised for one stream's life.
class PortAudioUse {
 public:
  PortAudioUse() {
    std::lock_guard<std::mutex> hold(PortAudioLock());
    ok_ = Pa_Initialize() == paNoError;
  }
  ~PortAudioUse() {
    std::lock_guard<std::mutex> hold(PortAudioLock());
    if (ok_) Pa_Terminate();
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

class CardStream {
 protected:
  explicit CardStream(const PcmFormat& format)
      : frameBytes_(FrameBytes(format)),
        rate_(format.sampleRate),
        silence_(format.bitsPerSample == 8 ? 0x80 : 0),
        ring_(static_cast<size_t>(frameBytes_) *
                  std::max(1, format.sampleRate * kDeviceBufferMs / 1000),
              silence_) {}
  virtual ~CardStream() = default;

  bool Open(const SoundDevice& device, const PcmFormat& format, bool input, std::string* error) {
    if (!pa_.ok()) {
      if (error) *error = "the sound system is unavailable";
      return false;
    }
    std::lock_guard<std::mutex> hold(PortAudioLock());
    stream_ = OpenCard(device, format, input, &CardStream::Callback, this, error);
    return stream_ != nullptr;
  }
  // Every derived destructor closes first, so no callback runs into a half-destroyed object.
  void Close() {
    if (!stream_) return;
    std::lock_guard<std::mutex> hold(PortAudioLock());
    Pa_AbortStream(stream_);
    Pa_CloseStream(stream_);
    stream_ = nullptr;
  }
  void StopAll() {
    std::lock_guard<std::mutex> hold(lock_);
    aborted_ = true;
    ring_.Clear();
    wake_.notify_all();
  }
  virtual void Serve(const void* in, void* out, size_t bytes) = 0;

  const size_t frameBytes_;
  const int rate_;
  const int silence_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  FrameRing ring_;
  bool aborted_ = false;

 private:
  static int Callback(const void* in, void* out, unsigned long frames,
                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
    auto* self = static_cast<CardStream*>(user);
    self->Serve(in, out, frames * self->frameBytes_);
    return paContinue;
  }

  PortAudioUse pa_;
  PaStream* stream_ = nullptr;
};

class CardOutput final : public PcmOutput, private CardStream {
 public:
  explicit CardOutput(const PcmFormat& format) : CardStream(format), pending_(frameBytes_) {}
  ~CardOutput() override { Close(); }
  bool Start(const SoundDevice& d, const PcmFormat& f, std::string* e) {
    return Open(d, f, false, e);
  }

  bool Write(const void* data, size_t bytes) override {
    auto* src = static_cast<const uint8_t*>(data);
    std::unique_lock<std::mutex> hold(lock_);
    while (!aborted_) {
      // Only whole frames reach the ring; a frame split across calls is gathered first.
      if (pendingSize_ < frameBytes_ && bytes > 0 && (pendingSize_ > 0 || bytes < frameBytes_)) {
        const size_t part = std::min(bytes, frameBytes_ - pendingSize_);
        std::memcpy(&pending_[pendingSize_], src, part);
        pendingSize_ += part;
        src += part;
        bytes -= part;
        continue;
      }
      const bool framePending = pendingSize_ == frameBytes_;
      const size_t whole = framePending ? frameBytes_ : bytes - bytes % frameBytes_;
      if (whole == 0) return true;
      if (paused_ || ring_.Room() < frameBytes_) {
        wake_.wait(hold);
        continue;
      }
      if (framePending) {
        ring_.Push(pending_.data(), frameBytes_);
        pendingSize_ = 0;
      } else {
        const size_t take = std::min(whole, ring_.Room());
        ring_.Push(src, take);
        src += take;
        bytes -= take;
      }
    }
    return false;
  }

  void SetPaused(bool paused) override {
    std::lock_guard<std::mutex> hold(lock_);
    paused_ = paused;
    wake_.notify_all();
  }

  int64_t FramesPlayed() const override {
    std::lock_guard<std::mutex> hold(lock_);
    return played_;
  }

  void Drain() override {
    std::unique_lock<std::mutex> hold(lock_);
    const auto bound = std::chrono::milliseconds(
        static_cast<int64_t>(1000 * (ring_.Size() / frameBytes_) / rate_) + 500);
    wake_.wait_for(hold, bound, [&] { return aborted_ || ring_.Size() == 0; });
  }

  void Abort() override { StopAll(); }

 private:
  void Serve(const void*, void* out, size_t bytes) override {
    auto* dst = static_cast<uint8_t*>(out);
    std::lock_guard<std::mutex> hold(lock_);
    if (paused_ || aborted_)
      std::memset(dst, silence_, bytes);  // the clock stands still
    else
      played_ += static_cast<int64_t>(ring_.Pop(dst, bytes) / frameBytes_);
    wake_.notify_all();
  }

  std::vector<uint8_t> pending_;
  size_t pendingSize_ = 0;
  bool paused_ = false;
  int64_t played_ = 0;
};

class CardInput final : public PcmInput, private CardStream {
 public:
  explicit CardInput(const PcmFormat& format) : CardStream(format) {}
  ~CardInput() override { Close(); }
  bool Start(const SoundDevice& d, const PcmFormat& f, std::string* e) {
    return Open(d, f, true, e);
  }

  bool Read(void* data, size_t bytes) override {
    auto* dst = static_cast<uint8_t*>(data);
    std::unique_lock<std::mutex> hold(lock_);
    while (!aborted_) {
      if (bytes == 0) return true;
      if (ring_.Size() == 0) {
        wake_.wait(hold);
        continue;
      }
      const size_t got = ring_.Pop(dst, std::min(bytes, ring_.Size()));
      dst += got;
      bytes -= got;
    }
    return false;
  }

  void Abort() override { StopAll(); }

 private:
  void Serve(const void* in, void*, size_t bytes) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (aborted_) return;
    // A reader that fell behind loses the oldest sound.
    const size_t capacity = ring_.Size() + ring_.Room();
    const auto* src = static_cast<const uint8_t*>(in);
    if (bytes > capacity) {
      if (src) src += bytes - capacity;
      bytes = capacity;
    }
    if (ring_.Room() < bytes) ring_.Drop(bytes - ring_.Room());
    if (src) {
      ring_.Push(src, bytes);
    } else {
      const std::vector<uint8_t> quiet(bytes, static_cast<uint8_t>(silence_));
      ring_.Push(quiet.data(), bytes);
    }
    wake_.notify_all();
  }
};

}  // namespace

std::unique_ptr<PcmOutput> OpenCardOutput(const SoundDevice& device, const PcmFormat& format,
                                          std::string* error) {
  auto out = std::make_unique<CardOutput>(format);
  if (!out->Start(device, format, error)) return nullptr;
  return out;
}

std::unique_ptr<PcmInput> OpenCardInput(const SoundDevice& device, const PcmFormat& format,
                                        std::string* error) {
  auto in = std::make_unique<CardInput>(format);
  if (!in->Start(device, format, error)) return nullptr;
  return in;
}

}  // namespace dsound
