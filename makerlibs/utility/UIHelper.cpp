/*
 * Measures text in pixels, optionally with a given font, and wraps the system's mouse-leave
 * tracking.
 */
#include "utility/UIHelper.h"

#include <cwchar>

namespace UIHelper {

SIZE GetTextExtent(HDC hdc, const wchar_t* text, HFONT font) {
  SIZE size{0, 0};
  if (hdc == nullptr || text == nullptr) return size;
  HGDIOBJ old = font != nullptr ? SelectObject(hdc, font) : nullptr;
  GetTextExtentPoint32W(hdc, text, static_cast<int>(std::wcslen(text)), &size);
  // The old object is put back only when a font was selected, so the context ends as it was given.
  if (old != nullptr) SelectObject(hdc, old);
  return size;
}

}  // namespace UIHelper

BOOL TrackMouseEvent(HWND hwnd, bool cancel) {
  TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE | (cancel ? TME_CANCEL : 0u), hwnd, 0};
  return ::TrackMouseEvent(&track);
}
