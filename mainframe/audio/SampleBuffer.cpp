/*
 * Implements a growable FIFO of interleaved 16-bit frames. The held frames sit at readPos_ inside
 * buffer_; receiving moves readPos_ forward. ensureCapacity either grows into new 16-byte-aligned
 * storage rounded to 4 KiB or compacts the held frames to the front, and both paths leave readPos_
 * at 0. A producer can write through ptrEnd and then commit with putSamples(frames).
 */
#include "SampleBuffer.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace e {

void SamplePipe::moveSamples(SamplePipe& other) {
  // Copies all of the other pipe's frames, then discards them there.
  const uint n = other.numSamples();
  putSamples(other.ptrBegin(), n);
  other.receiveSamples(n);
}

// 32 stereo frames are 128 bytes, which rounds up to 4096.
SampleBuffer::SampleBuffer(int channels) : channels_(channels) { ensureCapacity(32); }

short* SampleBuffer::ptrBegin() { return buffer_ + static_cast<size_t>(readPos_) * channels_; }

// This may move the data, so earlier pointers from ptrBegin or ptrEnd become invalid.
short* SampleBuffer::ptrEnd(uint slackFrames) {
  ensureCapacity(held_ + slackFrames);
  return buffer_ + static_cast<size_t>(held_) * channels_;
}

void SampleBuffer::putSamples(const short* src, uint frames) {
  std::memcpy(ptrEnd(frames), src, sizeof(short) * frames * channels_);
  held_ += frames;
}

void SampleBuffer::putSamples(uint frames) {
  ensureCapacity(held_ + frames);
  held_ += frames;
}

uint SampleBuffer::receiveSamples(short* out, uint maxFrames) {
  // Example: 100 frames held and a maximum of 64 copies 64 frames and moves readPos_ forward by
  // 64.
  const uint n = maxFrames < held_ ? maxFrames : held_;
  std::memcpy(out, ptrBegin(), sizeof(short) * n * channels_);
  return receiveSamples(n);
}

uint SampleBuffer::receiveSamples(uint maxFrames) {
  // Draining everything leaves readPos_ unchanged; the next ensureCapacity sets it back to 0.
  if (maxFrames >= held_) {
    const uint n = held_;
    held_ = 0;
    return n;
  }
  held_ -= maxFrames;
  readPos_ += maxFrames;
  return maxFrames;
}

uint SampleBuffer::adjustAmountOfSamples(uint frames) {
  // Only shrinks; a larger count is ignored.
  if (frames < held_) held_ = frames;
  return held_;
}

void SampleBuffer::clear() {
  held_ = 0;
  readPos_ = 0;
}

void SampleBuffer::setChannels(int channels) {
  // The read position counts old frames: bring the held samples to the front first.
  if (readPos_ > 0) {
    std::memmove(buffer_, ptrBegin(), sizeof(short) * held_ * channels_);
    readPos_ = 0;
  }
  // Converts the held count to frames of the new width; 100 stereo frames become 200 mono frames.
  held_ = static_cast<uint>(channels_) * held_ / static_cast<uint>(channels);
  channels_ = channels;
}

void SampleBuffer::ensureCapacity(uint frames) {
  const uint frameBytes = static_cast<uint>(channels_) * sizeof(short);
  // The capacity is compared in whole frames of the current width.
  if (capacityBytes_ / frameBytes < frames) {
    // Rounds up to 4096 bytes; 1100 stereo frames (4400 bytes) become 8192.
    const uint bytes = (frames * frameBytes + 4095) & ~4095u;
    // Eight spare samples leave room to align the start to 16 bytes.
    std::unique_ptr<short[]> raw(new (std::nothrow) short[bytes / sizeof(short) + 8]);
    if (!raw) throw std::runtime_error("SampleBuffer realloc failed!!!");
    auto* aligned = reinterpret_cast<short*>((reinterpret_cast<uintptr_t>(raw.get()) + 15) &
                                             ~static_cast<uintptr_t>(15));
    // The copy must happen before raw_ is replaced, because ptrBegin points into the old block.
    if (held_ > 0) std::memcpy(aligned, ptrBegin(), static_cast<size_t>(held_) * frameBytes);
    raw_ = std::move(raw);
    buffer_ = aligned;
    capacityBytes_ = bytes;
  } else if (readPos_ > 0) {
    // Compacting instead of growing keeps a steady stream allocation-free.
    std::memmove(buffer_, ptrBegin(), static_cast<size_t>(held_) * frameBytes);
  }
  // Every path leaves readPos_ at 0, and both memory moves above have already put the held frames
  // at the start.
  readPos_ = 0;
}

}  // namespace e
