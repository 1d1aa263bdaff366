/*
 * Wraps Win32 and MFC calls for the video UI: a multi-select open-file dialog that returns full
 * paths, keyboard state checks, the mapping of region cursor kinds to system cursors, and
 * layered-window opacity or colour key. The layered calls look up SetLayeredWindowAttributes once
 * through a function-local static, and they do nothing when it cannot be found.
 */
#include "DesktopInput.h"

#include "mfc/FileDialog.h"
#include "win32/Gdi.h"
#include "win32/Input.h"
#include "win32/Module.h"

namespace {

using SetLayeredProc = BOOL (*)(HWND, COLORREF, BYTE, DWORD);

bool SetLayered(HWND window, COLORREF key, BYTE alpha, DWORD flags) {
  // The lambda runs once, on the first call, and its result, possibly null, is cached; the library
  // handle is kept for the life of the process.
  static const SetLayeredProc proc = [] {
    HMODULE user = LoadLibraryW(L"User32.DLL");
    return user != nullptr ? reinterpret_cast<SetLayeredProc>(
                                 GetProcAddress(user, "SetLayeredWindowAttributes"))
                           : nullptr;
  }();
  // Gives false both when the entry point is missing and when the call fails.
  return proc != nullptr && proc(window, key, alpha, flags) != FALSE;
}

}  // namespace

std::vector<std::wstring> ChooseSourceFiles(HWND owner, const std::wstring& initialFolder,
                                            const wchar_t* filter) {
  constexpr DWORD kNameChars = 10240;  // a zero-filled 20480-byte buffer in the original units
  // The buffer must outlive DoModal, because the dialog writes every chosen name into it.
  std::vector<wchar_t> names(kNameChars, L'\0');
  CFileDialog dialog(TRUE, nullptr, nullptr,
                     OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_EXPLORER,
                     filter);
  dialog.m_ofn.hwndOwner = owner;
  dialog.m_ofn.lpstrFile = names.data();
  dialog.m_ofn.nMaxFile = kNameChars;
  if (!initialFolder.empty()) dialog.m_ofn.lpstrInitialDir = initialFolder.c_str();
  std::vector<std::wstring> chosen;
  // Cancel gives the empty vector.
  if (dialog.DoModal() != IDOK) return chosen;
  // GetNextPathName advances at and sets it to null after the last name, giving full paths for
  // each selected file.
  for (POSITION at = dialog.GetStartPosition(); at != nullptr;)
    chosen.emplace_back(dialog.GetNextPathName(at).GetString());
  return chosen;
}

// A negative SHORT means the high bit is set, which means the key is down. GetKeyState reads the
// thread's state at message time, while GetAsyncKeyState below reads it at the moment of the call.
bool IsControlKeyHeld() { return GetKeyState(VK_CONTROL) < 0; }

bool IsEscapeKeyDown() { return GetAsyncKeyState(VK_ESCAPE) < 0; }

void SetRegionCursor(region::Cursor cursor) {
  LPCWSTR name = nullptr;
  switch (cursor) {
    case region::Cursor::kNone:
      return;
    case region::Cursor::kArrow:
      name = IDC_ARROW;
      break;
    case region::Cursor::kSizeWE:
      name = IDC_SIZEWE;
      break;
    case region::Cursor::kSizeNS:
      name = IDC_SIZENS;
      break;
    case region::Cursor::kSizeNWSE:
      name = IDC_SIZENWSE;
      break;
    case region::Cursor::kSizeNESW:
      name = IDC_SIZENESW;
      break;
    case region::Cursor::kSizeAll:
      name = IDC_SIZEALL;
      break;
  }
  SetCursor(LoadCursorW(nullptr, name));
}

// With only LWA_ALPHA the key argument is unused; alpha 0 is fully transparent and 255 opaque.
void SetWindowOpacity(HWND window, BYTE alpha) { SetLayered(window, 0, alpha, LWA_ALPHA); }

// With only LWA_COLORKEY the alpha argument is unused, so 0 is passed.
void SetWindowColorKey(HWND window, COLORREF key) { SetLayered(window, key, 0, LWA_COLORKEY); }
