// Included after the X headers, which define short macro names.
#pragma once

#include "WindowTestSupport.h"
#include "testsupport/XDisplay.h"
#include "win32/Window.h"

namespace wintest {

// Activates the program's window as a window switcher does, through the window manager, asked
// again until the program has it as its foreground window: a manager still placing a window
// may pass over a request.
inline bool ActivateAsSwitcherUntilForeground(Display* d, HWND w) {
  return PumpUntil([&] {
    testsupport::ActivateAsSwitcher(d, win32::GetX11Window(w));
    return PumpUntil([&] { return GetForegroundWindow() == w; }, 300);
  });
}

}  // namespace wintest
