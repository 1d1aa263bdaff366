/*
 * Hands a newly made dialog object and the caller's arguments to RunMessageBox and returns its
 * answer.
 */
#include "MessageBox.h"

#include "VLMessageBoxDialog.h"

int ShowMessageBox(HWND owner, const std::wstring& message, const std::wstring& title, int flags,
                   const std::wstring& buttonText) {
  return RunMessageBox(new VLMessageBoxDialog, owner, message, title, flags, buttonText);
}
