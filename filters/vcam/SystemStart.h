#pragma once
// Opening the camera brings the whole system up: when the main program is not running, the
// updater beside the camera's library is started (it checks for updates and starts the program).
#include <functional>
#include <string>

#include "win32/Types.h"

// True when a process named "CorvaneTembra.exe" (compared without case) runs.
bool IsMainProcessRunning();

// The updater beside the module: its folder plus "CvtbUpdate.exe". Empty when the module's
// path cannot be read whole.
std::wstring UpdaterPathBeside(HMODULE module);

// Starts the updater by absolute path (never through a shell or a search path) unless the main
// program runs, then gives it 500 ms. True when it was started.
bool StartSystem(HMODULE module);

namespace vcam {

// Replaces the process check (tests run beside other programs of this name); an empty function
// restores the real one.
void SetMainProcessCheckForTest(std::function<bool()> check);

}  // namespace vcam
