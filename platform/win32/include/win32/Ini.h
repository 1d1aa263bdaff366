#pragma once
// Private-profile (INI) files with Windows semantics: section and key names ignore case, values
// are trimmed and lose one pair of enclosing quotes, an absent key gives the default while an
// empty value stays empty, results are cut to the buffer size minus one. Every call reads the
// file anew (no caching). Files are written as UTF-8 with CR LF; UTF-16LE files with a BOM and
// legacy code-page-936 files are read too. A writer replaces the file atomically under a lock,
// so processes sharing a file never lose each other's keys.
#include "win32/Types.h"

// section null: all section names; key null: all key names of the section; each name ends
// with a zero and the list with one more. Returns the characters copied, without the final
// zero; size - 1 (size - 2 for lists) when the result was cut.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR out,
                               DWORD size, LPCWSTR file);
// Decimal, or hexadecimal after "0x"; an absent or empty value gives the default, text that is
// not a number 0.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR file);
// value null deletes the key, key null the whole section. Line breaks in names and values are
// dropped, so written text can never add keys or sections.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);
