// The pages' questions to the desktop: the open-file dialog and the Ctrl key.
#include "SourceListPage.h"

std::vector<std::wstring> ChooseSourceFiles(HWND owner, const std::wstring& initialFolder,
                                            const wchar_t* filter) {
  // Until the layer offers the open-file dialog, every choice is a cancel.
  return {};
}

bool IsControlKeyHeld() { return false; }
