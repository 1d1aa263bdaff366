/*
 * Checks that narrowing the process's affinity to one processor moves every thread, including one
 * started before the change, and that giving back the old mask applies again. It also checks that
 * a zero mask and a null output pointer are refused.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <thread>

#include "win32/Process.h"

namespace {

// The calling thread's own affinity as a bitmask, read for the first 64 processors only.
DWORD_PTR ThreadMask() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof(set), &set);
  DWORD_PTR mask = 0;
  for (int cpu = 0; cpu < 64; ++cpu)
    if (CPU_ISSET(cpu, &set)) mask |= DWORD_PTR{1} << cpu;
  return mask;
}

}  // namespace

TEST(Affinity, TheLowestProcessorHoldsEveryThreadUntilTheMaskIsGivenBack) {
  DWORD_PTR process = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
  ASSERT_NE(process, 0u);
  EXPECT_EQ(process & ~system, 0u);
  // Keeps only the lowest set bit, since x & (~x + 1) equals x & -x; for example, 0b1100 gives
  // 0b0100.
  const DWORD_PTR lowest = process & (~process + 1);

  // A thread that already runs gets the new mask too.
  std::atomic<bool> go{false};
  std::atomic<DWORD_PTR> seen{0};
  // Spins until go is set, so it reads its mask only after SetProcessAffinityMask has returned.
  std::thread earlier([&] {
    while (!go) std::this_thread::yield();
    seen = ThreadMask();
  });
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), lowest));
  go = true;
  earlier.join();
  EXPECT_EQ(seen.load(), lowest);
  EXPECT_EQ(ThreadMask(), lowest);
  DWORD_PTR now = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &now, &system));
  EXPECT_EQ(now, lowest);

  EXPECT_FALSE(SetProcessAffinityMask(GetCurrentProcess(), 0));
  EXPECT_FALSE(GetProcessAffinityMask(GetCurrentProcess(), nullptr, &system));
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), process));
  EXPECT_EQ(ThreadMask(), process);
}
