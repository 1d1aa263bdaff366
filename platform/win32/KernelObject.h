#pragma once
// Kernel objects behind HANDLEs, and the one wait machinery every waitable shares. Private to
// the layer: the window and message code of this folder hooks its queues into the same wait.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "win32/Types.h"

namespace win32::detail {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

// Something WaitForSingleObject / WaitForMultipleObjects can wait on. The Locked methods run
// with WaitLock() held; in-process state changes take the lock and call NotifyWaiters().
class Waitable : public KernelObject {
 public:
  // True when signalled; a mutex or auto-reset event is taken by the call. *abandoned is set
  // when a mutex is taken whose owner died holding it.
  virtual bool TryAcquireLocked(bool* abandoned) = 0;
  // True when signalled, without taking it (for waits on all objects at once).
  virtual bool IsSignaledLocked() = 0;
  // True when the state can change in another process without a notification here; waits
  // that include such an object poll it.
  virtual bool External() const { return false; }
  // A native wait on this object alone, when it has one better than polling. Returns false
  // when it has none; otherwise *result is the wait's result (WAIT_OBJECT_0, WAIT_TIMEOUT,
  // WAIT_ABANDONED) and *shouldAbort is polled at least every few tens of milliseconds.
  virtual bool WaitAlone(DWORD ms, const std::function<bool()>& shouldAbort, DWORD* result) {
    return false;
  }
};

// A mutex owned by one thread, which may take it again; a thread that ends holding it
// abandons it. Subclasses add a lock shared with other processes.
class OwnedMutex : public Waitable {
 public:
  bool TryAcquireLocked(bool* abandoned) override;
  bool IsSignaledLocked() override;
  // ReleaseMutex: FALSE with ERROR_NOT_OWNER unless the calling thread owns it.
  int Release();

 protected:
  // The cross-process part, called with WaitLock() held when no thread here owns it.
  virtual bool TakeShared(bool* abandoned) { return true; }
  virtual bool SharedFree() { return true; }
  virtual void ReleaseShared() {}

 private:
  DWORD owner_ = 0;
  int count_ = 0;
};

std::mutex& WaitLock();
// Wakes every wait of the process so it checks its objects again.
void NotifyWaiters();

HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> Lookup(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// The shared wait. extraReady, when given, is checked with WaitLock() held before the objects
// (a message queue uses it and calls NotifyWaiters() when a message arrives); it returns
// WAIT_OBJECT_0 + count when extraReady answers true. Waits of a thread asked to stop end
// with WAIT_FAILED and ERROR_OPERATION_ABORTED.
DWORD WaitForObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD ms,
                     const std::function<bool()>* extraReady);

// Cooperative stop and pause of threads made by CreateThread.
bool CurrentThreadStopRequested();
// Blocks while the current thread is paused by SuspendThread.
void PausePoint();

}  // namespace win32::detail
