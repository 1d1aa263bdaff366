/*
 * Each accessor builds the file's path again from the per-user data folder and passes the call to
 * the Windows private-profile functions, so nothing is cached between calls.
 */
#include "EffectInfoIni.h"

#include <cwchar>
#include <string>

#include "ShellFunctions.h"
#include "win32/Ini.h"

namespace {

std::wstring EffectInfoIniPath() { return GetAppDataFolder() + L"/Effect_Info.ini"; }

}  // namespace

void GetEffectInfoIniPath(LPWSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  const std::wstring path = EffectInfoIniPath();
  // Leaves room for the terminator: with size 5 and a longer path, four characters are copied and
  // buffer[4] ends the string.
  const size_t n = std::min(path.size(), static_cast<size_t>(size - 1));
  std::wmemcpy(buffer, path.data(), n);
  buffer[n] = 0;
}

DWORD ReadEffectInfoString(LPCWSTR section, LPCWSTR key, LPWSTR buffer, DWORD size) {
  // A missing key or a missing file gives the empty default.
  return GetPrivateProfileStringW(section, key, L"", buffer, size, EffectInfoIniPath().c_str());
}

BOOL WriteEffectInfoString(LPCWSTR section, LPCWSTR key, LPCWSTR text) {
  return WritePrivateProfileStringW(section, key, text, EffectInfoIniPath().c_str());
}

int ReadEffectInfoInt(LPCWSTR section, LPCWSTR key, int defaultValue) {
  return static_cast<int>(
      GetPrivateProfileIntW(section, key, defaultValue, EffectInfoIniPath().c_str()));
}

BOOL WriteEffectInfoInt(LPCWSTR section, LPCWSTR key, int value) {
  return WriteEffectInfoString(section, key, std::to_wstring(value).c_str());
}
