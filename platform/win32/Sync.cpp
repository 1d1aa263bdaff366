/*
 * Implements critical sections, events, mutexes, waits and interlocked operations. A critical
 * section is a recursive mutex built in place in the caller's storage. Events and mutexes are
 * handle objects whose state changes under WaitLock(), and each change that matters wakes waiters
 * through NotifyWaiters(). Named objects go to the named-object code, and every wait goes through
 * WaitForObjects.
 */
#include "win32/Sync.h"

#include <new>

#include "KernelObject.h"
#include "NamedInternal.h"
#include "ThreadState.h"
#include "win32/Error.h"
#include "win32/Thread.h"

using win32::detail::NotifyWaiters;
using win32::detail::WaitLock;

namespace {

// The mutex lives in section->storage from InitializeCriticalSection until DeleteCriticalSection,
// and std::launder is needed to reach an object made there by placement new. Because it is
// recursive, a thread may enter a section it already holds, as on Windows, and must leave it as
// many times as it entered.
std::recursive_mutex& Impl(LPCRITICAL_SECTION section) {
  return *std::launder(reinterpret_cast<std::recursive_mutex*>(section->storage));
}

class EventObject : public win32::detail::Waitable {
 public:
  EventObject(bool manual, bool signaled) : manual_(manual), signaled_(signaled) {}
  // Called with WaitLock() held. An auto-reset event lets exactly one waiter through per signal by
  // clearing the flag here; a manual-reset event stays set for all.
  bool TryAcquireLocked(bool*) override {
    if (!signaled_) return false;
    if (!manual_) signaled_ = false;
    return true;
  }
  bool IsSignaledLocked() override { return signaled_; }
  // The flag changes under WaitLock() so that no waiter sees it halfway, and waiters are woken
  // only after the lock is released.
  void Set(bool value) {
    bool rose = false;
    {
      std::lock_guard<std::mutex> guard(WaitLock());
      rose = value && !signaled_;
      signaled_ = value;
    }
    // An event set again while still set changes nothing a waiter could see: every waiter
    // woke when it rose. Waking them all again costs each one a pass for nothing.
    if (rose) NotifyWaiters();
  }

 private:
  const bool manual_;
  bool signaled_;
};

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  new (section->storage) std::recursive_mutex();
}

// The spin count is ignored.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD) {
  InitializeCriticalSection(section);
  return TRUE;
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  using Mutex = std::recursive_mutex;
  Impl(section).~Mutex();
}

void EnterCriticalSection(LPCRITICAL_SECTION section) { Impl(section).lock(); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return Impl(section).try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) { Impl(section).unlock(); }

// A nonempty name goes to the named events, which create or open. An unnamed event clears the last
// error, so a caller checking it afterwards finds no stale code.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (name != nullptr && *name != 0)
    return win32::detail::CreateNamedEvent(name, manualReset != 0, initialState != 0, false);
  SetLastError(ERROR_SUCCESS);
  return win32::detail::AddHandle(
      std::make_shared<EventObject>(manualReset != 0, initialState != 0));
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  if (name == nullptr || *name == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // true means open only, so the reset kind and initial state passed with it are unused.
  return win32::detail::CreateNamedEvent(name, false, false, true);
}

namespace {

// Local events are tried first. Any other handle object is offered to SetNamedEvent, and a handle
// that neither accepts fails as invalid.
BOOL SetEventState(HANDLE event, bool signaled) {
  auto object = win32::detail::LookupHandle(event);
  if (auto local = std::dynamic_pointer_cast<EventObject>(object)) {
    local->Set(signaled);
    return TRUE;
  }
  if (object && win32::detail::SetNamedEvent(*object, signaled)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

}  // namespace

BOOL SetEvent(HANDLE event) { return SetEventState(event, true); }
BOOL ResetEvent(HANDLE event) { return SetEventState(event, false); }

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  if (name != nullptr && *name != 0)
    return win32::detail::CreateNamedMutex(name, initialOwner != 0, false);
  auto mutex = std::make_shared<win32::detail::OwnedMutex>();
  // Taken under WaitLock(), as the Locked calls expect.
  if (initialOwner) {
    std::lock_guard<std::mutex> guard(WaitLock());
    mutex->TryAcquireLocked(nullptr);
  }
  SetLastError(ERROR_SUCCESS);
  return win32::detail::AddHandle(mutex);
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
  if (name == nullptr || *name == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return win32::detail::CreateNamedMutex(name, false, true);
}

BOOL ReleaseMutex(HANDLE mutex) {
  if (auto owned = win32::detail::Lookup<win32::detail::OwnedMutex>(mutex)) return owned->Release();
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return win32::detail::WaitForObjects(1, &handle, false, milliseconds, nullptr);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  return win32::detail::WaitForObjects(count, handles, waitAll != 0, milliseconds, nullptr);
}

namespace {

// On failure the builtin writes the value it found into comparand, and on success comparand
// already equals it, so comparand always ends up holding the value from before the call. With 5 in
// target, comparand 5 and exchange 7, target becomes 7 and 5 is returned. With 6 in target,
// nothing changes and 6 is returned.
template <class T>
T CompareExchange(volatile T* target, T exchange, T comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                              __ATOMIC_SEQ_CST);
  return comparand;
}

}  // namespace

// Increment and decrement return the new value, while ExchangeAdd and the exchanges return the old
// one. For example, ExchangeAdd(&v, 3) on 4 leaves 7 and returns 4.
LONG InterlockedIncrement(volatile LONG* value) {
  return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedDecrement(volatile LONG* value) {
  return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchange(volatile LONG* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchangeAdd(volatile LONG* target, LONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand) {
  return CompareExchange(target, exchange, comparand);
}
PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand) {
  return CompareExchange(target, exchange, comparand);
}
