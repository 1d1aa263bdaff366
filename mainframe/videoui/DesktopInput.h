#pragma once
// What the source pages and the region windows ask of the desktop: the open-file dialog, key
// states, the sizing cursors and layered-window looks. One place, so each follows the layer.
#include <string>
#include <vector>

#include "ScreenRegionGeometry.h"
#include "win32/Types.h"

// The pages' open-file dialog (multiple existing files); empty when cancelled.
std::vector<std::wstring> ChooseSourceFiles(HWND owner, const std::wstring& initialFolder,
                                            const wchar_t* filter);
bool IsControlKeyHeld();
bool IsEscapeKeyDown();
// kNone leaves the cursor as it is.
void SetRegionCursor(region::Cursor cursor);
// Through SetLayeredWindowAttributes found at run time; nothing when it is not there.
void SetWindowOpacity(HWND window, BYTE alpha);
void SetWindowColorKey(HWND window, COLORREF key);
