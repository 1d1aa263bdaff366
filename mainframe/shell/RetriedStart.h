#pragma once
// The downloader refuses a URL while the worker of its previous request is still leaving, even
// after that request's answer arrived: a start is tried again for a short while.
#include "win32/Time.h"
#include "win32/Types.h"

inline constexpr int kStartAttempts = 40;
inline constexpr DWORD kStartRetryMs = 5;

template <typename StartFn>
bool StartRetried(StartFn start) {
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    if (start()) return true;
    Sleep(kStartRetryMs);
  }
  return false;
}
