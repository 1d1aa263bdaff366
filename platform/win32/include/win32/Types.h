/*
 * Fixes each Windows base type to an exact-width integer and declares every handle kind as a
 * pointer to its own incomplete struct, so handles of different kinds do not convert into one
 * another. It also defines the HRESULT codes with their sign-based success tests, helpers that
 * pack and unpack words, bytes and colours, and plain structs laid out as the Windows ones are.
 */
#pragma once
// Windows base types at their Windows widths (LONG and DWORD stay 32-bit on LP64), handles,
// and the small structures every layer passes around.
#include <cstddef>
#include <cstdint>

using BOOL = int;
using BOOLEAN = unsigned char;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using CHAR = char;
using UCHAR = unsigned char;
using WCHAR = wchar_t;
using TCHAR = wchar_t;
using FLOAT = float;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using DWORD64 = std::uint64_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HRESULT = std::int32_t;
using ATOM = WORD;
using COLORREF = DWORD;

using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPTSTR = wchar_t*;
using LPCTSTR = const wchar_t*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;
using LPBOOL = BOOL*;

using HANDLE = void*;
// Each use declares an empty struct name__ and makes the handle a pointer to it, so passing an HDC
// where an HWND is expected does not compile, unlike with HANDLE, which is void*.
#define CVTB_DECLARE_HANDLE(name) \
  struct name##__;                \
  using name = name##__*
CVTB_DECLARE_HANDLE(HWND);
CVTB_DECLARE_HANDLE(HINSTANCE);
CVTB_DECLARE_HANDLE(HDC);
CVTB_DECLARE_HANDLE(HGDIOBJ_);
CVTB_DECLARE_HANDLE(HBITMAP);
CVTB_DECLARE_HANDLE(HBRUSH);
CVTB_DECLARE_HANDLE(HPEN);
CVTB_DECLARE_HANDLE(HFONT);
CVTB_DECLARE_HANDLE(HRGN);
CVTB_DECLARE_HANDLE(HICON);
CVTB_DECLARE_HANDLE(HMENU);
CVTB_DECLARE_HANDLE(HKEY);
CVTB_DECLARE_HANDLE(HGLRC);
// HGDIOBJ and HGLOBAL below stay void*, so any of these handles converts to them implicitly, but
// never back without a cast.
CVTB_DECLARE_HANDLE(HMONITOR);
#undef CVTB_DECLARE_HANDLE
using HMODULE = HINSTANCE;
using HCURSOR = HICON;
using HGDIOBJ = void*;
using HGLOBAL = void*;

#ifndef TRUE
// The guards keep a TRUE or FALSE that another header defined first.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define MAX_PATH 260
// This is all bits set, not null, so a failure check must compare against the value the call in
// question returns.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
#define INFINITE 0xFFFFFFFFu

#define S_OK static_cast<HRESULT>(0)
#define S_FALSE static_cast<HRESULT>(1)
#define E_NOTIMPL static_cast<HRESULT>(0x80004001u)
#define E_NOINTERFACE static_cast<HRESULT>(0x80004002u)
#define E_POINTER static_cast<HRESULT>(0x80004003u)
#define E_ABORT static_cast<HRESULT>(0x80004004u)
#define E_FAIL static_cast<HRESULT>(0x80004005u)
#define E_UNEXPECTED static_cast<HRESULT>(0x8000FFFFu)
#define E_OUTOFMEMORY static_cast<HRESULT>(0x8007000Eu)
#define E_INVALIDARG static_cast<HRESULT>(0x80070057u)
// These test only the sign: S_FALSE (1) counts as success, and E_FAIL (0x80004005) becomes
// negative as an HRESULT and counts as failure.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// Takes DWORD_PTR so WPARAM and LPARAM pass unchanged; HIWORD(0x00050003) is 5 and LOWORD is 3,
// and bits above 32 are dropped.
inline constexpr WORD LOWORD(DWORD_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
inline constexpr WORD HIWORD(DWORD_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline constexpr BYTE LOBYTE(DWORD_PTR v) { return static_cast<BYTE>(v & 0xFF); }
inline constexpr BYTE HIBYTE(DWORD_PTR v) { return static_cast<BYTE>((v >> 8) & 0xFF); }
// MAKELONG(3, 5) is 0x00050003; a hi of 0x8000 or more wraps to a negative LONG.
inline constexpr LONG MAKELONG(WORD lo, WORD hi) {
  return static_cast<LONG>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
inline constexpr WORD MAKEWORD(BYTE lo, BYTE hi) {
  return static_cast<WORD>(lo | (static_cast<WORD>(hi) << 8));
}
// Red goes in the low byte: RGB(0x12, 0x34, 0x56) is 0x00563412, and the Get*Value functions below
// take it apart again.
inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r | (g << 8) | (static_cast<DWORD>(b) << 16));
}
inline constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
inline constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
inline constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;
using LPSIZE = SIZE*;

// On a little-endian machine, u.LowPart and u.HighPart are the low and high halves of QuadPart.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};

// Two 32-bit halves keep the struct's alignment at 4; the 64-bit count is (dwHighDateTime << 32) |
// dwLowDateTime.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
// IID and CLSID are aliases of GUID, so this field-by-field comparison serves them as well.
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;
