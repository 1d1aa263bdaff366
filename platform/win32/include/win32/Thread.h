#pragma once
// Threads. They are never killed: TerminateThread asks the thread to stop and waits for it with
// a bound, SuspendThread pauses it at its next pause point (Sleep, a wait, or
// win32::ThreadPausePoint). Long-running thread code checks win32::ThreadStopRequested().
#include "win32/Handle.h"

#define CREATE_SUSPENDED 0x00000004u

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags, LPDWORD threadId);
// Previous suspend count, or (DWORD)-1 on failure.
DWORD ResumeThread(HANDLE thread);
DWORD SuspendThread(HANDLE thread);
// Asks the thread to stop and waits up to win32::kThreadStopWaitMs for it. TRUE when it ended;
// its exit code is then `exitCode` unless it had already ended.
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD GetCurrentThreadId();
DWORD GetThreadId(HANDLE thread);
HANDLE GetCurrentThread();

namespace win32 {

inline constexpr DWORD kThreadStopWaitMs = 5000;

// Asks a thread made by CreateThread to stop: its Sleep and waits end early from now on.
bool RequestThreadStop(HANDLE thread);
// True on a thread made by CreateThread that was asked to stop.
bool ThreadStopRequested();
// Blocks while SuspendThread holds the current thread.
void ThreadPausePoint();

}  // namespace win32
