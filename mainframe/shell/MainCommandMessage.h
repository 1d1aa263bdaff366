#pragma once
// The main window's command message (wParam a code, lParam its value) as the shell's background
// objects post it; the main window checks that its own number agrees.
#include "win32/Message.h"

inline constexpr UINT kMsgMainCommandPost = WM_APP + 5221;
