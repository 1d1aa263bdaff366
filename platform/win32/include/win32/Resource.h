#pragma once
// Resources carried inside a program or library. A module embeds a file with
// cvtb_embed_resource() in CMake; the generated code registers the bytes under the module, the
// type and the numeric id when the module loads, and these functions find them again.
#include "win32/Types.h"

struct HRSRC__;
using HRSRC = HRSRC__*;

#define MAKEINTRESOURCEW(i) \
  (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814u

// Null module: the running program. Only numeric names; the type is a text compared without
// regard to case. Null with ERROR_RESOURCE_NAME_NOT_FOUND when there is none.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
DWORD SizeofResource(HMODULE module, HRSRC resource);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The bytes stay valid while the module is loaded.
LPVOID LockResource(HGLOBAL loaded);

namespace win32 {

// Called by the generated code of cvtb_embed_resource().
void RegisterResource(const void* moduleAddress, WORD id, const wchar_t* type,
                      const unsigned char* bytes, size_t size);

}  // namespace win32
