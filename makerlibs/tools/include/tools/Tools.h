#pragma once
// The process log. Each Log call writes one line (line breaks inside the text become spaces):
//   2026-01-31 20:15:02.123 cvtb 2 [tid] text
// Levels 0 and 1 are written only when the log was opened with the detail flag. Text is
// formatted with the Windows printf rules (win32/Format.h) and written as UTF-8. Thread-safe.
#include "win32/Types.h"

enum LogLevel {
  LOG_DETAIL = 0,   // high-volume progress
  LOG_TRACE = 1,    // progress
  LOG_INFO = 2,     // ordinary events
  LOG_WARNING = 3,  // recoverable failures
  LOG_ERROR = 4,    // errors and crash handlers
};

// Opens (appends to) the log file; false when it cannot be opened. Reopening closes the
// previous file first.
bool OpenLog(LPCWSTR path, LPCSTR tag, bool detail);
void Log(LogLevel level, LPCSTR format, ...);
void Log(LogLevel level, LPCWSTR format, ...);
// Later Log calls write nothing until the next OpenLog.
void CloseLog();
