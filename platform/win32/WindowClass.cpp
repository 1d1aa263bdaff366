// Window classes: registration and lookup by name, letter case ignored.
#include <cwctype>
#include <map>

#include "WindowInternal.h"
#include "win32/Error.h"

namespace win32::detail {
namespace {

struct ClassEntry {
  WNDCLASSEXW cls{};
  std::wstring name;
};

// Built once, on first call, holding only the Edit class. The key is the lowercased name, while
// the entry keeps the name as it was given. Every caller shown holds WindowsMutex around its use.
std::map<std::wstring, ClassEntry>& Classes() {
  // The system's own classes are there before any program registers one.
  static std::map<std::wstring, ClassEntry> classes = [] {
    std::map<std::wstring, ClassEntry> system;
    ClassEntry edit;
    edit.cls.cbSize = sizeof(WNDCLASSEXW);
    edit.cls.style = CS_DBLCLKS;
    edit.cls.lpfnWndProc = &EditWindowProc;
    edit.cls.lpszClassName = L"Edit";
    edit.name = L"Edit";
    system[LowerName(edit.name)] = edit;
    return system;
  }();
  return classes;
}

}  // namespace

// Lowers each wide character with towlower, so "EDIT", "Edit" and "edit" all give the key "edit".
std::wstring LowerName(const std::wstring& s) {
  std::wstring r(s);
  for (auto& c : r) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return r;
}

// The caller holds the lock and passes non-null outputs. On a miss, both outputs are left
// untouched.
bool FindClassLocked(LPCWSTR name, WNDCLASSEXW* cls, std::wstring* registeredName) {
  auto it = Classes().find(LowerName(name));
  if (it == Classes().end()) return false;
  *cls = it->second.cls;
  *registeredName = it->second.name;
  return true;
}

}  // namespace win32::detail

using namespace win32::detail;

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(WindowsMutex());
  const std::wstring name(wc->lpszClassName);
  auto key = LowerName(name);
  // A clash in any letter case fails: registering "edit" is refused because the built-in "Edit"
  // exists.
  if (Classes().count(key) != 0) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  ClassEntry e;
  e.cls = *wc;
  e.name = name;
  Classes()[key] = e;
  // Atoms count up from 0xC000, one per successful registration, under the lock. An unregistered
  // class does not give its atom back.
  static ATOM next = 0xC000;
  return next++;
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (wc == nullptr) return 0;
  // Field-for-field copy in WNDCLASSEXW order, with no small icon.
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                 wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                 wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  if (className == nullptr) return FALSE;
  std::lock_guard lock(WindowsMutex());
  // The instance is ignored. The built-in Edit class can be erased too.
  return Classes().erase(LowerName(className)) ? TRUE : FALSE;
}

// The lookup ignores letter case. ERROR_CANNOT_FIND_WND_CLASS is set only for an unknown name, not
// for null arguments.
BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* wc) {
  if (className == nullptr || wc == nullptr) return FALSE;
  std::lock_guard lock(WindowsMutex());
  auto it = Classes().find(LowerName(className));
  if (it == Classes().end()) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
  }
  *wc = it->second.cls;
  return TRUE;
}
