#pragma once
// Changes the pitch of the music without changing its speed: a time stretcher and a
// sample-rate transposer in series, ordered so that the transposer always works on the lower
// rate. Called on the player engine's thread once per block and set from the UI thread; one
// mutex keeps the two apart.
#include <memory>
#include <mutex>
#include <vector>

#include "RateScale.h"
#include "SampleBuffer.h"
#include "TimeScale.h"

namespace e {

class Mutex {
 public:
  virtual ~Mutex() = default;
  std::mutex& native() { return mutex_; }

 private:
  std::mutex mutex_;
};

// Holds the mutex for its scope when there is one.
class ScopedLock {
 public:
  explicit ScopedLock(Mutex* mutex) : mutex_(mutex) {
    if (mutex_) mutex_->native().lock();
  }
  ~ScopedLock() {
    if (mutex_) mutex_->native().unlock();
  }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  Mutex* mutex_;
};

class SoundPitch : public FIFOAdapter {
 public:
  enum Setting : uint {
    kUseAAFilter = 0,
    kAAFilterLength = 1,
    kUseQuickSeek = 2,
    kSequenceMs = 3,
    kSeekWindowMs = 4,
    kOverlapMs = 5,
  };

  SoundPitch();
  ~SoundPitch() override;

  void setPitch(float pitch);
  bool setSetting(uint id, int value);
  // Throws until a block has set the format.
  void putSamples(const short* src, uint frames) override;
  void clear() override;

  // The chain's entry. *outBytes gives the room in `out` on entry and the bytes written on
  // return; frames that do not fit wait for the next block.
  void ProcessBlock(const void* in, uint inBytes, void* out, int* outBytes, int sampleRate,
                    uint channels, uint bits, int floatFlag);

  float rate() const { return rate_; }
  float tempo() const { return tempo_; }
  bool outputIsTransposer() const { return output_ == transposer_.get(); }
  TimeScale& stretcher() { return *stretcher_; }
  RateScale& transposer() { return *transposer_; }

 private:
  void calcEffectiveRateAndTempo();
  void routeOutput(SamplePipe* output);
  uint receiveInto(short* out, uint maxFrames);

  SamplePipe* output_ = nullptr;
  float rate_ = 0.0f;
  float tempo_ = 0.0f;
  int channels_ = 0;
  int sampleRate_ = 0;
  int bits_ = 0;
  std::unique_ptr<TimeScale> stretcher_;
  std::unique_ptr<RateScale> transposer_;
  float virtualRate_ = 1.0f;
  float virtualTempo_ = 1.0f;
  float virtualPitch_ = 1.0f;
  bool rateSet_ = false;
  std::unique_ptr<Mutex> mutex_;
  std::vector<short> wide_;  // 8-bit and float blocks as 16-bit samples; grows, never shrinks
};

}  // namespace e
