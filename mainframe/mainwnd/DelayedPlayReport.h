#pragma once
// The report of a URL song that received no stream data in its first 10 seconds: armed when
// the song starts, disarmed by any stream data (on the engine's thread), sent by timer 1002.
#include <mutex>
#include <string>

#include "win32/Types.h"

inline constexpr UINT_PTR kTimerDelayedReport = 1002;
inline constexpr UINT kDelayedReportMs = 10000;
inline constexpr int kDelayedReportAction = 1364;

class CDelayedPlayReport {
 public:
  void SetOwner(HWND owner);
  void Arm(const std::wstring& first, const std::wstring& second);
  // Any thread.
  void Disarm();
  // Timer 1002: when still armed, sends the report once.
  void OnTimer();
  bool IsArmed() const;

 private:
  mutable std::mutex m_lock;
  HWND m_owner = nullptr;
  bool m_bArmed = false;
  std::wstring m_first;
  std::wstring m_second;
};
