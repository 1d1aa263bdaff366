/*
 * Exercises the layer's critical sections, events, mutexes, multi-object waits and interlocked
 * arithmetic against Win32 return codes, using real threads. Helper std::threads are joined before
 * their results are checked, so the join orders their writes before the reads. The last test reads
 * a waiting thread's state and context-switch count from /proc.
 */
#include "win32/Sync.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/Wait.h"
#include "win32/Error.h"
#include "win32/Time.h"

TEST(Sync, CriticalSectionIsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  // It is entered twice, so it needs two leaves before another thread can take it; the helper that
  // runs after only one leave still fails.
  EnterCriticalSection(&cs);
  bool otherGotIt = true;
  std::thread([&] { otherGotIt = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(otherGotIt);
  LeaveCriticalSection(&cs);
  std::thread([&] { otherGotIt = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(otherGotIt);
  LeaveCriticalSection(&cs);
  std::thread([&] {
    otherGotIt = TryEnterCriticalSection(&cs);
    if (otherGotIt) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(otherGotIt);
  DeleteCriticalSection(&cs);
}

TEST(Sync, ManualAndAutoResetEvents) {
  struct Case {
    BOOL manual;
    DWORD secondWait;
  };
  // A manual-reset event stays set after a successful wait, so the second zero-timeout wait also
  // succeeds. An auto-reset event is cleared by the first wait, so the second one times out.
  for (const Case c : {Case{TRUE, WAIT_OBJECT_0}, Case{FALSE, WAIT_TIMEOUT}}) {
    SCOPED_TRACE(c.manual);
    HANDLE e = CreateEventW(nullptr, c.manual, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    SetEvent(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), c.secondWait);
    ResetEvent(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    CloseHandle(e);
  }
  HANDLE initiallySet = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(initiallySet, 0), WAIT_OBJECT_0);
  CloseHandle(initiallySet);
}

TEST(Sync, EventSetByAnotherThreadWakesTheWaiter) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::thread setter([&] {
    Sleep(20);
    SetEvent(e);
  });
  const DWORD start = GetTickCount();
  EXPECT_EQ(WaitForSingleObject(e, testsupport::kEventLimitMs), WAIT_OBJECT_0);
  // The setter sleeps 20 ms first, so waking well under 2 s shows the set woke the waiter, not its
  // time limit.
  EXPECT_LT(GetTickCount() - start, 2000u);
  setter.join();
  CloseHandle(e);
}

TEST(Sync, WaitForMultipleObjects) {
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE work = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const HANDLE both[] = {stop, work};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10), WAIT_TIMEOUT);
  SetEvent(work);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  // The first listed object wins a tie; the auto-reset one is then left set.
  SetEvent(work);
  SetEvent(stop);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(work, 0), WAIT_OBJECT_0);
  // Waiting for all needs every object at once, and takes them all.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10), WAIT_TIMEOUT);
  SetEvent(work);
  // Stop is manual-reset and still set, and work is now set, so the wait-all succeeds and consumes
  // the auto-reset work; the next check sees work cleared.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(work, 0), WAIT_TIMEOUT);
  CloseHandle(stop);
  CloseHandle(work);
}

TEST(Sync, BadHandlesFail) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_TRUE(CloseHandle(e));
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(e));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
  EXPECT_FALSE(SetEvent(e));
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

TEST(Sync, UnnamedMutexBelongsToOneThread) {
  HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
  // The mutex was created owned, so the owner's wait succeeds at once and raises its hold to two.
  // That is why ReleaseMutex must succeed twice before another thread can take it.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // the owner takes it again
  DWORD otherWait = 0;
  BOOL otherRelease = TRUE;
  DWORD releaseError = 0;
  std::thread([&] {
    otherWait = WaitForSingleObject(m, 10);
    otherRelease = ReleaseMutex(m);
    releaseError = GetLastError();
  }).join();
  EXPECT_EQ(otherWait, WAIT_TIMEOUT);
  EXPECT_FALSE(otherRelease);
  EXPECT_EQ(releaseError, ERROR_NOT_OWNER);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  std::thread([&] {
    otherWait = WaitForSingleObject(m, 1000);
    ReleaseMutex(m);
  }).join();
  EXPECT_EQ(otherWait, WAIT_OBJECT_0);
  CloseHandle(m);
}

TEST(Sync, InterlockedOperationsAreAtomic) {
  volatile LONG counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        InterlockedIncrement(&counter);
        InterlockedExchangeAdd(&counter, 2);
        InterlockedDecrement(&counter);
      }
    });
  for (auto& t : threads) t.join();
  // Each iteration adds 1 + 2 − 1 = 2, so four threads of 20000 iterations reach 160000 only if no
  // update is lost.
  EXPECT_EQ(counter, 4 * 20000 * 2);

  volatile LONG v = 5;
  // Compare-exchange returns the value it found and stores 9 only when that value equals the
  // comparand. A comparand of 4 leaves v at 5; a comparand of 5 swaps it.
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 4), 5);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 5), 5);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedExchange(&v, 1), 9);
  EXPECT_EQ(InterlockedDecrement(&v), 0);
}

TEST(Sync, MutexOfAnEndedThreadIsAbandoned) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  std::thread([&] { WaitForSingleObject(m, 0); }).join();
  // The helper took the mutex and ended without releasing it. The next wait gets WAIT_ABANDONED
  // yet owns the mutex, which is why the release then succeeds.
  EXPECT_EQ(WaitForSingleObject(m, testsupport::kEventLimitMs), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

namespace {

// A thread's state letter and its voluntary context switches, from /proc.
char ThreadState(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(in, line);
  // The command name in parentheses may itself contain ')', so the last one is used. The state
  // letter sits two characters after it, and '?' covers an unreadable or short line.
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

long VoluntarySwitches(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
  std::string line;
  // "voluntary_ctxt_switches:" is 24 characters long, so the number starts after it; stol skips
  // the whitespace before the digits. A result of -1 means the line was never found.
  while (std::getline(in, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  return -1;
}

}  // namespace

// A writer sets its frame event every period whether or not anyone took the last one; each
// such set must not wake the process's other waits, which sleep on something else.
TEST(Sync, SettingAnEventThatIsStillSetWakesNoOtherWait) {
  for (const wchar_t* name : {static_cast<const wchar_t*>(nullptr), L"帧 已就绪 ready"}) {
    SCOPED_TRACE(name == nullptr ? "unnamed" : "named");
    HANDLE quiet = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE again = CreateEventW(nullptr, TRUE, FALSE, name);
    ASSERT_NE(again, nullptr);
    std::atomic<pid_t> tid{0};
    DWORD result = WAIT_FAILED;
    std::thread waiter([&] {
      tid = gettid();
      result = WaitForSingleObject(quiet, testsupport::kEventLimitMs);
    });
    const auto asleep = [&] { return tid != 0 && ThreadState(tid) == 'S'; };
    // 'S' is an interruptible sleep. Waiting for it before each set ensures the waiter is blocked
    // in its wait, not still starting or just woken.
    ASSERT_TRUE(testsupport::WaitUntil(asleep));
    SetEvent(again);  // rises: every wait looks once
    ASSERT_TRUE(testsupport::WaitUntil(asleep));
    const long before = VoluntarySwitches(tid);
    for (int i = 0; i < 50; ++i) {
      SetEvent(again);
      ASSERT_TRUE(testsupport::WaitUntil(asleep));
    }
    // Fifty sets of an already-set event must cost the waiter fewer than ten voluntary switches;
    // waking it on every set would show about fifty.
    EXPECT_LT(VoluntarySwitches(tid) - before, 10);
    // The event that wait is for still wakes it at once.
    SetEvent(quiet);
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
    CloseHandle(again);
    CloseHandle(quiet);
  }
}
