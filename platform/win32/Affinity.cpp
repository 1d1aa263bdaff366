// Processor affinity of the own process, over the scheduler's per-thread masks.
#include <dirent.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "win32/Error.h"
#include "win32/Process.h"

namespace {

constexpr int kMaskBits = 64;

DWORD_PTR SystemMask() {
  const int count = get_nprocs_conf();
  if (count >= kMaskBits) return ~DWORD_PTR{0};
  return (DWORD_PTR{1} << count) - 1;
}

bool IsOwnProcess(HANDLE process) {
  return process == GetCurrentProcess() || GetProcessId(process) == GetCurrentProcessId();
}

}  // namespace

BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask) {
  if (processMask == nullptr || systemMask == nullptr || !IsOwnProcess(process)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  DWORD_PTR mask = 0;
  for (int cpu = 0; cpu < kMaskBits; ++cpu)
    if (CPU_ISSET(cpu, &set)) mask |= DWORD_PTR{1} << cpu;
  *processMask = mask;
  *systemMask = SystemMask();
  return TRUE;
}

BOOL SetProcessAffinityMask(HANDLE process, DWORD_PTR mask) {
  if (!IsOwnProcess(process) || mask == 0 || (mask & ~SystemMask()) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu = 0; cpu < kMaskBits; ++cpu)
    if ((mask >> cpu) & 1) CPU_SET(cpu, &set);
  // Linux keeps a mask per thread: every thread of the process gets it (new threads inherit
  // their creator's).
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return sched_setaffinity(0, sizeof(set), &set) == 0;
  bool ok = true;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
    // A thread may end meanwhile; only the others' failures count.
    if (sched_setaffinity(tid, sizeof(set), &set) != 0 && errno != ESRCH) ok = false;
  }
  closedir(tasks);
  if (!ok) SetLastError(ERROR_ACCESS_DENIED);
  return ok ? TRUE : FALSE;
}
