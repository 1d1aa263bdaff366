#pragma once
// File mappings: blocks of memory shared by the processes of one user under a name. A named
// block exists while some process has it open; opening fails otherwise. Named mutexes and
// events are in win32/Sync.h.
#include "win32/Handle.h"

#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu
#define ERROR_MAPPED_ALIGNMENT 1132u
#define ERROR_INVALID_ADDRESS 487u

// Only memory blocks (file == INVALID_HANDLE_VALUE). With a name that is already open,
// GetLastError() is ERROR_ALREADY_EXISTS and the existing block (and size) is used.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR name);
// Without FILE_MAP_WRITE the block is opened read-only.
HANDLE OpenFileMappingW(DWORD access, BOOL inherit, LPCWSTR name);
// bytes 0 maps to the end of the block; the offset is a multiple of 65536.
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID address);
