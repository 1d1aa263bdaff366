#pragma once
// The queue between a caller and a sound card's callback: a small byte ring of whole frames.
// On the output side the caller writes (blocking while the ring is full or paused) and the
// card pulls; on the input side the card pushes and the caller reads. Abort wakes a blocked
// caller for good. Kept apart from PortAudio so that it can be driven without a card.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "dsound/PcmStream.h"

namespace dsound {

class PcmQueue {
 public:
  PcmQueue(const PcmFormat& format, int bufferMs);

  // Caller of an output: blocks while the ring is full or paused; false once aborted. A frame
  // split across calls is gathered before it is queued.
  bool Write(const void* data, size_t bytes);
  void SetPaused(bool paused);
  int64_t FramesPlayed() const;
  // Waits until the ring is empty, at most its length and half a second.
  void Drain();
  void Abort();
  // Loudness in percent of what Pull hands the card from now on.
  void SetVolume(int percent);

  // The card's output callback: queued frames, then silence; only silence while paused or
  // aborted (the clock then stands still).
  void Pull(void* out, size_t bytes);
  // The card's input callback: a reader that fell behind loses the oldest sound.
  void Push(const void* in, size_t bytes);
  // Caller of an input: blocks until `bytes` came; false once aborted.
  bool Read(void* data, size_t bytes);

 private:
  void PushBytes(const uint8_t* src, size_t n);
  size_t PopBytes(uint8_t* dst, size_t n);
  void DropBytes(size_t n);
  size_t Room() const { return ring_.size() - size_; }

  const size_t frameBytes_;
  const int bits_;
  const int rate_;
  const uint8_t silence_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::vector<uint8_t> ring_;
  size_t head_ = 0;
  size_t size_ = 0;
  std::vector<uint8_t> pending_;  // a frame not yet whole
  size_t pendingSize_ = 0;
  size_t wantRoom_ = 0;  // the room a blocked writer waits for
  bool paused_ = false;
  bool aborted_ = false;
  int64_t played_ = 0;
  std::atomic<int> volume_{100};
};

// Scales interleaved samples (8-bit unsigned, 16-, 24- or 32-bit signed) to `percent` of
// their loudness, rounding toward silence.
void ScaleSamples(uint8_t* data, size_t bytes, int bitsPerSample, int percent);

}  // namespace dsound
