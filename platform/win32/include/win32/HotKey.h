#pragma once
// System-wide hot keys. With a display the key is grabbed on the X root window and each press
// posts WM_HOTKEY (wParam the id, lParam the modifiers and the key) to the window; headless the
// registration is only kept, so tests post WM_HOTKEY themselves.
#include "win32/Types.h"

#define WM_HOTKEY 0x0312u
#define MOD_ALT 0x0001u
#define MOD_CONTROL 0x0002u
#define MOD_SHIFT 0x0004u
#define MOD_WIN 0x0008u
#define ERROR_HOTKEY_ALREADY_REGISTERED 1409u
#define ERROR_HOTKEY_NOT_REGISTERED 1419u

// FALSE when the key is held already (by this process or, with a display, by another client).
BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey);
BOOL UnregisterHotKey(HWND hwnd, int id);
