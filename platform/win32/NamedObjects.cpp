#include "NamedObjects.h"

#include "win32/Error.h"

namespace win32::detail {

HANDLE CreateNamedEvent(LPCWSTR, bool, bool, bool) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}
bool SetNamedEvent(KernelObject&, bool) { return false; }
HANDLE CreateNamedMutex(LPCWSTR, bool, bool) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}
int ReleaseNamedMutex(KernelObject&) { return -1; }

}  // namespace win32::detail
