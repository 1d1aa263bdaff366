#pragma once
// Clocks and calendar time. The tick count and the performance counter read one monotonic
// clock, which tests may replace.
#include <cstdint>
#include <functional>

#include "win32/Types.h"

// Milliseconds since the clock's start; 32-bit, so it wraps after 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
// Ticks of 100 ns (10 MHz), as on current Windows.
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);
// FILETIME: 100 ns intervals since 1601-01-01 (UTC unless the name says local).
void GetSystemTimeAsFileTime(FILETIME* time);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime);
// DOS date and time (as in ZIP entries) to a FILETIME in the same (local) frame.
BOOL DosDateTimeToFileTime(WORD dosDate, WORD dosTime, FILETIME* fileTime);

// Suspends the calling thread. A thread made by CreateThread returns early when asked to stop.
void Sleep(DWORD milliseconds);

namespace win32 {

// Replaces the monotonic clock (nanoseconds) behind GetTickCount and the performance counter;
// an empty function restores the real one.
void SetMonotonicClockForTest(std::function<std::uint64_t()> nanoseconds);

// Seconds since 1970 <-> FILETIME.
std::int64_t FileTimeToUnixSeconds(const FILETIME& time);
FILETIME UnixSecondsToFileTime(std::int64_t seconds);

}  // namespace win32
