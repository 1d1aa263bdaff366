#pragma once
// Processes: starting programs with an argument vector (never through a shell or a search
// path), process handles over pidfds, Toolhelp snapshots over /proc, and the shell's "open".
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "win32/Handle.h"

#define PROCESS_TERMINATE 0x0001u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#define PROCESS_ALL_ACCESS 0x001FFFFFu
#define CREATE_NO_WINDOW 0x08000000u
#define STARTF_USESHOWWINDOW 0x00000001u

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// The program is `application` when given, else the first element of `commandLine`; it must
// be an absolute path (a trailing ".exe" is dropped when only the name without it exists).
// The command line is split into arguments by the Windows rules.
BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES process,
                    LPSECURITY_ATTRIBUTES thread, BOOL inheritHandles, DWORD flags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startup,
                    LPPROCESS_INFORMATION info);
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD processId);
// On the own process it ends the process at once.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// The full path of the process's executable (readable for processes of the same user).
BOOL QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR name, LPDWORD size);
HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
DWORD GetProcessId(HANDLE process);
// Processor masks of the own process only (one bit a processor, the first 64). Setting the
// mask applies to every thread the process has at that moment and to the threads it makes
// later; a mask outside the system's processors fails with ERROR_INVALID_PARAMETER.
BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask);
BOOL SetProcessAffinityMask(HANDLE process, DWORD_PTR mask);

#define TH32CS_SNAPPROCESS 0x00000002u
#define ERROR_BAD_LENGTH 24u
#define ERROR_DIRECTORY 267u

struct PROCESSENTRY32W {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  WCHAR szExeFile[MAX_PATH];  // the executable's file name (no folder, no ".exe")
};
using LPPROCESSENTRY32W = PROCESSENTRY32W*;

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry);
BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry);

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31

// "open" (or no verb) of:
//  - an http or https URL, or an existing folder: handed to xdg-open as one argument;
//  - "Explorer.exe" with "/select,<path>": the folder holding the path;
//  - "cmd.exe" with "/c start [switches] [\"title\"] <URL or folder>": the same as above;
//  - a program: a bare name inside `directory`, which must be the program folder or lie in
//    the user's settings area; started with the parameters split by the Windows rules.
// A result above 32 means started; SE_ERR_* otherwise. Nothing goes through a shell.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR directory, INT show);

namespace win32 {

// Splits a command line into arguments by the Windows rules: blanks separate, double quotes
// group, backslashes escape only before a quote. With `program`, the first argument is a
// program name, which ends at its closing quote or first blank and keeps its backslashes.
std::vector<std::wstring> SplitCommandLine(std::wstring_view line, bool program);

// An absolute http or https URL with a host and nothing a command line or a browser could
// misread (blanks, control characters, quotes, angle brackets, backslashes). The one test of
// whether outside text may be opened as a web address.
bool IsWebUrl(const std::wstring& text);

// What ShellExecuteW hands a URL or folder to: by default xdg-open, started with the target as
// its one argument. Returns true when started. An empty function restores the default.
using ShellOpener = std::function<bool(const std::string& target)>;
void SetShellOpener(ShellOpener opener);

}  // namespace win32
