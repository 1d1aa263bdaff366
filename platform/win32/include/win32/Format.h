#pragma once
// printf-style formatting with the target platform's rules, for CString::Format and the
// program's own swprintf-like calls: in a wide format "%s" is a wide string and "%S" or "%hs" a
// narrow one (read in `narrowCodePage`, the ANSI code page by default); "%l" is 32-bit; "%I64" and
// "%ll" are 64-bit. A null string prints "(null)".
#include <cstdarg>
#include <string>

#include "win32/Strings.h"

namespace win32 {

std::wstring FormatWideV(const wchar_t* format, va_list args, UINT narrowCodePage = CP_ACP);
std::string FormatNarrowV(const char* format, va_list args, UINT narrowCodePage = CP_ACP);
std::wstring FormatWide(const wchar_t* format, ...);
std::string FormatNarrow(const char* format, ...);

}  // namespace win32
