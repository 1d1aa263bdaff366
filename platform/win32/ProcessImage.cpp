// The executable behind a process handle.
#include <unistd.h>

#include <cwchar>

#include "win32/Error.h"
#include "win32/Process.h"
#include "win32/Strings.h"

// Works for any handle that GetProcessId resolves, by reading /proc/PID/exe. On input *size counts
// characters including the NUL; on success it is set to the length without the NUL. Too small a
// buffer gives ERROR_INSUFFICIENT_BUFFER and leaves *size unchanged.
BOOL QueryFullProcessImageNameW(HANDLE process, DWORD, LPWSTR name, LPDWORD size) {
  if (name == nullptr || size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD pid = GetProcessId(process);
  if (pid == 0) return FALSE;
  char buf[4096];
  const ssize_t n =
      readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof buf - 1);
  if (n <= 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const std::wstring path = win32::FromUtf8(std::string(buf, static_cast<size_t>(n)));
  if (path.size() + 1 > *size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::wmemcpy(name, path.c_str(), path.size() + 1);
  *size = static_cast<DWORD>(path.size());
  return TRUE;
}
