#pragma once
// Sources for the compositor's tests: each type shows its own pattern and sample times, the
// desktop types show nothing at all (no source), and a source can be made to hang in its frame
// read until released.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "BaseSource.h"
#include "SourceFactory.h"

namespace fake {

// The frame of a type: every byte depends on its position and on the type.
inline std::vector<unsigned char> FrameOf(videotype type) {
  std::vector<unsigned char> f(kFrameBytes);
  for (size_t i = 0; i < f.size(); ++i)
    f[i] = static_cast<unsigned char>((i * 31 + i / kFrameRowBytes * 7 + type * 50) & 0xFF);
  return f;
}
inline std::int64_t StartOf(videotype type) { return 1000 * (type + 1); }

struct Gate {
  std::mutex lock;
  std::condition_variable cv;
  bool closed = false;
  std::atomic<bool> entered{false};  // a read has reached the gate since it closed
  void Close() {
    std::lock_guard<std::mutex> g(lock);
    closed = true;
    entered = false;
  }
  void Open() {
    {
      std::lock_guard<std::mutex> g(lock);
      closed = false;
    }
    cv.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> g(lock);
    if (closed) entered = true;
    cv.wait(g, [&] { return !closed; });
  }
};
inline Gate& SourceGate() {
  static auto* gate = new Gate;  // outlives a writer that is left running
  return *gate;
}

// Sources made and not yet destroyed.
inline std::atomic<int>& LiveSources() {
  static std::atomic<int> count{0};
  return count;
}

class Source : public BaseSource {
 public:
  explicit Source(videotype type) : frame_(FrameOf(type)) {
    type_ = type;
    ++LiveSources();
  }
  ~Source() override { --LiveSources(); }
  const unsigned char* GetFrame(int* len, std::int64_t* start, std::int64_t* stop) override {
    SourceGate().Pass();
    *len = kFrameBytes;
    *start = StartOf(type_);
    *stop = StartOf(type_) + 1;
    return frame_.data();
  }

 private:
  std::vector<unsigned char> frame_;
};

inline void Install() {
  cvsource::SetSourceMaker([](videotype type, CamEffectHolder*) -> BaseSource* {
    if (type == kVideoDesk || type == kVideoDeskKeepAspect) return nullptr;
    return new Source(type);
  });
}

}  // namespace fake
