// The primary screen's rectangle, in a file of its own: its initialiser asks the window system
// when the module loads, which only a module that uses it should do (tests choose their
// desktop after loading).
#include "AppStatics.h"
#include "win32/Window.h"

const RECT g_rcPrimaryScreen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
