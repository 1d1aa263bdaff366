#pragma once
// The program's one message box, a modal window of its own. Flags: the low four bits choose
// the buttons (0 one button with the given text, 1 "确定" and "取消", 2 to 6 none), the bits
// 0xF0 the picture. Returns 1 for "确定", 2 for "取消" or the close button, 0 when the window
// was closed otherwise; callers treat anything but 1 as refusal. UI thread only.
#include <functional>
#include <string>

#include "win32/Types.h"

int ShowMessageBox(HWND owner, const std::wstring& message, const std::wstring& title, int flags,
                   const std::wstring& buttonText);

// Headless tests answer message boxes by script: while a responder is set, ShowMessageBox
// hands it each box and returns its answer without showing a window. Set an empty one to stop.
using MessageBoxResponder =
    std::function<int(HWND owner, const std::wstring& message, const std::wstring& title, int flags,
                      const std::wstring& buttonText)>;
void SetMessageBoxResponder(MessageBoxResponder responder);
