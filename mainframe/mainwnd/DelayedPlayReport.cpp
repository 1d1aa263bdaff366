/*
 * Holds one pending report under a mutex: Arm stores the two texts and starts the owner's timer,
 * Disarm clears it, and OnTimer sends "[first,second]" once if still armed. Without SetOwner
 * first, Arm starts no timer.
 */
#include "DelayedPlayReport.h"

#include "UsageReport.h"
#include "win32/Message.h"

void CDelayedPlayReport::SetOwner(HWND owner) {
  std::lock_guard lock(m_lock);
  m_owner = owner;
}

void CDelayedPlayReport::Arm(const std::wstring& first, const std::wstring& second) {
  std::lock_guard lock(m_lock);
  m_first = first;
  m_second = second;
  m_bArmed = true;
  // Arming again restarts the same timer id, so the 10 seconds count from the latest Arm.
  if (m_owner != nullptr) SetTimer(m_owner, kTimerDelayedReport, kDelayedReportMs, nullptr);
}

void CDelayedPlayReport::Disarm() {
  std::lock_guard lock(m_lock);
  if (!m_bArmed) return;
  // Timers may be killed from any thread: the engine thread disarms here.
  if (m_owner != nullptr) KillTimer(m_owner, kTimerDelayedReport);
  m_bArmed = false;
}

void CDelayedPlayReport::OnTimer() {
  std::wstring text;
  {
    std::lock_guard lock(m_lock);
    if (!m_bArmed) return;
    if (m_owner != nullptr) KillTimer(m_owner, kTimerDelayedReport);
    m_bArmed = false;
    text = L"[" + m_first + L"," + m_second + L"]";
  }
  // Sent after the lock is released.
  ReportFuncStat(kDelayedReportAction, 0, text);
}

bool CDelayedPlayReport::IsArmed() const {
  std::lock_guard lock(m_lock);
  return m_bArmed;
}
