/*
 * Reads a leading decimal integer from wide text: skips whitespace, takes one sign, stops at the
 * first non-digit, and clamps to the int range.
 */
#include "win32/CrtNumbers.h"

#include <climits>
#include <cwctype>

int _wtoi(const wchar_t* text) {
  if (text == nullptr) return 0;
  const wchar_t* p = text;
  while (std::iswspace(static_cast<wint_t>(*p))) ++p;
  bool negative = false;
  if (*p == L'-' || *p == L'+') negative = *p++ == L'-';
  long long value = 0;
  for (; *p >= L'0' && *p <= L'9'; ++p) {
    value = value * 10 + (*p - L'0');
    if (value > INT_MAX + 1LL) value = INT_MAX + 1LL;  // saturate: no overflow on long text
  }
  // Because the cap is INT_MAX + 1, "-2147483648" gives exactly INT_MIN, while "99999999999" gives
  // INT_MAX.
  if (negative) return value > INT_MAX ? INT_MIN : static_cast<int>(-value);
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}
