#pragma once
// Private-profile (INI) files with Windows semantics: section and key names ignore case, values
// are trimmed and lose one pair of enclosing quotes, an absent key gives the default while an
// empty value stays empty, results are cut to the buffer size minus one. Every call sees the
// file as it is on disk. The parses of the files read last are kept: one is reused while the file
// keeps the identity it was read with (device, inode, size, change and modification times) and
// changed last three seconds or more before it was read; a file changed more recently is read
// again and its bytes compared, as a change soon after another (within one step of the file
// system's clock, or written through a shared mapping) may leave those times as they were.
// Files are written as UTF-8 with CR LF; UTF-16LE files with a BOM and legacy code-page-936 files
// are read too. A writer replaces the file atomically under a lock, so processes sharing a file
// never lose each other's keys.
//
// Only a regular file (or a link to one) of at most 1 MiB is a settings file. Anything else at
// the path (a FIFO, a device, a folder, or a larger file) reads as absent and is never waited on
// nor opened. A write that changes something moves it aside first, to "<file>.bad" (or the
// first free ".bad2", ".bad3" ...) beside it, so whatever the user may want back stays, and then
// writes a new file.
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
