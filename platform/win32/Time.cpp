/*
 * Implements the Windows time calls over clock_gettime and the C time functions. FILETIME values
 * are 100 ns ticks counted from 1601, converted to and from Unix seconds with kEpochDifference.
 * The monotonic clock behind the tick counts can be swapped for tests. Sleep waits on the thread's
 * pause condition, so a stop request cuts it short.
 */
#include "win32/Time.h"

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

#include "ThreadState.h"
#include "win32/Error.h"

namespace {

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDifference = 116444736000000000LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;

std::mutex g_clockLock;
std::function<std::uint64_t()> g_clock;

// A test clock, when set, replaces CLOCK_MONOTONIC. It runs while g_clockLock is held, so it must
// not call back into these functions.
std::uint64_t MonotonicNanoseconds() {
  {
    std::lock_guard<std::mutex> guard(g_clockLock);
    if (g_clock) return g_clock();
  }
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

// The high half goes above the low half; values with the top bit set come out negative.
std::int64_t ToTicks(const FILETIME& t) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime);
}

FILETIME FromTicks(std::int64_t ticks) {
  const auto v = static_cast<std::uint64_t>(ticks);
  return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

void FillSystemTime(const tm& t, int milliseconds, SYSTEMTIME* out) {
  out->wYear = static_cast<WORD>(t.tm_year + 1900);
  out->wMonth = static_cast<WORD>(t.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(t.tm_wday);
  out->wDay = static_cast<WORD>(t.tm_mday);
  out->wHour = static_cast<WORD>(t.tm_hour);
  out->wMinute = static_cast<WORD>(t.tm_min);
  out->wSecond = static_cast<WORD>(t.tm_sec);
  out->wMilliseconds = static_cast<WORD>(milliseconds);
}

void NowAsSystemTime(bool local, SYSTEMTIME* out) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  if (local)
    localtime_r(&ts.tv_sec, &t);
  else
    gmtime_r(&ts.tv_sec, &t);
  // Milliseconds are truncated from the nanoseconds.
  FillSystemTime(t, static_cast<int>(ts.tv_nsec / 1000000), out);
}

// Seconds of a broken-down time read in the other frame: local <-> UTC.
std::int64_t LocalSecondsToUtc(std::int64_t localSeconds) {
  // gmtime returns the wall-clock fields of the local seconds unchanged, and mktime reads those
  // fields as local time, which gives the instant. Setting tm_isdst to -1 lets mktime settle
  // daylight saving. At UTC+8, local 08:00 becomes 00:00 UTC.
  const time_t s = static_cast<time_t>(localSeconds);
  tm t{};
  gmtime_r(&s, &t);
  t.tm_isdst = -1;
  return static_cast<std::int64_t>(mktime(&t));
}

// The reverse direction: localtime gives the local fields of the instant, and timegm reads them as
// if they were UTC. At UTC+8, 00:00 UTC becomes 08:00.
std::int64_t UtcSecondsToLocal(std::int64_t utcSeconds) {
  const time_t s = static_cast<time_t>(utcSeconds);
  tm t{};
  localtime_r(&s, &t);
  return static_cast<std::int64_t>(timegm(&t));
}

// Whole seconds since 1970, rounded down; *rest gets the 100 ns ticks left over.
std::int64_t UnixSeconds(const FILETIME& t, std::int64_t* rest) {
  const std::int64_t unixTicks = ToTicks(t) - kEpochDifference;
  std::int64_t seconds = unixTicks / kTicksPerSecond;
  *rest = unixTicks % kTicksPerSecond;
  // Division truncates toward zero, so a time before 1970 is moved down one second. For example,
  // -1 tick gives -1 second with rest 9999999.
  if (*rest < 0) *rest += kTicksPerSecond, --seconds;
  return seconds;
}

// Shifts a FILETIME by a seconds mapping, keeping the sub-second part.
BOOL ShiftFileTime(const FILETIME* in, FILETIME* out, std::int64_t (*map)(std::int64_t)) {
  if (in == nullptr || out == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::int64_t rest = 0;
  const std::int64_t seconds = UnixSeconds(*in, &rest);
  *out = FromTicks(map(seconds) * kTicksPerSecond + rest + kEpochDifference);
  return TRUE;
}

}  // namespace

namespace win32 {

void SetMonotonicClockForTest(std::function<std::uint64_t()> nanoseconds) {
  std::lock_guard<std::mutex> guard(g_clockLock);
  g_clock = std::move(nanoseconds);
}

std::int64_t FileTimeToUnixSeconds(const FILETIME& time) {
  // Truncates toward zero, unlike UnixSeconds, so half a second before 1970 gives 0 here rather
  // than -1.
  return (ToTicks(time) - kEpochDifference) / kTicksPerSecond;
}

FILETIME UnixSecondsToFileTime(std::int64_t seconds) {
  return FromTicks(seconds * kTicksPerSecond + kEpochDifference);
}

}  // namespace win32

// The 64-bit count cut to 32 bits, so it wraps every 2^32 ms.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

ULONGLONG GetTickCount64() { return MonotonicNanoseconds() / 1000000ull; }

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
  if (counter == nullptr) return FALSE;
  // Counts in 100 ns units, which matches the kTicksPerSecond frequency reported below.
  counter->QuadPart = static_cast<LONGLONG>(MonotonicNanoseconds() / 100ull);
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency == nullptr) return FALSE;
  frequency->QuadPart = kTicksPerSecond;
  return TRUE;
}

void GetLocalTime(SYSTEMTIME* time) {
  if (time) NowAsSystemTime(true, time);
}

void GetSystemTime(SYSTEMTIME* time) {
  if (time) NowAsSystemTime(false, time);
}

// The realtime clock's nanoseconds are cut down to 100 ns ticks.
void GetSystemTimeAsFileTime(FILETIME* time) {
  if (time == nullptr) return;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  *time = FromTicks(static_cast<std::int64_t>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100 +
                    kEpochDifference);
}

// Fields are range-checked first. wDayOfWeek is ignored, and a second of 60 is refused.
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
  if (st == nullptr || ft == nullptr || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > 31 || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
      st->wMilliseconds > 999 || st->wYear < 1601) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  tm t{};
  t.tm_year = st->wYear - 1900;
  t.tm_mon = st->wMonth - 1;
  t.tm_mday = st->wDay;
  t.tm_hour = st->wHour;
  t.tm_min = st->wMinute;
  t.tm_sec = st->wSecond;
  tm check = t;
  const std::int64_t seconds = timegm(&t);
  // timegm normalizes an impossible day into the next month, so that day comes back in March and
  // fails this comparison.
  if (t.tm_mday != check.tm_mday || t.tm_mon != check.tm_mon) {  // e.g. 31 February
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *ft = FromTicks(seconds * kTicksPerSecond + st->wMilliseconds * 10000LL + kEpochDifference);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
  // FILETIMEs with the top bit set read as negative ticks and are refused.
  if (ft == nullptr || st == nullptr || ToTicks(*ft) < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::int64_t rest = 0;
  const time_t s = static_cast<time_t>(UnixSeconds(*ft, &rest));
  tm t{};
  gmtime_r(&s, &t);
  // rest / 10000 turns the leftover 100 ns ticks into milliseconds.
  FillSystemTime(t, static_cast<int>(rest / 10000), st);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* ft, FILETIME* local) {
  return ShiftFileTime(ft, local, UtcSecondsToLocal);
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* ft) {
  return ShiftFileTime(local, ft, LocalSecondsToUtc);
}

// DOS packs the date as 7 bits of years from 1980, 4 bits of month and 5 bits of day. It packs the
// time as 5 bits of hour, 6 bits of minute and 5 bits of two-second units, so a seconds field of
// 29 gives 58. Fields that are zero or out of range, such as month 0 or a seconds field of 30, are
// refused by SystemTimeToFileTime.
BOOL DosDateTimeToFileTime(WORD dosDate, WORD dosTime, FILETIME* ft) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(1980 + (dosDate >> 9));
  st.wMonth = static_cast<WORD>((dosDate >> 5) & 0x0F);
  st.wDay = static_cast<WORD>(dosDate & 0x1F);
  st.wHour = static_cast<WORD>(dosTime >> 11);
  st.wMinute = static_cast<WORD>((dosTime >> 5) & 0x3F);
  st.wSecond = static_cast<WORD>((dosTime & 0x1F) * 2);
  return SystemTimeToFileTime(&st, ft);
}

void Sleep(DWORD milliseconds) {
  auto* state = win32::detail::CurrentThreadState();
  // A suspended thread stays suspended here before it starts to sleep.
  win32::detail::PausePoint();
  // A sleep of 0 only gives up the time slice.
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (state == nullptr) {
    if (milliseconds == INFINITE) {
      // Threads not made by CreateThread have nothing to wake them, so INFINITE sleeps for good,
      // an hour at a time.
      for (;;) ::sleep(3600);
    }
    timespec ts{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep stores the time left when a signal interrupts it, so the loop sleeps only the
    // remainder.
    while (nanosleep(&ts, &ts) != 0) {
    }
    return;
  }
  // On CreateThread threads the sleep is a wait on pauseCv that ends early once a stop is
  // requested; a suspension does not end it.
  std::unique_lock<std::mutex> lock(state->pauseLock);
  const auto stop = [&] { return state->stopRequested.load(); };
  if (milliseconds == INFINITE)
    state->pauseCv.wait(lock, stop);
  else
    state->pauseCv.wait_for(lock, std::chrono::milliseconds(milliseconds), stop);
}
