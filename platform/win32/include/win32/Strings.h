#pragma once
// Code-page conversions. wchar_t holds the program's text (UTF-32 here); byte formats get
// exactly the bytes the format names. The ANSI code page is 936 (GBK), as on the Chinese
// Windows the program targets.
#include <string>
#include <string_view>

#include "win32/Types.h"

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_THREAD_ACP 3u
#define CP_GBK 936u
// A superset of 936 with the same bytes for what 936 holds and four bytes for the rest.
#define CP_GB18030 54936u
#define CP_UTF8 65001u

#define MB_ERR_INVALID_CHARS 0x08u
#define WC_NO_BEST_FIT_CHARS 0x400u

// Windows semantics: a length of -1 converts up to and including the terminating zero; an
// output size of 0 asks for the size needed; the result counts output units, 0 on failure
// (GetLastError then says why). Characters the code page cannot hold become '?'; malformed
// input becomes U+FFFD (UTF-8) or '?' (936).
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLen, LPSTR out,
                        int outSize, LPCSTR defaultChar, LPBOOL usedDefaultChar);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int byteLen, LPWSTR out,
                        int outSize);

struct CPINFOEXW {
  UINT MaxCharSize;
  BYTE DefaultChar[2];
  BYTE LeadByte[12];
  WCHAR UnicodeDefaultChar;
  UINT CodePage;
  WCHAR CodePageName[260];
};
// The ANSI code page: 936.
UINT GetACP();
BOOL GetCPInfoExW(UINT codePage, DWORD flags, CPINFOEXW* info);

namespace win32 {

std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view bytes);
// codePage: CP_ACP, CP_THREAD_ACP, 936, CP_GB18030 or CP_UTF8.
std::string ToCodePage(UINT codePage, std::wstring_view text);
std::wstring FromCodePage(UINT codePage, std::string_view bytes);
// UTF-16 code units, for formats and names fixed as UTF-16 (surrogate pairs both ways).
std::u16string ToUtf16(std::wstring_view text);
std::wstring FromUtf16(std::u16string_view units);

// True when byte b starts a two-byte character in code page 936.
inline bool IsGbkLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

}  // namespace win32
