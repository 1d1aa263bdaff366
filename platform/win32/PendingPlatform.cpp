// PENDING-PLATFORM: stand-ins until the platform layer's own versions land; removed then.
#include <map>
#include <mutex>
#include <string>

#include "win32/Gdi.h"
#include "win32/Window.h"

UINT RegisterWindowMessageW(LPCWSTR name) {
  static std::mutex m;
  static std::map<std::wstring, UINT> names;
  std::lock_guard lock(m);
  auto [it, added] = names.emplace(name, 0xC000u + static_cast<UINT>(names.size()));
  return it->second;
}

BOOL SetLayeredWindowAttributes(HWND, DWORD, BYTE, DWORD) { return TRUE; }
