#pragma once
// Waiting for events in tests. The limit is generous, reached only when the event never comes:
// the suite runs on machines busy with other work, where a thread or a process may be slow to
// get its turn.
#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

inline constexpr int kEventLimitMs = 30000;
inline constexpr std::chrono::milliseconds kEventLimit{kEventLimitMs};

// Polls `done` every `everyMs` until it holds or the limit passes; true when it held.
inline bool WaitUntil(const std::function<bool()>& done, int limitMs = kEventLimitMs,
                      int everyMs = 2) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
  }
  return true;
}

}  // namespace testsupport
