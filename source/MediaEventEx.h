#pragma once
// The event interface of a media-file playback graph: events are read one by one until none
// is left, and each event's parameters are released after reading.
#include "win32/Types.h"

inline constexpr long EC_COMPLETE = 1;

class IMediaEventEx {
 public:
  // E_ABORT (or another failure) when no event arrived within timeoutMs.
  virtual HRESULT GetEvent(long* eventCode, LONG_PTR* param1, LONG_PTR* param2, long timeoutMs) = 0;
  virtual HRESULT FreeEventParams(long eventCode, LONG_PTR param1, LONG_PTR param2) = 0;

 protected:
  ~IMediaEventEx() = default;
};
