#pragma once
// The program's one message box, a modal window of its own. Flags: the low four bits choose
// the buttons (0 one button with the given text, 1 "确定" and "取消", 2 to 6 none), the bits
// 0xF0 the picture. Returns 1 for "确定", 2 for "取消" or the close button, 0 when the window
// was closed otherwise; callers treat anything but 1 as refusal. UI thread only. Tests answer
// it with SetMessageBoxResponder.
#include <string>

#include "PopupWindow.h"
#include "win32/Types.h"

int ShowMessageBox(HWND owner, const std::wstring& message, const std::wstring& title, int flags,
                   const std::wstring& buttonText);
