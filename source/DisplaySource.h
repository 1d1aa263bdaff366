#pragma once
// One picture window of the compositor: its source, a copy of the source's last frame, its
// role (main or second) and whether it is active. The window lock serialises the caller
// thread's source changes against the writer thread's frame reads.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "BaseSource.h"

class CamEffectHolder;

class DisplaySource {
 public:
  explicit DisplaySource(CamEffectHolder* effects);
  virtual ~DisplaySource();
  DisplaySource(const DisplaySource&) = delete;
  DisplaySource& operator=(const DisplaySource&) = delete;

  // The window's frame copy, refreshed from the source when it has a new frame; null when the
  // window is inactive or empty. Length and times come from the source. *version changes
  // whenever the copy's content does, so a reader can keep what it made from an unchanged frame.
  const unsigned char* ReadFrame(int* len, std::int64_t* start, std::int64_t* stop,
                                 std::uint64_t* version = nullptr);
  // kVideoNone without source. Never waits for the writer's pass.
  videotype CurrentType();
  // False when inactive.
  bool Shows(videotype type);
  // Replaces the source by a new one of the type (the old one is gone before the new starts).
  void SetSourceType(videotype type);
  void SetIdle();
  // Runs f(source) under the window lock (the source may be null), so the source cannot be
  // replaced while an operation uses it.
  template <class F>
  auto WithSource(F&& f) {
    std::lock_guard<std::mutex> guard(lock_);
    return f(source_);
  }

  std::atomic<int> role{-1};  // -1 none, 0 main, 1 second
  std::atomic<bool> active{false};
  std::atomic<videotype> lastType{kVideoNone};

 private:
  void Replace(videotype type);

  std::mutex lock_;
  BaseSource* source_ = nullptr;
  // The source's type, changed with it under the lock: asked for by the UI thread, which must
  // not wait while the writer reads a frame (the first read makes the frame copy and decodes
  // the idle picture).
  std::atomic<videotype> type_{kVideoNone};
  std::vector<unsigned char> frame_;
  std::uint64_t version_ = 0;
  bool stillCopied_ = false;  // the copy holds the still source's frame
  CamEffectHolder* effects_;  // not owned
};
