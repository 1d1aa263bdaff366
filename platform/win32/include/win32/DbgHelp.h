#pragma once
// Exception records and the dump writer of dbghelp. The dump writer stands in the system
// module "dbghelp.dll" (LoadLibraryW + GetProcAddress "MiniDumpWriteDump"). It reads another
// process of the same user through ptrace and /proc, so the failing process itself only has
// to wait: the dump is the minidump format (x86-64 contexts) with the stack memory and
// registers of every thread, the loaded modules, the exception and the process's memory map.
#include <ucontext.h>

#include "win32/Types.h"

inline constexpr DWORD EXCEPTION_MAXIMUM_PARAMETERS = 15;

struct EXCEPTION_RECORD {
  DWORD ExceptionCode;   // the signal number for a signal, else 0
  DWORD ExceptionFlags;  // the signal's si_code
  EXCEPTION_RECORD* ExceptionRecord;
  PVOID ExceptionAddress;
  DWORD NumberParameters;
  ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};

// A thread's processor state as the kernel hands it to a signal handler (or getcontext fills
// it); its floating-point area is read through the pointer inside.
using CONTEXT = ucontext_t;

struct EXCEPTION_POINTERS {
  EXCEPTION_RECORD* ExceptionRecord;
  CONTEXT* ContextRecord;
};

struct MINIDUMP_EXCEPTION_INFORMATION {
  DWORD ThreadId;
  EXCEPTION_POINTERS* ExceptionPointers;
  BOOL ClientPointers;  // true: the pointers are addresses inside the dumped process
};
using PMINIDUMP_EXCEPTION_INFORMATION = MINIDUMP_EXCEPTION_INFORMATION*;

enum MINIDUMP_TYPE { MiniDumpNormal = 0 };

// Writes the dump of process `processId` into `file` (the process handle is not needed here
// and may be null). A thread that cannot be stopped within a short bound is listed without
// registers. False when the process cannot be read at all or the file cannot be written.
BOOL MiniDumpWriteDump(HANDLE process, DWORD processId, HANDLE file, MINIDUMP_TYPE type,
                       PMINIDUMP_EXCEPTION_INFORMATION exception, const void* userStreams,
                       const void* callback);
using MINIDUMPWRITEDUMP = decltype(&MiniDumpWriteDump);
