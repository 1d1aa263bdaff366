#include "DesktopInput.h"

#include "win32/Gdi.h"
#include "win32/Module.h"

namespace {

constexpr DWORD kColorKey = 0x1;
constexpr DWORD kAlpha = 0x2;

using SetLayeredProc = BOOL (*)(HWND, COLORREF, BYTE, DWORD);

bool SetLayered(HWND window, COLORREF key, BYTE alpha, DWORD flags) {
  static const SetLayeredProc proc = [] {
    HMODULE user = LoadLibraryW(L"User32.DLL");
    return user != nullptr ? reinterpret_cast<SetLayeredProc>(
                                 GetProcAddress(user, "SetLayeredWindowAttributes"))
                           : nullptr;
  }();
  return proc != nullptr && proc(window, key, alpha, flags) != FALSE;
}

}  // namespace

std::vector<std::wstring> ChooseSourceFiles(HWND owner, const std::wstring& initialFolder,
                                            const wchar_t* filter) {
  // Until the layer offers the open-file dialog, every choice is a cancel.
  return {};
}

bool IsControlKeyHeld() { return false; }

bool IsEscapeKeyDown() { return false; }

void SetRegionCursor(region::Cursor cursor) {}

void SetWindowOpacity(HWND window, BYTE alpha) { SetLayered(window, 0, alpha, kAlpha); }

void SetWindowColorKey(HWND window, COLORREF key) { SetLayered(window, key, 0, kColorKey); }
