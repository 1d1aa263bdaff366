#pragma once
// State of a thread made by CreateThread: the handle's object and the cooperative stop and
// pause flags its own code and the layer's waits look at.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "KernelObject.h"

namespace win32::detail {

class ThreadState : public Waitable {
 public:
  bool TryAcquireLocked(bool*) override { return finished; }
  bool IsSignaledLocked() override { return finished; }

  DWORD id = 0;
  std::atomic<bool> idReady{false};
  std::atomic<bool> stopRequested{false};
  // Guarded by pauseLock; stopRequested also wakes pauseCv and sleeps.
  std::mutex pauseLock;
  std::condition_variable pauseCv;
  int suspendCount = 0;
  // Guarded by WaitLock().
  bool finished = false;
  DWORD exitCode = 259;  // STILL_ACTIVE
};

// The calling thread's state; null on threads not made by CreateThread.
ThreadState* CurrentThreadState();

}  // namespace win32::detail
