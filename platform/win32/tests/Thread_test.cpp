/*
 * Tests the layer's thread calls: creation, exit codes, suspend and resume, termination and stop
 * requests. Each worker shares a Shared block with the test. WaitForGo blocks on the manual-reset
 * go event. Count spins until a stop is requested, passing ThreadPausePoint each round, where a
 * suspension takes hold. SleepForever reports whether a stop was requested once its endless sleep
 * ends.
 */
#include "win32/Thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "testsupport/Wait.h"
#include "win32/Error.h"
#include "win32/Sync.h"
#include "win32/Time.h"

namespace {

struct Shared {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> counter{0};
  std::atomic<DWORD> id{0};
  std::atomic<bool> sawStop{false};
  ~Shared() { CloseHandle(go); }
};

DWORD WaitForGo(LPVOID p) {
  auto* s = static_cast<Shared*>(p);
  s->id = GetCurrentThreadId();
  WaitForSingleObject(s->go, INFINITE);
  return 42;
}

DWORD Count(LPVOID p) {
  auto* s = static_cast<Shared*>(p);
  while (!win32::ThreadStopRequested()) {
    ++s->counter;
    win32::ThreadPausePoint();
  }
  return 1;
}

DWORD SleepForever(LPVOID p) {
  Sleep(INFINITE);
  static_cast<Shared*>(p)->sawStop = win32::ThreadStopRequested();
  return 0;
}

}  // namespace

TEST(Thread, RunsReportsItsIdAndExitCode) {
  Shared s;
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, WaitForGo, &s, 0, &id);
  ASSERT_NE(t, nullptr);
  // A 30 ms timeout shows the thread is still blocked on go, and its exit code reads STILL_ACTIVE
  // until it returns.
  EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  SetEvent(s.go);
  ASSERT_EQ(WaitForSingleObject(t, testsupport::kEventLimitMs), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(s.id.load(), id);
  EXPECT_EQ(GetThreadId(t), id);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_TRUE(CloseHandle(t));
}

TEST(Thread, CreatedSuspendedWaitsForResume) {
  Shared s;
  HANDLE t = CreateThread(nullptr, 0, Count, &s, CREATE_SUSPENDED, nullptr);
  Sleep(30);
  EXPECT_EQ(s.counter.load(), 0);
  // ResumeThread returns the suspend count from before the call. A result of 1 means the thread
  // was held once, by CREATE_SUSPENDED, and now runs.
  EXPECT_EQ(ResumeThread(t), 1u);
  while (s.counter.load() == 0) Sleep(1);
  EXPECT_TRUE(TerminateThread(t, 7));
  CloseHandle(t);
}

TEST(Thread, SuspendPausesAtThePausePointUntilResumed) {
  Shared s;
  HANDLE t = CreateThread(nullptr, 0, Count, &s, 0, nullptr);
  while (s.counter.load() == 0) Sleep(1);
  EXPECT_EQ(SuspendThread(t), 0u);
  Sleep(10);  // lets the thread reach its pause point
  const int paused = s.counter.load();
  Sleep(30);
  // Count may finish the round it was in when sampled, so one more increment is allowed.
  EXPECT_LE(s.counter.load(), paused + 1);
  EXPECT_EQ(ResumeThread(t), 1u);
  const int resumed = s.counter.load();
  while (s.counter.load() <= resumed + 10) Sleep(1);
  // A suspended thread can still be stopped.
  SuspendThread(t);
  EXPECT_TRUE(TerminateThread(t, 9));
  CloseHandle(t);
}

TEST(Thread, TerminateStopsBlockedThreadsCooperatively) {
  {  // blocked in an endless wait: the wait ends as aborted, the exit code is the given one
    Shared s;
    HANDLE t = CreateThread(nullptr, 0, WaitForGo, &s, 0, nullptr);
    while (s.id.load() == 0) Sleep(1);
    const DWORD start = GetTickCount();
    // Termination must return within 2 s even though the thread is blocked with no timeout.
    EXPECT_TRUE(TerminateThread(t, 5));
    EXPECT_LT(GetTickCount() - start, 2000u);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 5u);
    CloseHandle(t);
  }
  {  // in an endless sleep
    Shared s;
    HANDLE t = CreateThread(nullptr, 0, SleepForever, &s, 0, nullptr);
    Sleep(10);
    // The stop request ends Sleep(INFINITE), and the thread then finds its own stop flag set,
    // which sawStop records.
    EXPECT_TRUE(win32::RequestThreadStop(t));
    ASSERT_EQ(WaitForSingleObject(t, testsupport::kEventLimitMs), WAIT_OBJECT_0);
    EXPECT_TRUE(s.sawStop.load());
    CloseHandle(t);
  }
}

TEST(Thread, StopRequestIsPerThread) {
  EXPECT_FALSE(win32::ThreadStopRequested());  // the test's own thread was never asked
  Shared s;
  HANDLE t = CreateThread(nullptr, 0, WaitForGo, &s, 0, nullptr);
  SetEvent(s.go);
  ASSERT_EQ(WaitForSingleObject(t, testsupport::kEventLimitMs), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(TerminateThread(t, 5));  // already ended: keeps its own exit code
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 42u);
  CloseHandle(t);
  SetLastError(0);
  // After CloseHandle the handle no longer exists, so ResumeThread returns (DWORD)-1 and sets
  // ERROR_INVALID_HANDLE.
  EXPECT_EQ(ResumeThread(t), static_cast<DWORD>(-1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}
