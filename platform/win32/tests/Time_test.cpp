/*
 * Tests the layer's clocks and time conversions. FakeClock replaces the monotonic clock with a
 * nanosecond value the test controls, and restores the real clock when it is destroyed. UseZone
 * sets TZ for the whole process and reloads it.
 */
#include "win32/Time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

struct FakeClock {
  explicit FakeClock(std::uint64_t ns) : now(ns) {
    win32::SetMonotonicClockForTest([this] { return now; });
  }
  ~FakeClock() { win32::SetMonotonicClockForTest(nullptr); }
  std::uint64_t now;
};

void UseZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

}  // namespace

TEST(Time, TickCountWrapsAt32BitsWhileTheLongCountGoesOn) {
  // (2^32 − 5) ms is 0xFFFFFFFB in 32 bits. 10 ms later the low 32 bits wrap to 5, while
  // GetTickCount64 reads 2^32 + 5.
  const std::uint64_t ms = (1ull << 32) - 5;
  FakeClock clock(ms * 1000000ull);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFFBu);
  clock.now += 10 * 1000000ull;
  EXPECT_EQ(GetTickCount(), 5u);
  EXPECT_EQ(GetTickCount64(), ms + 10);
}

TEST(Time, PerformanceCounterCountsTenMegahertzTicks) {
  FakeClock clock(1500000000ull);
  LARGE_INTEGER freq, count;
  ASSERT_TRUE(QueryPerformanceFrequency(&freq));
  ASSERT_TRUE(QueryPerformanceCounter(&count));
  EXPECT_EQ(freq.QuadPart, 10000000);
  // At 10 MHz each tick is 100 ns, so 1500000000 ns (1.5 s) gives 15000000 ticks.
  EXPECT_EQ(count.QuadPart, 15000000);
}

TEST(Time, RealClockMovesForward) {
  const DWORD t0 = GetTickCount();
  LARGE_INTEGER a, b;
  QueryPerformanceCounter(&a);
  Sleep(20);
  QueryPerformanceCounter(&b);
  // Limits of 19 ms and 190000 ticks (19 ms at 10 MHz) leave 1 ms of slack for rounding after a 20
  // ms sleep.
  EXPECT_GE(GetTickCount() - t0, 19u);
  EXPECT_GE(b.QuadPart - a.QuadPart, 190000);
}

TEST(Time, SystemTimeAndFileTimeConvertBothWays) {
  const SYSTEMTIME st{2024, 2, 0, 29, 23, 59, 58, 123};
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  // The Unix seconds drop the 123 ms. 2024 is a leap year, so 29 February is a valid date.
  EXPECT_EQ(win32::FileTimeToUnixSeconds(ft), 1709251198);
  SYSTEMTIME back;
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  EXPECT_EQ(back.wYear, 2024);
  EXPECT_EQ(back.wMonth, 2);
  EXPECT_EQ(back.wDay, 29);
  EXPECT_EQ(back.wDayOfWeek, 4);  // a Thursday
  EXPECT_EQ(back.wSecond, 58);
  EXPECT_EQ(back.wMilliseconds, 123);

  // Each entry is invalid: 29 February in 2023, a non-leap year; month 13; hour 24.
  const SYSTEMTIME bad[] = {
      {2023, 2, 0, 29, 0, 0, 0, 0}, {2023, 13, 0, 1, 0, 0, 0, 0}, {2023, 1, 0, 1, 24, 0, 0, 0}};
  for (const auto& b : bad) EXPECT_FALSE(SystemTimeToFileTime(&b, &ft));
}

TEST(Time, LocalFileTimesFollowTheZone) {
  // In a POSIX TZ string the offset counts west of UTC, so "CST-8" is eight hours ahead: local
  // noon is 04:00 UTC.
  UseZone("CST-8");
  const SYSTEMTIME localNoon{2020, 1, 0, 1, 12, 0, 0, 500};
  FILETIME local, utc, again;
  ASSERT_TRUE(SystemTimeToFileTime(&localNoon, &local));
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
  SYSTEMTIME st;
  FileTimeToSystemTime(&utc, &st);
  EXPECT_EQ(st.wHour, 4);
  EXPECT_EQ(st.wMilliseconds, 500);
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &again));
  EXPECT_EQ(again.dwLowDateTime, local.dwLowDateTime);
  EXPECT_EQ(again.dwHighDateTime, local.dwHighDateTime);

  SYSTEMTIME now, nowUtc;
  GetLocalTime(&now);
  GetSystemTime(&nowUtc);
  // Adding 24 before taking % keeps the result positive when UTC is still on the previous day, for
  // example local hour 2 against UTC hour 18.
  EXPECT_EQ((now.wHour - nowUtc.wHour + 24) % 24, 8);
  EXPECT_LT(now.wMilliseconds, 1000);
}

TEST(Time, DosDateTimeIsReadFieldByField) {
  // 2021-07-15 13:45:30, seconds stored halved.
  const WORD date = static_cast<WORD>(((2021 - 1980) << 9) | (7 << 5) | 15);
  // The date packs year − 1980, month and day into 7, 4 and 5 bits. The time packs hour, minute
  // and halved seconds into 5, 6 and 5 bits, so the stored 15 stands for 30.
  const WORD time = static_cast<WORD>((13 << 11) | (45 << 5) | 15);
  FILETIME ft;
  ASSERT_TRUE(DosDateTimeToFileTime(date, time, &ft));
  SYSTEMTIME st;
  FileTimeToSystemTime(&ft, &st);
  EXPECT_EQ(st.wYear, 2021);
  EXPECT_EQ(st.wMonth, 7);
  EXPECT_EQ(st.wDay, 15);
  EXPECT_EQ(st.wHour, 13);
  EXPECT_EQ(st.wMinute, 45);
  EXPECT_EQ(st.wSecond, 30);
}
