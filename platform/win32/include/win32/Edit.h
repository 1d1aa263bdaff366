#pragma once
// The system's one-line edit window class "Edit". It keeps its text as the window text, draws
// itself into its surface (so it works with and without a display) and takes keys and input
// method text from the messages its thread's focus receives. Text changes are told to the
// parent as WM_COMMAND with EN_UPDATE, then EN_CHANGE; painting asks the parent for colours
// with WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC while disabled). A parent that answers without a
// brush leaves its own picture under the text.
#include "win32/Window.h"

// Styles.
#define ES_LEFT 0x0000u
#define ES_AUTOHSCROLL 0x0080u
#define ES_READONLY 0x0800u
#define ES_NUMBER 0x2000u

// Messages.
#define EM_GETSEL 0x00B0u
#define EM_SETSEL 0x00B1u
#define EM_GETMODIFY 0x00B8u
#define EM_SETMODIFY 0x00B9u
#define EM_REPLACESEL 0x00C2u
#define EM_LIMITTEXT 0x00C5u
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_SETMARGINS 0x00D3u
#define EM_GETMARGINS 0x00D4u
#define EM_GETLIMITTEXT 0x00D5u

// EM_SETMARGINS flags.
#define EC_LEFTMARGIN 0x0001u
#define EC_RIGHTMARGIN 0x0002u

// Notifications in the high word of WM_COMMAND's wParam.
#define EN_CHANGE 0x0300u
#define EN_UPDATE 0x0400u

// Child controls reflect their parents' notices back to themselves at this offset.
#define OCM__BASE (WM_USER + 0x1C00u)
#define OCM_COMMAND (OCM__BASE + WM_COMMAND)
#define OCM_CTLCOLOREDIT (OCM__BASE + WM_CTLCOLOREDIT)
#define OCM_CTLCOLORSTATIC (OCM__BASE + WM_CTLCOLORSTATIC)

int GetWindowTextLengthW(HWND hwnd);
