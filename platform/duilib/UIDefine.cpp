/*
 * Adds case-insensitive comparison, clamped substring and search, case conversion and printf-style
 * formatting to CDuiString. It also holds the parsers that turn attribute text into a colour, a
 * RECT or a SIZE.
 */
#include "duilib/UIDefine.h"

#include <cstdarg>
#include <cwchar>
#include <cwctype>

#include "win32/Format.h"

namespace DuiLib {

// A null argument compares as the empty string; characters are lowered before comparing, so "ABC"
// equals "abc".
int CDuiString::CompareNoCase(const wchar_t* s) const {
  const wchar_t* a = c_str();
  const wchar_t* b = s != nullptr ? s : L"";
  for (;; ++a, ++b) {
    const wint_t ca = std::towlower(static_cast<wint_t>(*a));
    const wint_t cb = std::towlower(static_cast<wint_t>(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

// A negative start is treated as 0, a start at or past the end gives an empty string, and a
// negative n takes the rest.
CDuiString CDuiString::Mid(int pos, int n) const {
  if (pos < 0) pos = 0;
  if (pos >= GetLength()) return CDuiString();
  return CDuiString(substr(pos, n < 0 ? npos : static_cast<size_t>(n)));
}

int CDuiString::Find(wchar_t c, int start) const {
  // A start equal to the length is allowed and simply finds nothing, giving -1.
  if (start < 0 || start > GetLength()) return -1;
  const size_t p = find(c, start);
  return p == npos ? -1 : static_cast<int>(p);
}

int CDuiString::Find(const wchar_t* s, int start) const {
  if (s == nullptr || start < 0 || start > GetLength()) return -1;
  const size_t p = find(s, start);
  return p == npos ? -1 : static_cast<int>(p);
}

void CDuiString::MakeUpper() {
  for (auto& c : *this) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

void CDuiString::MakeLower() {
  for (auto& c : *this) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

// Returns the length of the formatted result.
int CDuiString::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  assign(win32::FormatWideV(format, args));
  va_end(args);
  return GetLength();
}

DWORD ParseColor(const wchar_t* text) {
  if (text == nullptr) return 0;
  while (*text == L' ' || *text == L'#') ++text;
  if (text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) text += 2;
  wchar_t* end = nullptr;
  const unsigned long v = std::wcstoul(text, &end, 16);
  DWORD color = static_cast<DWORD>(v);
  // Six or fewer hex digits get full alpha added, so "#FF0000" gives 0xFFFF0000, while eight
  // digits such as "80FF0000" keep alpha 0x80.
  if (end - text <= 6 && end != text) color |= 0xFF000000u;
  return color;
}

namespace {
// Skips spaces and commas before each number; a null result tells the next call to stop, so
// missing fields keep their zero.
const wchar_t* NextNumber(const wchar_t* p, LONG& out) {
  if (p == nullptr) return nullptr;
  while (*p == L' ' || *p == L',') ++p;
  if (*p == 0) return nullptr;
  wchar_t* end = nullptr;
  out = static_cast<LONG>(std::wcstol(p, &end, 10));
  return end == p ? nullptr : end;
}
}  // namespace

// For example, "10,20" fills left and top and leaves right and bottom at 0.
RECT ParseRect(const wchar_t* text) {
  RECT rc{0, 0, 0, 0};
  const wchar_t* p = text;
  p = NextNumber(p, rc.left);
  p = NextNumber(p, rc.top);
  p = NextNumber(p, rc.right);
  NextNumber(p, rc.bottom);
  return rc;
}

SIZE ParseSize(const wchar_t* text) {
  SIZE sz{0, 0};
  const wchar_t* p = NextNumber(text, sz.cx);
  NextNumber(p, sz.cy);
  return sz;
}

}  // namespace DuiLib
