/*
 * Implements the byte ring between a caller and a card callback. Write and Read run on the
 * caller's thread and wait on wake_ under lock_. Pull and Push run on the callback, hold the lock
 * only briefly, then notify. Abort empties the ring and raises aborted_; after that Write and Read
 * return false, Pull gives only silence and Push does nothing.
 */
#include "PcmQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "PcmDevices.h"

namespace dsound {

// Integer division truncates toward zero, which is toward silence: a 16-bit -32767 at 50% becomes
// -16383, and an 8-bit 255 becomes (127 * 50) / 100 + 128 = 191. A trailing partial sample is left
// untouched.
void ScaleSamples(uint8_t* data, size_t bytes, int bitsPerSample, int percent) {
  percent = std::clamp(percent, 0, 100);
  if (percent == 100) return;
  switch (bitsPerSample) {
    case 8:
      for (size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<uint8_t>((data[i] - 128) * percent / 100 + 128);
      return;
    case 16:
      for (size_t i = 0; i + 2 <= bytes; i += 2) {
        int16_t v;
        std::memcpy(&v, data + i, 2);
        v = static_cast<int16_t>(v * percent / 100);
        std::memcpy(data + i, &v, 2);
      }
      return;
    case 24:
      for (size_t i = 0; i + 3 <= bytes; i += 3) {
        // The top byte's sign spreads over the upper bits of the 32-bit value.
        int32_t v = static_cast<int32_t>(static_cast<uint32_t>(data[i]) << 8 |
                                         static_cast<uint32_t>(data[i + 1]) << 16 |
                                         static_cast<uint32_t>(data[i + 2]) << 24) >>
                    8;
        v = v * percent / 100;
        data[i] = static_cast<uint8_t>(v);
        data[i + 1] = static_cast<uint8_t>(v >> 8);
        data[i + 2] = static_cast<uint8_t>(v >> 16);
      }
      return;
    case 32:
      for (size_t i = 0; i + 4 <= bytes; i += 4) {
        int32_t v;
        std::memcpy(&v, data + i, 4);
        // Widened to 64 bits because a 32-bit sample times 100 can overflow.
        v = static_cast<int32_t>(int64_t{v} * percent / 100);
        std::memcpy(data + i, &v, 4);
      }
      return;
    default:
      return;
  }
}

// The ring holds max(1, rate * bufferMs / 1000) whole frames: 44100 Hz 16-bit stereo over 100 ms
// is 4410 frames of 4 bytes, 17640 bytes.
PcmQueue::PcmQueue(const PcmFormat& format, int bufferMs)
    : frameBytes_(static_cast<size_t>(FrameBytes(format))),
      bits_(format.bitsPerSample),
      rate_(format.sampleRate),
      silence_(format.bitsPerSample == 8 ? 0x80 : 0),
      ring_(frameBytes_ * static_cast<size_t>(std::max(1, format.sampleRate * bufferMs / 1000))),
      pending_(frameBytes_) {}

// Appends at the tail (head_ + size_), wrapping at the ring's end. It does not check room, so
// callers keep n within Room().
void PcmQueue::PushBytes(const uint8_t* src, size_t n) {
  for (size_t done = 0; done < n;) {
    const size_t at = (head_ + size_) % ring_.size();
    const size_t part = std::min(n - done, ring_.size() - at);
    std::memcpy(&ring_[at], src + done, part);
    size_ += part;
    done += part;
  }
}

size_t PcmQueue::PopBytes(uint8_t* dst, size_t n) {
  const size_t got = std::min(n, size_);
  for (size_t done = 0; done < got;) {
    const size_t part = std::min(got - done, ring_.size() - head_);
    std::memcpy(dst + done, &ring_[head_], part);
    head_ = (head_ + part) % ring_.size();
    size_ -= part;
    done += part;
  }
  return got;
}

void PcmQueue::DropBytes(size_t n) {
  n = std::min(n, size_);
  head_ = (head_ + n) % ring_.size();
  size_ -= n;
}

bool PcmQueue::Write(const void* data, size_t bytes) {
  auto* src = static_cast<const uint8_t*>(data);
  std::unique_lock<std::mutex> hold(lock_);
  while (!aborted_) {
    // Bytes join pending_ while a frame is half-gathered or the input left is shorter than a
    // frame. With 4-byte frames and 10 new bytes, 8 go to the ring as whole frames, the last 2
    // wait in pending_, and the call returns true.
    if (pendingSize_ < frameBytes_ && bytes > 0 && (pendingSize_ > 0 || bytes < frameBytes_)) {
      const size_t part = std::min(bytes, frameBytes_ - pendingSize_);
      std::memcpy(&pending_[pendingSize_], src, part);
      pendingSize_ += part;
      src += part;
      bytes -= part;
      continue;
    }
    // A gathered frame is queued alone before any new whole frames, so the byte order is kept.
    const bool framePending = pendingSize_ == frameBytes_;
    const size_t whole = framePending ? frameBytes_ : bytes - bytes % frameBytes_;
    if (whole == 0) return true;
    const size_t need = NeededRoom(Room(), whole, ring_.size(), frameBytes_);
    // wantRoom_ tells Pull how much room to free before waking this writer; a pause blocks as
    // well.
    if (paused_ || Room() < need) {
      wantRoom_ = need;
      wake_.wait(hold);
      continue;
    }
    if (framePending) {
      PushBytes(pending_.data(), frameBytes_);
      pendingSize_ = 0;
    } else {
      const size_t take = std::min(whole, Room());
      PushBytes(src, take);
      src += take;
      bytes -= take;
    }
  }
  return false;
}

void PcmQueue::SetPaused(bool paused) {
  std::lock_guard<std::mutex> hold(lock_);
  paused_ = paused;
  wake_.notify_all();
}

int64_t PcmQueue::FramesPlayed() const {
  std::lock_guard<std::mutex> hold(lock_);
  return played_;
}

// The bound is fixed at the start from what is queued then: 4410 frames at 44100 Hz give 100 ms
// plus 500. While paused the ring does not empty, so the whole bound passes; the caller is not
// told which end came.
void PcmQueue::Drain() {
  std::unique_lock<std::mutex> hold(lock_);
  const auto bound =
      std::chrono::milliseconds(static_cast<int64_t>(1000 * (size_ / frameBytes_) / rate_) + 500);
  wake_.wait_for(hold, bound, [&] { return aborted_ || size_ == 0; });
}

// Queued frames are discarded at once, so Pull yields silence and Drain returns straight away.
void PcmQueue::Abort() {
  std::lock_guard<std::mutex> hold(lock_);
  aborted_ = true;
  head_ = size_ = 0;
  wake_.notify_all();
}

// Atomic rather than locked: Pull reads it once per period, so a change applies from the next
// period.
void PcmQueue::SetVolume(int percent) { volume_ = std::clamp(percent, 0, 100); }

void PcmQueue::Pull(void* out, size_t bytes) {
  auto* dst = static_cast<uint8_t*>(out);
  std::lock_guard<std::mutex> hold(lock_);
  size_t got = 0;
  if (!paused_ && !aborted_) {
    got = PopBytes(dst, bytes);
    // played_ counts only frames actually handed over, so the clock stands still while padding
    // silence.
    played_ += static_cast<int64_t>(got / frameBytes_);
    ScaleSamples(dst, got, bits_, volume_);
  }
  std::memset(dst + got, silence_, bytes - got);
  // A writer waits for a good part of the ring, not for every card period's few frames.
  if (Room() >= wantRoom_ || size_ == 0) wake_.notify_all();
}

void PcmQueue::Push(const void* in, size_t bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  if (aborted_) return;
  const size_t capacity = ring_.size();
  const auto* src = static_cast<const uint8_t*>(in);
  if (bytes > capacity) {
    // A period larger than the whole ring keeps only its newest `capacity` bytes.
    if (src) src += bytes - capacity;
    bytes = capacity;
  }
  // Room is made by dropping the oldest bytes: with capacity 1000, 900 queued and 300 arriving,
  // 200 are dropped.
  if (Room() < bytes) DropBytes(bytes - Room());
  if (src) {
    PushBytes(src, bytes);
  } else {  // the card reported no data for this period
    const std::vector<uint8_t> quiet(bytes, silence_);
    PushBytes(quiet.data(), bytes);
  }
  wake_.notify_all();
}

bool PcmQueue::Read(void* data, size_t bytes) {
  auto* dst = static_cast<uint8_t*>(data);
  std::unique_lock<std::mutex> hold(lock_);
  while (!aborted_) {
    if (bytes == 0) return true;
    if (size_ == 0) {
      wake_.wait(hold);
      continue;
    }
    // Takes whatever has arrived and waits again for the rest, so Read returns true only once all
    // bytes came.
    const size_t got = PopBytes(dst, std::min(bytes, size_));
    dst += got;
    bytes -= got;
  }
  return false;
}

}  // namespace dsound
