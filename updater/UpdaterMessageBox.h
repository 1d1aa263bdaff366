#pragma once
// The updater's own message box: the shared box, plain (the updater has no colour skins).
// Flags and results as the main program's: 1 for the first button, 2 for "取消" or the close
// button, 0 when closed otherwise. UI thread only.
#include <string>

#include "PopupWindow.h"

class VLMessageBoxDialog : public CMessageBoxBase {};

int ShowMessageBox(HWND owner, const std::wstring& message, const std::wstring& title, int flags,
                   const std::wstring& buttonText);
