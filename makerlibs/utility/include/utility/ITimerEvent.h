#pragma once
// What the utility library's timer calls when a timer of the implementing object fires: the
// program implements it, the library declares it, so the library needs nothing of the program.
#include "win32/Types.h"

class ITimerEvent {
 public:
  ITimerEvent() = default;
  virtual void OnTimer(UINT_PTR timerId) = 0;

 protected:
  ~ITimerEvent() = default;
};
