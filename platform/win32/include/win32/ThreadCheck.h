#pragma once
// Thread affinity, checked rather than only commented: window, DC and toolkit calls that must
// run on the window's own thread report a call from any other thread. The checks are on in
// every build (the builds the tests run), so a worker touching a window fails there instead of
// racing in a user's hands.
#include <atomic>
#include <functional>

#include "win32/Types.h"

namespace win32 {

// Remembers the thread it was bound on (made, or first checked after DetachFromThread).
class ThreadChecker {
 public:
  ThreadChecker();
  bool CalledOnValidThread() const;
  // The next check binds it to the thread that makes it.
  void DetachFromThread() { thread_ = 0; }

 private:
  mutable std::atomic<DWORD> thread_;
};

// Receives the name of a call made on the wrong thread. Without a handler the process writes
// the name to the error output and aborts. An empty function removes the handler.
using WrongThreadHandler = std::function<void(const char* call)>;
void SetWrongThreadHandler(WrongThreadHandler handler);
void ReportWrongThread(const char* call);

// For calls that must run on the thread owning hwnd: false, after reporting, on any other
// thread. Unknown handles and windows of other processes pass (the call fails on its own).
bool CheckWindowThread(HWND hwnd, const char* call);

}  // namespace win32
