/*
 * Checks that calls come from the thread bound to an object or to a window. A mismatch goes to a
 * replaceable handler; with no handler set, the call's name is printed and the program aborts.
 */
#include "win32/ThreadCheck.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "WindowInternal.h"
#include "win32/Thread.h"

namespace win32 {
namespace {

std::mutex& HandlerMutex() {
  static std::mutex m;
  return m;
}

WrongThreadHandler& Handler() {
  // Never destroyed, so a report made during static destruction still finds the handler.
  static auto* handler = new WrongThreadHandler;
  return *handler;
}

}  // namespace

ThreadChecker::ThreadChecker() : thread_(GetCurrentThreadId()) {}

// A failed compare_exchange writes the bound id into expected, so this one call both binds and
// compares.
bool ThreadChecker::CalledOnValidThread() const {
  const DWORD self = GetCurrentThreadId();
  DWORD expected = 0;
  // Unbound: the first thread to check binds it.
  return thread_.compare_exchange_strong(expected, self) || expected == self;
}

void SetWrongThreadHandler(WrongThreadHandler handler) {
  std::lock_guard lock(HandlerMutex());
  Handler() = std::move(handler);
}

// The handler is copied and then run outside the lock, so it may itself call
// SetWrongThreadHandler.
void ReportWrongThread(const char* call) {
  WrongThreadHandler handler;
  {
    std::lock_guard lock(HandlerMutex());
    handler = Handler();
  }
  if (handler) {
    handler(call);
    return;
  }
  std::fprintf(stderr, "%s called off its window's thread\n", call);
  std::fflush(stderr);
  std::abort();
}

// Unknown and remote windows pass. The owner is read under WindowsMutex and compared after that
// lock is released.
bool CheckWindowThread(HWND hwnd, const char* call) {
  DWORD owner = 0;
  {
    std::lock_guard lock(detail::WindowsMutex());
    const detail::Window* w = detail::FindWindowLocked(hwnd);
    if (w == nullptr || w->remote) return true;
    owner = w->threadId;
  }
  if (owner == GetCurrentThreadId()) return true;
  ReportWrongThread(call);
  return false;
}

}  // namespace win32
