#pragma once
// Measuring text for window layouts.
#include "win32/Gdi.h"

namespace UIHelper {

// The size in pixels of the text drawn on the device context with the font (the context's
// current font when null).
SIZE GetTextExtent(HDC hdc, const wchar_t* text, HFONT font = nullptr);

}  // namespace UIHelper
