#pragma once
// Named kernel objects shared by the processes of one user (private to the layer).
#include "KernelObject.h"

namespace win32::detail {

// openOnly: fail with ERROR_FILE_NOT_FOUND unless the name is open somewhere.
HANDLE CreateNamedEvent(LPCWSTR name, bool manual, bool initialState, bool openOnly);
// False when the object is not a named event.
bool SetNamedEvent(KernelObject& object, bool signaled);
HANDLE CreateNamedMutex(LPCWSTR name, bool initialOwner, bool openOnly);

}  // namespace win32::detail
