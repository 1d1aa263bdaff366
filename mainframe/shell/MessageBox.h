#pragma once
// The program's one message box. Flags: the low four bits choose the buttons (0 one button
// with the given text, 1 "确定" and "取消"), the bits 0xF0 the picture. Returns 1 when the
// user confirmed; callers treat anything else as refusal.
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
