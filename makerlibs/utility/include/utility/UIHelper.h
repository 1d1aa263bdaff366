#pragma once
// Measuring text for window layouts, and leave tracking for windows that show extras on hover.
#include "win32/Gdi.h"
#include "win32/Window.h"

namespace UIHelper {

// The size in pixels of the text drawn on the device context with the font (the context's
// current font when null).
SIZE GetTextExtent(HDC hdc, const wchar_t* text, HFONT font = nullptr);

}  // namespace UIHelper

// Asks for one WM_MOUSELEAVE when the pointer leaves the window (at once when it is already
// out); cancel withdraws the request. Nonzero when the request was taken.
BOOL TrackMouseEvent(HWND hwnd, bool cancel);
