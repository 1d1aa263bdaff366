#include "LastExitTime.h"

#include <cwctype>

#include "ShellFunctions.h"
#include "win32/Format.h"
#include "win32/Ini.h"

std::wstring OptionIniPath() { return GetAppDataFolder() + L"/option.ini"; }

std::wstring ReadLastExitTimeText() {
  wchar_t buf[259] = {};
  GetPrivateProfileStringW(L"info", L"LastExitTime", L"", buf, 259, OptionIniPath().c_str());
  return buf;
}

std::int64_t ParseLastExitTime(const std::wstring& text) {
  // Like the C run-time's 64-bit conversion: leading blanks, a sign, then digits up to the first
  // other character; no digits at all read as 0.
  size_t i = 0;
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  std::int64_t v = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    if (v > (INT64_MAX - 9) / 10) return negative ? INT64_MIN : INT64_MAX;
    v = v * 10 + (text[i] - L'0');
  }
  return negative ? -v : v;
}

bool ExitedLongAgo(const std::wstring& stored, std::int64_t now) {
  constexpr std::int64_t kHungAfterExitSeconds = 10;
  // A stored time in the future never qualifies; no subtraction may overflow.
  const std::int64_t then = ParseLastExitTime(stored);
  return !stored.empty() &&
         then<now&& static_cast<std::uint64_t>(now) -
              static_cast<std::uint64_t>(then)> static_cast<std::uint64_t>(kHungAfterExitSeconds);
}

void WriteLastExitTime(std::int64_t secondsSince1970) {
  WritePrivateProfileStringW(
      L"info", L"LastExitTime",
      win32::FormatWide(L"%I64d", static_cast<long long>(secondsSince1970)).c_str(),
      OptionIniPath().c_str());
}

bool ClearLastExitTime() { return RestoreLastExitTimeText(std::wstring()); }

bool RestoreLastExitTimeText(const std::wstring& text) {
  return WritePrivateProfileStringW(L"info", L"LastExitTime", text.empty() ? nullptr : text.c_str(),
                                    OptionIniPath().c_str()) != FALSE;
}
