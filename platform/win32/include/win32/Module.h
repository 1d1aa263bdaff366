#pragma once
// Modules. A library the program names "X.dll" is libX.so; names are matched without regard to
// case. Libraries load only from absolute paths (a bare name means the program folder), never
// through a search path. The system's own DLLs ("user32.dll", ...) are pseudo-modules whose
// exports the layer registers.
#include <string>

#include "win32/Types.h"

// void (*)() so that callers may cast it to the function type they expect without a warning.
using FARPROC = void (*)();

// Null module: the running program (/proc/self/exe). Returns the characters copied; when the
// buffer is too small the path is cut to size - 1, the result is `size` and the last error
// ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR path, DWORD size);
// The path in code page 936.
DWORD GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size);
// Null name: the program itself. Otherwise a module already loaded, else null.
HMODULE GetModuleHandleW(LPCWSTR name);
// Fails with ERROR_MOD_NOT_FOUND.
HMODULE LoadLibraryW(LPCWSTR name);
// Null (ERROR_PROC_NOT_FOUND) when the module has no such export.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

namespace win32 {

// The program folder: the folder of the running executable, without a trailing separator.
std::wstring ProgramFolder();
// The module (shared library or program) that holds an address of its code or data.
HMODULE ModuleFromAddress(const void* address);
// Makes `function` the export `exportName` of the system pseudo-module `module` (e.g. "user32").
void RegisterSystemExport(const std::wstring& module, const std::string& exportName,
                          FARPROC function);
// The file a module name or path stands for: "X.dll" -> libX.so in the same (or the program)
// folder, matched without case. Empty when there is none or the name is relative with a folder.
std::string ResolveModulePath(const std::wstring& name);

}  // namespace win32
