/*
 * Runs CreateThread's threads as detached pthreads. Each has a ThreadState shared by its handle
 * and by its own thread-local pointer. Suspension and termination are cooperative: SuspendThread
 * and TerminateThread only change the counter or set the stop flag. The thread obeys them at
 * PausePoint, in Sleep, or where its own code checks ThreadStopRequested. When the thread ends it
 * sets finished under WaitLock() and wakes waiters, which signals the handle.
 */
#include "win32/Thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <limits.h>
#include <sched.h>

#include "ThreadState.h"
#include "win32/Error.h"
#include "win32/Sync.h"

namespace win32::detail {
namespace {

thread_local ThreadState* t_current = nullptr;

// Allocated on the heap by StartThread. The new thread owns it from its first line; if creation
// fails, StartThread frees it instead.
struct StartBlock {
  std::shared_ptr<ThreadState> state;
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
};

void* ThreadMain(void* arg) {
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(arg));
  // This copy keeps the state alive for the thread's whole run, even if every handle to it is
  // closed.
  auto state = block->state;
  t_current = state.get();
  state->id = static_cast<DWORD>(syscall(SYS_gettid));
  state->idReady = true;
  // A thread created suspended waits here, before its routine, until ResumeThread brings the count
  // to 0 or a stop is requested. If a stop has been requested by then, the routine never runs.
  PausePoint();
  DWORD code = 0;
  if (!state->stopRequested) code = block->start(block->parameter);
  {
    std::lock_guard<std::mutex> guard(WaitLock());
    // A stop requested by TerminateThread has set the exit code already.
    if (state->exitCode == STILL_ACTIVE) state->exitCode = code;
    state->finished = true;
  }
  // Once finished is set the handle counts as signaled, and this wakes those waiting on it.
  NotifyWaiters();
  t_current = nullptr;
  return nullptr;
}

}  // namespace

ThreadState* CurrentThreadState() { return t_current; }

HANDLE StartThread(SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter, bool suspended,
                   DWORD* id) {
  auto state = std::make_shared<ThreadState>();
  if (suspended) state->suspendCount = 1;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Detached, so nothing joins it; its end is seen only through finished.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // Sizes below the pthread minimum, 0 among them, keep the default stack.
  if (stackSize >= static_cast<SIZE_T>(PTHREAD_STACK_MIN))
    pthread_attr_setstacksize(&attr, stackSize);
  auto* block = new StartBlock{state, start, parameter};
  // The id is known only inside the thread; take the handle's object lock to read it safely.
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, ThreadMain, block);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete block;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  while (state->idReady.load() == false) sched_yield();
  if (id) *id = state->id;
  return AddHandle(state);
}

bool CurrentThreadStopRequested() { return t_current != nullptr && t_current->stopRequested; }

// Returns at once on threads not made by CreateThread, and when the suspend count is 0.
void PausePoint() {
  ThreadState* state = t_current;
  if (state == nullptr) return;
  std::unique_lock<std::mutex> lock(state->pauseLock);
  state->pauseCv.wait(lock, [&] { return state->suspendCount == 0 || state->stopRequested; });
}

}  // namespace win32::detail

using win32::detail::ThreadState;

namespace {

// GetCurrentThread's pseudo-handle, as on Windows.
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2));

std::shared_ptr<ThreadState> ThreadOf(HANDLE handle) {
  auto state = win32::detail::Lookup<ThreadState>(handle);
  if (!state) SetLastError(ERROR_INVALID_HANDLE);
  return state;
}

// The flag is set under pauseLock so that a PausePoint or Sleep checking it cannot miss the notify
// that follows; the layer's waits are woken as well.
void Stop(ThreadState& state) {
  {
    std::lock_guard<std::mutex> guard(state.pauseLock);
    state.stopRequested = true;
  }
  state.pauseCv.notify_all();
  win32::detail::NotifyWaiters();
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId) {
  if (start == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return win32::detail::StartThread(stackSize, start, parameter, (flags & CREATE_SUSPENDED) != 0,
                                    threadId);
}

// Returns the count from before the call. A thread created suspended has a count of 1, so the
// first ResumeThread returns 1 and lets it run. A count of 0 stays 0.
DWORD ResumeThread(HANDLE thread) {
  auto state = ThreadOf(thread);
  if (!state) return static_cast<DWORD>(-1);
  DWORD previous;
  {
    std::lock_guard<std::mutex> guard(state->pauseLock);
    previous = static_cast<DWORD>(state->suspendCount);
    if (state->suspendCount > 0) --state->suspendCount;
  }
  state->pauseCv.notify_all();
  return previous;
}

// Takes effect only when the target reaches its next PausePoint; a thread suspending itself pauses
// here at once.
DWORD SuspendThread(HANDLE thread) {
  auto state = ThreadOf(thread);
  if (!state) return static_cast<DWORD>(-1);
  DWORD previous;
  {
    std::lock_guard<std::mutex> guard(state->pauseLock);
    previous = static_cast<DWORD>(state->suspendCount++);
  }
  if (state.get() == win32::detail::CurrentThreadState()) win32::detail::PausePoint();
  return previous;
}

// The exit code is stored first, so ThreadMain keeps it instead of the routine's result. A thread
// asking to stop itself is refused, since it would wait here for its own end. On timeout the stop
// stays requested, and the thread may still end later.
BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
  auto state = ThreadOf(thread);
  if (!state) return FALSE;
  if (state.get() == win32::detail::CurrentThreadState()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> guard(win32::detail::WaitLock());
    if (!state->finished) state->exitCode = exitCode;
  }
  Stop(*state);
  if (WaitForSingleObject(thread, win32::kThreadStopWaitMs) != WAIT_OBJECT_0) {
    SetLastError(ERROR_TIMEOUT);
    return FALSE;
  }
  return TRUE;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto state = ThreadOf(thread);
  if (!state || exitCode == nullptr) return FALSE;
  std::lock_guard<std::mutex> guard(win32::detail::WaitLock());
  *exitCode = state->finished ? state->exitCode : STILL_ACTIVE;
  return TRUE;
}

// The same kernel id that ThreadMain stores, so it matches GetThreadId on a handle to this thread.
DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

DWORD GetThreadId(HANDLE thread) {
  if (thread == kCurrentThread) return GetCurrentThreadId();
  auto state = ThreadOf(thread);
  return state ? state->id : 0;
}

HANDLE GetCurrentThread() { return kCurrentThread; }

namespace win32 {

// Asks for a stop without waiting and without changing the exit code.
bool RequestThreadStop(HANDLE thread) {
  auto state = ThreadOf(thread);
  if (!state) return false;
  Stop(*state);
  return true;
}

bool ThreadStopRequested() { return detail::CurrentThreadStopRequested(); }

void ThreadPausePoint() { detail::PausePoint(); }

}  // namespace win32
