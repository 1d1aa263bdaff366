/*
 * CAutoLock holds a CCritSec for the length of a scope; the recursive mutex lets one thread nest
 * locks, and each lock needs its matching unlock.
 */
#pragma once
// The base classes' lock: re-entrant, held by a scope.
#include <mutex>

class CCritSec {
 public:
  CCritSec() = default;
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;
  void Lock() { m_.lock(); }
  void Unlock() { m_.unlock(); }

 private:
  std::recursive_mutex m_;
};

class CAutoLock {
 public:
  // Only the pointer is kept, so the CCritSec must outlive the guard.
  explicit CAutoLock(CCritSec* lock) : lock_(lock) { lock_->Lock(); }
  ~CAutoLock() { lock_->Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CCritSec* lock_;
};
