/*
 * Keeps a log of IAudioManagerEvent callbacks that several threads can share. Every override
 * passes a name and a value to Add, which appends a Call under the mutex and then wakes every
 * waiter. This lets WaitFor block until an event with a given name arrives from another thread.
 * The readers (Calls, Values and Story) all work on a copy of the log taken under the lock. Clear
 * empties the log between cases.
 */
#pragma once
// An IAudioManagerEvent that records what it is told, with the calling thread.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IAudioManagerEvent.h"

class RecordingEvents final : public IAudioManagerEvent {
 public:
  struct Call {
    std::string name;
    int64_t value = 0;
    std::thread::id thread;
    std::chrono::steady_clock::time_point at;
  };

  void OnPlayStart(const int& id) override { Add("start", id); }
  void OnPlayStop(const int& id) override { Add("stop", id); }
  void OnPlayEnd(const int& id) override { Add("end", id); }
  void OnPlayInfo(const int&, int64_t v) override { Add("info", v); }
  void OnPlayPosition(int64_t v) override { Add("position", v); }
  void OnBufferingProgress(int64_t v) override { Add("buffering", v); }
  void OnPlaying() override { Add("playing", 0); }
  void OnBufferingDone() override { Add("buffered", 0); }
  void OnDownloadTotal(int64_t v) override { Add("total", v); }
  void OnDownloadProgress(int64_t v) override { Add("progress", v); }
  // A null media pointer is logged with the value -1.
  void OnUnrecognizedMedia(int* media) override { Add("unrecognized", media ? *media : -1); }

  bool WaitFor(const std::string& name, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> hold(lock_);
    // The predicate is checked under the lock before the first wait, so a matching call that
    // arrived before WaitFor was called still counts. The result is false only when no call with
    // that name exists once the limit has passed.
    return wake_.wait_for(hold, limit, [&] {
      return std::any_of(calls_.begin(), calls_.end(),
                         [&](const Call& c) { return c.name == name; });
    });
  }
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> hold(lock_);
    // Returns a copy, so callers can loop over it without holding the lock while other threads
    // keep adding calls.
    return calls_;
  }
  // The values told with one name, in order.
  std::vector<int64_t> Values(const std::string& name) {
    std::vector<int64_t> values;
    for (const Call& c : Calls())
      if (c.name == name) values.push_back(c.value);
    return values;
  }
  // Names in order, runs of positions folded into one.
  std::vector<std::string> Story() {
    std::vector<std::string> story;
    for (const Call& c : Calls())
      if (story.empty() || c.name != "position" || story.back() != "position")
        story.push_back(c.name);
    return story;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.clear();
  }

 private:
  void Add(const char* name, int64_t value) {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back({name, value, std::this_thread::get_id(), std::chrono::steady_clock::now()});
    // The notify comes after the push and inside the lock, so any waiter that wakes is sure to see
    // the new call.
    wake_.notify_all();
  }
  std::mutex lock_;
  std::condition_variable wake_;
  std::vector<Call> calls_;
};
