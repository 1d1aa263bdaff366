/*
 * Keeps the process's handle table and the wait machinery shared by every waitable object. Handles
 * are integers mapped to shared pointers, so an object stays alive while a wait holds it, even
 * after CloseHandle. Each state change is made under WaitLock and announced through one condition
 * variable that wakes all waiters, who then recheck their objects. WaitForObjects polls instead
 * when any object belongs to another process.
 */
#include "KernelObject.h"

#include <unistd.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "ThreadState.h"
#include "win32/Error.h"
#include "win32/Handle.h"
#include "win32/Thread.h"

namespace win32::detail {
namespace {

struct HandleTable {
  std::mutex lock;
  std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
  // The counter only increases by four, so a closed handle's value is not handed out again.
  std::uintptr_t next = 0x1000;
};
HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // outlives static destructors of callers
  return *table;
}

std::condition_variable& WaitCv() {
  static auto* cv = new std::condition_variable;
  return *cv;
}

// How often waits that include an object of another process look at it again.
constexpr auto kPollInterval = std::chrono::milliseconds(2);

}  // namespace

std::mutex& WaitLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// Taking and dropping WaitLock first means a waiter that checked state under the lock is either
// already waiting or will see the new state, so the wake is not lost.
void NotifyWaiters() {
  { std::lock_guard<std::mutex> guard(WaitLock()); }
  WaitCv().notify_all();
}

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  auto& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  const std::uintptr_t value = table.next;
  table.next += 4;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  auto& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == table.objects.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE handle) {
  // Declared before the guard, so the object's destructor runs after the lock is released.
  std::shared_ptr<KernelObject> object;  // destroyed outside the table's lock
  auto& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == table.objects.end()) return false;
  object = std::move(it->second);
  table.objects.erase(it);
  return true;
}

// Called with WaitLock held. The owning thread re-enters by counting up. Another thread's
// ownership blocks only while /proc/self/task still lists that owner's id; otherwise the mutex is
// taken over and reported abandoned. An unowned mutex must also pass TakeShared.
bool OwnedMutex::TryAcquireLocked(bool* abandoned) {
  const DWORD self = GetCurrentThreadId();
  if (owner_ == self) {
    ++count_;
    return true;
  }
  if (owner_ != 0) {
    if (access(("/proc/self/task/" + std::to_string(owner_)).c_str(), F_OK) == 0) return false;
    if (abandoned) *abandoned = true;  // its owner thread has ended
  } else if (!TakeShared(abandoned)) {
    return false;
  }
  owner_ = self;
  count_ = 1;
  return true;
}

bool OwnedMutex::IsSignaledLocked() {
  // An owned mutex counts as signaled only for its owner, which may take it again.
  if (owner_ != 0) return owner_ == GetCurrentThreadId();
  return SharedFree();
}

int OwnedMutex::Release() {
  {
    std::lock_guard<std::mutex> guard(WaitLock());
    if (owner_ != GetCurrentThreadId()) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    // Example: taken twice, the first release leaves count 1 and wakes no one; the second clears
    // the owner and notifies.
    if (--count_ > 0) return TRUE;
    ReleaseShared();
    owner_ = 0;
  }
  NotifyWaiters();
  return TRUE;
}

DWORD WaitForObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD ms,
                     const std::function<bool()>* extraReady) {
  // A count of zero is allowed only with extraReady, which is then the sole condition.
  if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && handles == nullptr) ||
      (count == 0 && extraReady == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<Waitable>> objects;
  objects.reserve(count);
  bool external = false;
  for (DWORD i = 0; i < count; ++i) {
    // The shared pointers keep each object alive for the whole wait, even if its handle is closed
    // meanwhile.
    auto object = Lookup<Waitable>(handles[i]);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    external = external || object->External();
    objects.push_back(std::move(object));
  }
  PausePoint();
  const auto aborted = [] { return CurrentThreadStopRequested(); };
  if (aborted()) {
    SetLastError(ERROR_OPERATION_ABORTED);
    return WAIT_FAILED;
  }

  // A single object may offer its own wait; when WaitAlone declines, the general loop runs.
  if (count == 1 && extraReady == nullptr) {
    DWORD result = 0;
    if (objects[0]->WaitAlone(ms, aborted, &result)) {
      if (result == WAIT_FAILED) SetLastError(ERROR_OPERATION_ABORTED);
      return result;
    }
  }

  using Clock = std::chrono::steady_clock;
  const bool infinite = ms == INFINITE;
  const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : ms);
  std::unique_lock<std::mutex> lock(WaitLock());
  for (;;) {
    // extraReady is checked first and reports the index just past the handles.
    if (extraReady != nullptr && (*extraReady)()) return WAIT_OBJECT_0 + count;
    if (!waitAll) {
      // Wait-any takes the first ready object in handle order, so the lowest index wins.
      for (DWORD i = 0; i < count; ++i) {
        bool abandoned = false;
        if (objects[i]->TryAcquireLocked(&abandoned))
          return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
      }
    } else if (count > 0) {
      bool all = true;
      // Wait-all acquires nothing until every object is signaled, and both steps run under one
      // hold of WaitLock, so no other waiter can take an object in between.
      for (auto& object : objects) all = all && object->IsSignaledLocked();
      if (all) {
        bool anyAbandoned = false;
        for (auto& object : objects) {
          bool abandoned = false;
          object->TryAcquireLocked(&abandoned);
          anyAbandoned = anyAbandoned || abandoned;
        }
        return anyAbandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
      }
    }
    if (aborted()) {
      SetLastError(ERROR_OPERATION_ABORTED);
      return WAIT_FAILED;
    }
    const auto now = Clock::now();
    // With ms 0, the deadline is the start time, so one pass is made and then WAIT_TIMEOUT is
    // returned.
    if (!infinite && now >= deadline) return WAIT_TIMEOUT;
    auto until = infinite ? Clock::time_point::max() : deadline;
    // Objects of another process send no notification here, so the wait is capped at
    // kPollInterval.
    if (external && until - now > kPollInterval) until = now + kPollInterval;
    if (until == Clock::time_point::max())
      WaitCv().wait(lock);
    else
      WaitCv().wait_until(lock, until);
  }
}

}  // namespace win32::detail

BOOL CloseHandle(HANDLE handle) {
  // Only the table entry goes; waits holding the object keep it until they return.
  if (!win32::detail::RemoveHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
