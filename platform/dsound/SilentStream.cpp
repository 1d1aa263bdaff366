// The silent devices: nothing is heard or recorded, but time passes as on a card. ALSA's "null"
// device has no clock and would swallow a song at once, so these keep their own on the
// monotonic clock.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "PcmDevices.h"

namespace dsound {
namespace {

using Clock = std::chrono::steady_clock;

// Frames that pass in `d` at `rate`, and the time `frames` take.
int64_t FramesIn(Clock::duration d, int rate) {
  // Truncates: 10 ms at 48000 Hz is 480 frames, and 20 microseconds is 0. The 128-bit product
  // keeps ns * rate from overflowing; SilentInput passes a byte rate here.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  return static_cast<int64_t>(static_cast<__int128>(ns) * rate / 1000000000);
}
// Rounds up, so waiting until now + TimeOf(n) lets at least n frames pass: one frame at 44100 Hz
// is 22676 ns, not 22675.
Clock::duration TimeOf(int64_t frames, int rate) {
  return std::chrono::nanoseconds(
      static_cast<int64_t>((static_cast<__int128>(frames) * 1000000000 + rate - 1) / rate));
}

class SilentOutput final : public PcmOutput {
 public:
  // capacity_ is the buffer in frames, at least one: 48000 Hz over 100 ms gives 4800.
  SilentOutput(const PcmFormat& format, int bufferMs)
      : rate_(format.sampleRate),
        frameBytes_(FrameBytes(format)),
        capacity_(std::max<int64_t>(1, int64_t{rate_} * bufferMs / 1000)),
        anchorTime_(Clock::now()) {}

  // No bytes are kept; only frame counts advance. carry_ holds the bytes of a split frame: with
  // 4-byte frames, 3 carried and 6 new make 2 frames with 1 carried.
  bool Write(const void*, size_t bytes) override {
    std::unique_lock<std::mutex> hold(lock_);
    const size_t total = carry_ + bytes;
    int64_t remaining = static_cast<int64_t>(total / frameBytes_);
    carry_ = total % frameBytes_;
    while (!aborted_) {
      if (remaining == 0) return true;
      if (paused_) {
        wake_.wait(hold);
        continue;
      }
      const Clock::time_point now = Clock::now();
      const int64_t played = PlayedAt(now);
      if (played >= written_) {
        // The device ran dry: it starts again from now, not from when it stopped.
        anchorPlayed_ = written_;
        anchorTime_ = now;
      }
      // Room is the buffer less the frames queued but not yet played.
      const int64_t room = capacity_ - (written_ - played);
      const int64_t need = NeededRoom<int64_t>(room, remaining, capacity_, 1);
      if (room >= need) {
        const int64_t take = std::min(room, remaining);
        written_ += take;
        remaining -= take;
        continue;
      }
      // Sleeps until enough frames have played to free the missing room; SetPaused and Abort wake
      // it sooner.
      wake_.wait_until(hold, now + TimeOf(need - room, rate_));
    }
    return false;
  }

  // Pausing freezes the count at anchorPlayed_, and resuming re-anchors at now, so the clock
  // continues from the frozen count. A repeated call returns early, because re-anchoring a running
  // clock would lose the frames played since its anchor.
  void SetPaused(bool paused) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (paused == paused_) return;
    const Clock::time_point now = Clock::now();
    if (paused) anchorPlayed_ = PlayedAt(now);
    anchorTime_ = now;
    paused_ = paused;
    wake_.notify_all();
  }

  int64_t FramesPlayed() const override {
    std::lock_guard<std::mutex> hold(lock_);
    return PlayedAt(Clock::now());
  }

  void Drain() override {
    std::unique_lock<std::mutex> hold(lock_);
    const Clock::time_point now = Clock::now();
    // The deadline is fixed once: what is left to play plus half a second. While paused the wait
    // runs to it, and SetPaused wakes it on resume.
    const Clock::time_point deadline =
        now + TimeOf(written_ - PlayedAt(now), rate_) + std::chrono::milliseconds(500);
    while (!aborted_) {
      const Clock::time_point t = Clock::now();
      const int64_t left = written_ - PlayedAt(t);
      if (left <= 0 || t >= deadline) return;
      wake_.wait_until(hold, paused_ ? deadline : std::min(deadline, t + TimeOf(left, rate_)));
    }
  }

  void SetVolume(int) override {}  // nothing is heard

  // Freezes the count at what has played and discards the rest, so FramesPlayed keeps reporting
  // that count.
  void Abort() override {
    std::lock_guard<std::mutex> hold(lock_);
    const Clock::time_point now = Clock::now();
    anchorPlayed_ = PlayedAt(now);
    anchorTime_ = now;
    written_ = anchorPlayed_;
    aborted_ = true;
    wake_.notify_all();
  }

 private:
  // Capped at written_, so the clock never counts frames that were not queued; Write re-anchors
  // once this cap is reached.
  int64_t PlayedAt(Clock::time_point now) const {
    if (paused_ || aborted_) return anchorPlayed_;
    return std::min(written_, anchorPlayed_ + FramesIn(now - anchorTime_, rate_));
  }

  const int rate_;
  const int frameBytes_;
  const int64_t capacity_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  int64_t written_ = 0;  // frames ever queued
  // The clock runs from (anchorTime_, anchorPlayed_) while playing.
  int64_t anchorPlayed_ = 0;
  Clock::time_point anchorTime_;
  size_t carry_ = 0;  // bytes of a frame not yet whole
  bool paused_ = false;
  bool aborted_ = false;
};

class SilentInput final : public PcmInput {
 public:
  // This clock counts bytes: 16-bit stereo at 48000 Hz is 192000 bytes per second. capacity_ is
  // the buffer length in bytes, taken from the tone's buffer when a tone is given.
  SilentInput(const PcmFormat& format, std::shared_ptr<const TestTone> tone)
      : format_(format),
        tone_(std::move(tone)),
        byteRate_(FrameBytes(format) * format.sampleRate),
        capacity_(std::max<int64_t>(
            1, int64_t{byteRate_} * (tone_ ? tone_->buffer.count() : kDeviceBufferMs) / 1000)),
        silence_(format.bitsPerSample == 8 ? 0x80 : 0),
        start_(Clock::now()) {}

  bool Read(void* data, size_t bytes) override {
    std::unique_lock<std::mutex> hold(lock_);
    if (aborted_) return false;
    // A reader that fell behind loses what no longer fits the device buffer, as on a card.
    const int64_t recorded = FramesIn(Clock::now() - start_, byteRate_);
    delivered_ = std::max(delivered_, recorded - capacity_);
    // Waits until the device clock has recorded the end of this request, or until Abort.
    const int64_t until = delivered_ + static_cast<int64_t>(bytes);
    const Clock::time_point due = start_ + TimeOf(until, byteRate_);
    wake_.wait_until(hold, due, [&] { return aborted_; });
    if (aborted_) return false;
    // The whole request is silence first; the tone then overwrites the frames that sound.
    std::memset(data, silence_, bytes);
    if (tone_) FillTone(static_cast<uint8_t*>(data), bytes, delivered_);
    delivered_ = until;
    return true;
  }

  void Abort() override {
    std::lock_guard<std::mutex> hold(lock_);
    aborted_ = true;
    wake_.notify_all();
  }

 private:
  // Writes the tone into frames starting `firstByte` bytes after the input opened; each frame
  // sounds when its own monotonic time lies inside a beep.
  void FillTone(uint8_t* data, size_t bytes, int64_t firstByte) const {
    const int frameBytes = FrameBytes(format_);
    const int sampleBytes = format_.bitsPerSample / 8;
    const int64_t firstFrame = firstByte / frameBytes;
    // The largest positive sample: 2^15 - 1 = 32767 for 16-bit.
    const double full = std::ldexp(1.0, format_.bitsPerSample - 1) - 1;
    const double twoPi = 6.283185307179586;
    // Beep starts are fetched once per call rather than once per frame.
    const std::vector<Clock::time_point> beeps =
        tone_->beeps ? tone_->beeps->Starts() : std::vector<Clock::time_point>{};
    for (size_t f = 0; f * static_cast<size_t>(frameBytes) < bytes; ++f) {
      const int64_t frame = firstFrame + static_cast<int64_t>(f);
      if (tone_->beeps) {
        const Clock::time_point at = start_ + TimeOf(frame, format_.sampleRate);
        const bool on = std::any_of(beeps.begin(), beeps.end(),
                                    [&](auto b) { return at >= b && at < b + tone_->beepLength; });
        if (!on) continue;
      }
      // The phase comes from the frame index, so the sine runs on unbroken across reads.
      const double t = static_cast<double>(frame) / format_.sampleRate;
      const double value = tone_->amplitude * full * std::sin(twoPi * tone_->frequency * t);
      const int32_t v = static_cast<int32_t>(std::lround(value));
      uint8_t* p = data + f * static_cast<size_t>(frameBytes);
      for (int ch = 0; ch < format_.channels; ++ch) {
        if (sampleBytes == 1) {
          // 8-bit samples are unsigned and centred on 128; wider ones are written little-endian,
          // low byte first.
          p[ch] = static_cast<uint8_t>(v + 128);
          continue;
        }
        for (int b = 0; b < sampleBytes; ++b)
          p[ch * sampleBytes + b] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b));
      }
    }
  }

  const PcmFormat format_;
  const std::shared_ptr<const TestTone> tone_;
  const int byteRate_;  // the clock counts bytes here
  const int64_t capacity_;
  const int silence_;
  const Clock::time_point start_;
  std::mutex lock_;
  std::condition_variable wake_;
  int64_t delivered_ = 0;
  bool aborted_ = false;
};

}  // namespace

std::unique_ptr<PcmOutput> OpenSilentOutput(const PcmFormat& format, int bufferMs) {
  return std::make_unique<SilentOutput>(format, bufferMs);
}

// No tone: silence on a kDeviceBufferMs buffer.
std::unique_ptr<PcmInput> OpenSilentInput(const PcmFormat& format) {
  return std::make_unique<SilentInput>(format, nullptr);
}

std::unique_ptr<PcmInput> OpenToneInput(const PcmFormat& format,
                                        std::shared_ptr<const TestTone> tone) {
  return std::make_unique<SilentInput>(format, std::move(tone));
}

}  // namespace dsound
