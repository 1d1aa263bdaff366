#pragma once
// Timers for objects that are not windows: each timer of a CTimer calls its handler's
// ITimerEvent::OnTimer with the timer's id, on the thread that started the first timer (the UI
// thread), from that thread's message loop.
#include <memory>

#include "win32/Types.h"

class ITimerEvent;

class CTimer {
 public:
  CTimer();
  // Stops every timer; call it on the thread that runs them.
  ~CTimer();
  CTimer(const CTimer&) = delete;
  CTimer& operator=(const CTimer&) = delete;

  // Null removes the handler: timers still due then call nobody.
  void SetTimerEventHandler(ITimerEvent* handler);
  // Starts the timer, or restarts it with the new period; false when it cannot run.
  bool SetTimer(UINT_PTR id, UINT elapseMs);
  // False when no such timer runs.
  bool KillTimer(UINT_PTR id);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
