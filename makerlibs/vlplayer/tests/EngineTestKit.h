/*
 * Every double derives from Counted, which gives it a reference count that starts at 1 for its
 * creator and deletes the object on the last Release. Both streams read from a byte string at
 * their own position, and DownloadStream reports nothing until its flag is set. The sink appends
 * each event under a mutex and wakes waiters through a condition variable. WaitFor blocks on that,
 * while Events, Story and LastPosition work on a copy taken under the lock.
 */
#pragma once
// Test doubles for the program's side of the engine: a stream over bytes in memory, a
// downloading stream that starts empty, and a sink that records every event with its thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vlplayer/VLPlayer.h"

namespace enginetest {

// QueryInterface always refuses, nulling the out pointer; Refs lets tests check how many
// references the engine still holds.
template <class Interface>
class Counted : public Interface {
 public:
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // left comes from the atomic decrement itself, so exactly one caller sees 0 and deletes.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  ULONG Refs() const { return refs_; }

 protected:
  // The protected destructor means a double can only be destroyed through Release.
  virtual ~Counted() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

class MemoryStream final : public Counted<ISourceStream> {
 public:
  explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}
  HRESULT Abort() override { return S_OK; }
  HRESULT ClearAbort() override { return S_OK; }
  HRESULT GetSize(int64_t* size) override {
    *size = static_cast<int64_t>(bytes_.size());
    return S_OK;
  }
  HRESULT GetPosition(int64_t* position) override {
    *position = pos_;
    return S_OK;
  }
  HRESULT IsEnd(bool* end) override {
    *end = pos_ >= static_cast<int64_t>(bytes_.size());
    return S_OK;
  }
  HRESULT Read(void* buffer, int size, int* read) override {
    // n is the remaining byte count clamped to [0, size]: with 10 bytes left and size 4096, 10
    // bytes are copied; at or past the end, 0 are copied.
    const int64_t n = std::clamp<int64_t>(static_cast<int64_t>(bytes_.size()) - pos_, 0, size);
    std::memcpy(buffer, bytes_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    *read = static_cast<int>(n);
    // A short read still copies its bytes and sets *read, but it returns E_FAIL.
    return n == size ? S_OK : E_FAIL;
  }
  HRESULT Seek(int64_t position) override {
    // The position is stored as given; a position past the end makes Read copy nothing and IsEnd
    // report true.
    pos_ = position;
    return S_OK;
  }

 private:
  std::string bytes_;
  int64_t pos_ = 0;
};

// Holds its bytes back until Release() of the gate: reads return 0 until then.
class DownloadStream final : public Counted<ILegacyP2PStream> {
 public:
  explicit DownloadStream(std::string bytes) : bytes_(std::move(bytes)) {}
  // Open is called from the test thread while the engine thread reads, which is why open_ is
  // atomic.
  void Open() { open_ = true; }
  int Read(void* buffer, int size) override {
    // Until Open, every read returns 0 bytes.
    if (!open_) return 0;
    const int64_t n = std::clamp<int64_t>(static_cast<int64_t>(bytes_.size()) - pos_, 0, size);
    std::memcpy(buffer, bytes_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return static_cast<int>(n);
  }
  bool IsSeekable() override { return true; }
  int GetKind() override { return 1; }
  // Before Open the stream never reports its end, so it looks like a download still in progress.
  bool IsEnd() override { return open_ && pos_ >= static_cast<int64_t>(bytes_.size()); }
  int64_t GetPosition() override { return pos_; }
  void SetPosition(int64_t position) override { pos_ = position; }
  // Origin 0 is from the start, 1 from the current position and 2 from the end; any other origin
  // leaves the position unchanged.
  int64_t Seek(int64_t offset, int origin) override {
    if (origin == 0) pos_ = offset;
    if (origin == 1) pos_ += offset;
    if (origin == 2) pos_ = static_cast<int64_t>(bytes_.size()) + offset;
    return pos_;
  }
  int64_t GetSize() override { return static_cast<int64_t>(bytes_.size()); }
  // Until Open, the downloaded and available counts are 0; after it, the whole size counts as
  // downloaded.
  int64_t GetDownloadedFromStart() override { return open_ ? GetSize() : 0; }
  bool SetOption(int32_t) override { return false; }
  const wchar_t* GetSourceName() override { return L""; }
  bool Restart(int64_t) override { return false; }
  int64_t GetAvailable() override { return open_ ? GetSize() - pos_ : 0; }
  int64_t GetAvailableAt(int64_t at) override { return open_ ? GetSize() - at : 0; }
  int ReadRaw(void* buffer, int size) override { return Read(buffer, size); }

 private:
  std::string bytes_;
  int64_t pos_ = 0;
  std::atomic<bool> open_{false};
};

// value holds the number that came with the event (a position, a duration or buffering progress)
// and is 0 for other events; thread and at record where and when the event came.
struct Event {
  std::string name;
  int id = 0;
  int64_t value = 0;
  std::thread::id thread;
  std::chrono::steady_clock::time_point at;
};

class RecordingSink final : public Counted<IPlaybackEventSink> {
 public:
  void OnOpened(int id) override { Add("opened", id); }
  void OnBufferingDone(int id) override { Add("buffered", id); }
  void OnPaused(int id) override { Add("paused", id); }
  void OnResumed(int id) override { Add("playing", id); }
  void OnStopped(int id) override { Add("stopped", id); }
  void OnEnded(int id) override { Add("ended", id); }
  void Reserved9(int) override {}
  void Reserved10(int) override {}
  void OnBufferingProgress(int id, int64_t v) override { Add("buffering", id, v); }
  void OnSoundAgain(int id) override { Add("sound", id); }
  void OnPosition(int id, int64_t v) override { Add("position", id, v); }
  void OnMediaInfo(int id, int64_t v) override { Add("info", id, v); }
  void Reserved15(int, int64_t) override {}
  void Reserved16() override {}
  void OnUnrecognizedMedia(int id) override { Add("unrecognized", id); }
  void Reserved18(int, int64_t) override {}
  void Reserved19(int, int64_t) override {}
  void Reserved20(int) override {}
  void Reserved21(int) override {}
  void Reserved22(int, int) override {}

  // Waits (at most `limit`) for an event of that name; true when it came.
  bool WaitFor(const std::string& name, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> hold(lock_);
    // The predicate scans the whole history, so an event recorded before the call returns true at
    // once; it returns false once the limit passes.
    return wake_.wait_for(hold, limit, [&] { return Has(name); });
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> hold(lock_);
    // A copy is returned, so callers can iterate without the lock while the engine keeps adding
    // events.
    return events_;
  }
  // The names in order, positions and buffering reports folded into one entry per run.
  std::vector<std::string> Story() {
    // For example, opened, info, playing, thirty positions and ended give opened, info, playing,
    // position, ended; other repeated names stay separate.
    std::vector<std::string> story;
    for (const Event& e : Events())
      if (story.empty() || story.back() != e.name ||
          (e.name != "position" && e.name != "buffering"))
        story.push_back(e.name);
    return story;
  }
  int64_t LastPosition() {
    // The result is -1 when no position has been recorded.
    int64_t last = -1;
    for (const Event& e : Events())
      if (e.name == "position") last = e.value;
    return last;
  }

 private:
  void Add(const char* name, int id, int64_t value = 0) {
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(
        {name, id, value, std::this_thread::get_id(), std::chrono::steady_clock::now()});
    // Notifying under the lock wakes every WaitFor, and each one rechecks its own name.
    wake_.notify_all();
  }
  bool Has(const std::string& name) const {
    // Has is only called from the WaitFor predicate, which already holds the lock.
    return std::any_of(events_.begin(), events_.end(),
                       [&](const Event& e) { return e.name == name; });
  }
  std::mutex lock_;
  std::condition_variable wake_;
  std::vector<Event> events_;
};

}  // namespace enginetest
