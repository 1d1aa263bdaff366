/*
 * Provides the Win32 process calls on Linux. CreateProcessW and ShellExecuteW start programs with
 * posix_spawn, and OpenProcess opens existing processes by id. A process handle is a ProcessObject
 * around a pidfd, entered in the kernel-object handle table, so waits, exit codes and termination
 * all go through it. Its state changes only under WaitLock(). ShellExecuteW's open accepts web
 * URLs, absolute folders, the explorer and cmd "start" forms, and programs from the program or
 * per-user settings folders; URLs and folders go to a registered opener or to xdg-open. Toolhelp
 * snapshots read /proc once, when the snapshot is taken. Children whose exit nobody collects are
 * reaped on detached threads.
 */
#include "win32/Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "KernelObject.h"
#include "win32/Error.h"
#include "win32/Folders.h"
#include "win32/Module.h"
#include "win32/Strings.h"

#ifndef SYS_pidfd_open
// Used only when the system headers lack the constant.
#define SYS_pidfd_open 434
#endif
#ifndef SYS_pidfd_send_signal
#define SYS_pidfd_send_signal 424
#endif

// Passed to posix_spawn, so each child inherits this process's environment as it stands at spawn
// time.
extern char** environ;

namespace {

using win32::detail::WaitLock;

// A pseudo-handle for the calling process; TerminateProcess, GetExitCodeProcess and GetProcessId
// test for it before looking a handle up.
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// Returns -1 on failure, for example when the process is gone; a pidfd polls readable once its
// process has ended.
int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Ends a child nobody waits for, so it leaves no zombie.
void ReapLater(pid_t pid) {
  std::thread([pid] {
    int status;
    // Blocks until the child ends; an interrupted wait is retried.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// A waitable process handle whose exited_, terminated_ and exitCode_ change only with WaitLock()
// held, in Check and Terminate. For a child it opened itself (child_ true), Check reaps the
// process and takes its status. For a process opened by id it can only learn from the pidfd that
// the process ended, so exitCode_ stays 0 unless Terminate set it.
class ProcessObject : public win32::detail::Waitable {
 public:
  ProcessObject(pid_t pid, int pidfd, bool child) : pid_(pid), pidfd_(pidfd), child_(child) {}
  ~ProcessObject() override {
    // A child never seen to exit would stay a zombie after this handle goes, so it is reaped in
    // the background.
    if (child_ && !exited_) ReapLater(pid_);
    if (pidfd_ >= 0) close(pidfd_);
  }
  bool External() const override { return true; }
  // Acquiring and being signaled both reduce to whether the process has ended; acquiring changes
  // nothing.
  bool TryAcquireLocked(bool*) override { return Check(); }
  bool IsSignaledLocked() override { return Check(); }
  // Polls the pidfd in slices of at most 50 ms and checks Check under WaitLock and shouldAbort
  // between slices, so an abort is seen within about 50 ms. It always returns true, with
  // WAIT_OBJECT_0, WAIT_FAILED on abort or WAIT_TIMEOUT in *result.
  bool WaitAlone(DWORD ms, const std::function<bool()>& shouldAbort, DWORD* result) override {
    timespec t0;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    for (;;) {
      {
        // The lock is held only for the check, never across the poll, so other waiters and
        // Terminate are not blocked.
        std::lock_guard<std::mutex> guard(WaitLock());
        if (Check()) {
          *result = WAIT_OBJECT_0;
          return true;
        }
      }
      if (shouldAbort()) {
        *result = WAIT_FAILED;
        return true;
      }
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      // Milliseconds since t0. A negative nanosecond difference is absorbed by the seconds term:
      // from 1.9 s to 2.1 s gives 1000 + (-800) = 200.
      const long long elapsed =
          (now.tv_sec - t0.tv_sec) * 1000LL + (now.tv_nsec - t0.tv_nsec) / 1000000;
      if (ms != INFINITE && elapsed >= ms) {
        *result = WAIT_TIMEOUT;
        return true;
      }
      long long slice = 50;
      // The last slice is cut to what remains: with ms 120 and 100 elapsed, it polls for 20 ms.
      if (ms != INFINITE) slice = std::min<long long>(slice, ms - elapsed);
      pollfd p{pidfd_, POLLIN, 0};
      // The poll's result is not needed, because whether it woke for the exit or the timeout, the
      // loop checks again from the top.
      poll(&p, 1, static_cast<int>(slice));
    }
  }
  // With WaitLock() held: true once the process has ended (a child is reaped here).
  bool Check() {
    if (exited_) return true;
    if (child_) {
      // With WNOHANG, waitid returns 0 and leaves the zeroed si_pid at 0 while the child still
      // runs, so si_pid is compared as well.
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG) == 0 &&
          info.si_pid == pid_) {
        exited_ = true;
        // A code set by Terminate wins. Otherwise a normal exit gives its status and a death by
        // signal gives 128 plus the signal number, e.g. SIGSEGV (11) gives 139.
        if (!terminated_)
          exitCode_ = info.si_code == CLD_EXITED ? static_cast<DWORD>(info.si_status)
                                                 : 128u + static_cast<DWORD>(info.si_status);
      }
      return exited_;
    }
    pollfd p{pidfd_, POLLIN, 0};
    // A readable pidfd means the process ended; it is not this process's child, so it is not
    // reaped here.
    if (poll(&p, 1, 0) == 1) exited_ = true;
    return exited_;
  }
  // The check under WaitLock makes an ended process fail with access denied instead of being
  // signalled. The SIGKILL goes through the pidfd, so it reaches this process even if its pid
  // number has been reused.
  BOOL Terminate(UINT code) {
    std::lock_guard<std::mutex> guard(WaitLock());
    if (Check()) {
      SetLastError(ERROR_ACCESS_DENIED);  // as on Windows for a process that has ended
      return FALSE;
    }
    if (syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0) != 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // Set before the child is reaped, so Check keeps the caller's code instead of 128 + SIGKILL.
    terminated_ = true;
    exitCode_ = code;
    return TRUE;
  }
  DWORD ExitCode() {
    std::lock_guard<std::mutex> guard(WaitLock());
    // STILL_ACTIVE until Check sees the end.
    return Check() ? exitCode_ : STILL_ACTIVE;
  }
  pid_t pid() const { return pid_; }

 private:
  const pid_t pid_;
  const int pidfd_;
  const bool child_;
  bool exited_ = false;
  bool terminated_ = false;
  DWORD exitCode_ = 0;
};

// CreateProcessW's thread handle: there is nothing to do with it but close it.
class ThreadStub : public win32::detail::KernelObject {};

// A regular file this process may execute; a folder with execute permission does not count.
bool IsExecutable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Compares the tail one wide character at a time after towlower.
bool EndsWithNoCase(const std::wstring& s, const std::wstring& tail) {
  if (s.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i)
    if (std::towlower(s[s.size() - tail.size() + i]) != std::towlower(tail[i])) return false;
  return true;
}

// Equal length plus a case-insensitive suffix match amounts to a whole-string match.
bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && EndsWithNoCase(a, b);
}

// An executable as the program names it: "X.exe" is X when only that exists.
std::string ExecutablePath(const std::wstring& name) {
  std::string path = win32::ToUtf8(name);
  // For /opt/app/tool.exe that is not executable, /opt/app/tool is returned without a check, so
  // callers still test IsExecutable.
  if (!IsExecutable(path) && EndsWithNoCase(name, L".exe"))
    path = win32::ToUtf8(name.substr(0, name.size() - 4));
  return path;
}

// Spawns path with args as argv (args[0] supplied by the caller), an optional working folder and
// this process's environment, and sets *pid on success. On failure it sets the last error: ENOENT
// becomes file not found and any other error becomes access denied.
bool Spawn(const std::string& path, const std::vector<std::string>& args, const std::string& cwd,
           pid_t* pid) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // An empty cwd leaves the child in this process's current folder.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with no blocked signals and SIGPIPE at its default action, whatever this
  // process blocks or ignores. Both the mask and ignored dispositions would otherwise carry across
  // exec.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int rc = posix_spawn(pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    SetLastError(rc == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

std::vector<std::string> Utf8(const std::vector<std::wstring>& args) {
  std::vector<std::string> out;
  for (const auto& a : args) out.push_back(win32::ToUtf8(a));
  return out;
}

// --- the shell's "open" ---

HINSTANCE Result(int code) { return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(code)); }

// Uses the first opener in the list that exists. A spawn failure there returns false without
// trying the next one. The opener is reaped in the background, and its own outcome is not awaited.
bool XdgOpen(const std::string& target) {
  static const char* const kOpeners[] = {"/usr/bin/xdg-open", "/bin/xdg-open"};
  for (const char* opener : kOpeners) {
    if (!IsExecutable(opener)) continue;
    pid_t pid;
    if (!Spawn(opener, {opener, target}, "", &pid)) return false;
    ReapLater(pid);
    return true;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return false;
}

std::mutex g_openerLock;
// Set by SetShellOpener; when it tests true it is used instead of xdg-open.
win32::ShellOpener g_opener;

HINSTANCE OpenWithDesktop(const std::string& target) {
  win32::ShellOpener opener;
  {
    std::lock_guard<std::mutex> guard(g_openerLock);
    // Copied under the lock and called outside it, so an opener that calls SetShellOpener does not
    // deadlock and a concurrent replacement cannot change it mid-call.
    opener = g_opener;
  }
  // Every failure reports SE_ERR_NOASSOC.
  if (!(opener ? opener(target) : XdgOpen(target))) return Result(SE_ERR_NOASSOC);
  return Result(42);
}

// Opens only web URLs and existing absolute folders; anything else, including plain files and the
// empty string, gives SE_ERR_FNF.
HINSTANCE OpenTarget(const std::wstring& target) {
  if (win32::IsWebUrl(target)) return OpenWithDesktop(win32::ToUtf8(target));
  const std::string path = win32::ToUtf8(target);
  if (!path.empty() && path[0] == '/' && IsFolder(path)) return OpenWithDesktop(path);
  SetLastError(ERROR_FILE_NOT_FOUND);
  return Result(SE_ERR_FNF);
}

// Resolves links and dot segments; empty when the path does not exist or cannot be resolved.
std::string Canonical(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

bool Inside(const std::string& path, const std::string& folder) {
  // The added slash keeps /home/u/app from matching /home/u/application; an empty folder, as from
  // a failed Canonical, never matches.
  return !folder.empty() && (path == folder || path.rfind(folder + "/", 0) == 0);
}

// The program folder, or the user's settings area (where the per-user data folder lies).
bool TrustedProgramFolder(const std::string& folder) {
  // Both sides are resolved with Canonical, so resolved folders are compared rather than
  // spellings. The program folder must match exactly; the per-user settings folder may be the
  // folder itself or any folder under it.
  const std::string real = Canonical(folder);
  if (real.empty()) return false;
  if (real == Canonical(win32::ToUtf8(win32::ProgramFolder()))) return true;
  wchar_t appData[MAX_PATH];
  return SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE) &&
         Inside(real, Canonical(win32::ToUtf8(appData)));
}

// Runs a program named by a bare file name from directory. Failed checks return, in this order:
// access denied for a bad name or directory, path not found for a missing folder, access denied
// for a folder outside the accepted places, and file not found when nothing executable is there.
// The child runs in that folder and is reaped in the background.
HINSTANCE StartProgram(const std::wstring& file, LPCWSTR parameters, LPCWSTR directory) {
  // A slash, or a name of . or .., could reach outside directory; a missing or relative directory
  // is refused too.
  if (file.find(L'/') != std::wstring::npos || file == L"." || file == L".." ||
      directory == nullptr || directory[0] != L'/') {
    SetLastError(ERROR_ACCESS_DENIED);
    return Result(SE_ERR_ACCESSDENIED);
  }
  const std::string folder = win32::ToUtf8(directory);
  if (!IsFolder(folder)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return Result(SE_ERR_PNF);
  }
  if (!TrustedProgramFolder(folder)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return Result(SE_ERR_ACCESSDENIED);
  }
  // Directory /opt/app with file tool.exe tries /opt/app/tool.exe, then /opt/app/tool.
  const std::string path = ExecutablePath(std::wstring(directory) + L"/" + file);
  if (!IsExecutable(path)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return Result(SE_ERR_FNF);
  }
  std::vector<std::string> args{path};
  // Parameters are split by the Windows argument rules, with no program word, and follow the path
  // in argv.
  if (parameters)
    for (auto& a : Utf8(win32::SplitCommandLine(parameters, false))) args.push_back(a);
  pid_t pid;
  if (!Spawn(path, args, folder, &pid)) return Result(SE_ERR_ACCESSDENIED);
  ReapLater(pid);
  return Result(42);
}

// "/c start [/switch...] ["title"] target": the target of the command interpreter's "start".
std::wstring StartTarget(const std::wstring& parameters) {
  auto args = win32::SplitCommandLine(parameters, false);
  size_t i = 0;
  if (i < args.size() && EqualsNoCase(args[i], L"/c"))
    ++i;
  else
    return L"";
  if (i < args.size() && EqualsNoCase(args[i], L"start"))
    ++i;
  else
    return L"";
  while (i < args.size() && !args[i].empty() && args[i][0] == L'/' && i + 1 < args.size()) ++i;
  // A quoted first argument is the window title when another follows.
  if (i + 1 < args.size()) ++i;
  // Exactly one word must remain: /c start a b c skips a as the title and then returns empty,
  // since two words are left.
  return i + 1 == args.size() ? args[i] : L"";
}

}  // namespace

namespace win32 {

// An opener that tests false sends opening back to xdg-open.
void SetShellOpener(ShellOpener opener) {
  std::lock_guard<std::mutex> guard(g_openerLock);
  g_opener = std::move(opener);
}

// Splits a line by the Windows argument rules. With program true, the first word is read by
// simpler rules: up to the closing quote with backslashes kept as written, or up to the next
// blank. Later words: 2n backslashes before a quote give n backslashes and the quote toggles
// quoting, 2n+1 give n backslashes and a literal quote, and backslashes elsewhere stay as written.
std::vector<std::wstring> SplitCommandLine(std::wstring_view line, bool program) {
  std::vector<std::wstring> args;
  size_t i = 0;
  const auto blank = [&](size_t k) { return line[k] == L' ' || line[k] == L'\t'; };
  if (program) {
    while (i < line.size() && blank(i)) ++i;
    std::wstring first;
    if (i < line.size() && line[i] == L'"') {
      ++i;
      while (i < line.size() && line[i] != L'"') first.push_back(line[i++]);
      if (i < line.size()) ++i;
    } else {
      while (i < line.size() && !blank(i)) first.push_back(line[i++]);
    }
    // Pushed even when empty, so in program mode args[0] is always present, even for a blank line.
    args.push_back(first);
  }
  for (;;) {
    while (i < line.size() && blank(i)) ++i;
    if (i >= line.size()) break;
    std::wstring arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !blank(i))) {
      if (line[i] == L'\\') {
        size_t n = 0;
        while (i < line.size() && line[i] == L'\\') ++n, ++i;
        if (i < line.size() && line[i] == L'"') {
          // For a\\\"b (three backslashes, then a quote) the result is a\"b; two backslashes
          // before a quote give one backslash, and the quote toggles quoting.
          arg.append(n / 2, L'\\');
          if (n % 2 == 1) {
            arg.push_back(L'"');
            ++i;
          }
        } else {
          arg.append(n, L'\\');
        }
      } else if (line[i] == L'"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
          arg.push_back(L'"');  // "" inside quotes is a literal quote
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.push_back(line[i++]);
      }
    }
    // Pushed even when empty, so a lone "" yields an empty argument.
    args.push_back(arg);
  }
  return args;
}

}  // namespace win32

// Uses only the command line, the current folder and info; the other arguments are ignored. The
// program is application, or else the first word of the command line, and must be an absolute
// path, since no search path is used. On success info receives a process handle, a thread handle
// that can only be closed, and the pid as both the process id and the thread id.
BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCWSTR currentDirectory,
                    LPSTARTUPINFOW, LPPROCESS_INFORMATION info) {
  std::vector<std::wstring> args =
      commandLine ? win32::SplitCommandLine(commandLine, true) : std::vector<std::wstring>{};
  const std::wstring program = application ? application : (args.empty() ? L"" : args[0]);
  // A relative name fails with file not found; a missing program or a null info fails with invalid
  // parameter.
  if (program.empty() || program[0] != L'/' || info == nullptr) {
    SetLastError(program.empty() || info == nullptr ? ERROR_INVALID_PARAMETER
                                                    : ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  const std::string path = ExecutablePath(program);
  if (!IsExecutable(path)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // With application but no command line, argv holds the program alone.
  if (args.empty()) args.push_back(program);
  std::vector<std::string> argv = Utf8(args);
  const std::string cwd = currentDirectory ? win32::ToUtf8(currentDirectory) : "";
  // A current folder that does not exist fails with ERROR_DIRECTORY before anything is spawned.
  if (!cwd.empty() && !IsFolder(cwd)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  pid_t pid;
  if (!Spawn(path, argv, cwd, &pid)) return FALSE;
  const int pidfd = PidfdOpen(pid);
  // child true: this handle reaps the process and reports its real exit code.
  auto process = std::make_shared<ProcessObject>(pid, pidfd, true);
  info->hProcess = win32::detail::AddHandle(process);
  info->hThread = win32::detail::AddHandle(std::make_shared<ThreadStub>());
  info->dwProcessId = static_cast<DWORD>(pid);
  info->dwThreadId = static_cast<DWORD>(pid);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Opens any process by id through a pidfd, as a non-child. It can be waited on and killed, but its
// exit code reads 0 after it ends unless TerminateProcess set one. Access rights and inheritance
// are ignored.
HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
  const int pidfd = PidfdOpen(static_cast<pid_t>(processId));
  // Id 0, or a process that cannot be opened, gives invalid parameter.
  if (processId == 0 || pidfd < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return win32::detail::AddHandle(
      std::make_shared<ProcessObject>(static_cast<pid_t>(processId), pidfd, false));
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  // The pseudo-handle ends this process at once with _exit, skipping atexit handlers and static
  // destructors.
  if (process == kCurrentProcess) _exit(static_cast<int>(exitCode));
  auto object = win32::detail::Lookup<ProcessObject>(process);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return object->Terminate(exitCode);
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  if (exitCode == nullptr) return FALSE;
  // The calling process is by definition still running.
  if (process == kCurrentProcess) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto object = win32::detail::Lookup<ProcessObject>(process);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = object->ExitCode();
  return TRUE;
}

HANDLE GetCurrentProcess() { return kCurrentProcess; }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD GetProcessId(HANDLE process) {
  if (process == kCurrentProcess) return GetCurrentProcessId();
  auto object = win32::detail::Lookup<ProcessObject>(process);
  // 0 for a handle that is not a process.
  return object ? static_cast<DWORD>(object->pid()) : 0;
}

// --- Toolhelp ---

namespace {

// The process list as it was when the snapshot was taken; next is the cursor that Process32FirstW
// resets and Process32NextW advances.
class Snapshot : public win32::detail::KernelObject {
 public:
  std::vector<PROCESSENTRY32W> entries;
  size_t next = 0;
};

// Reads the whole file as a stream, which suits /proc files that report size 0; an unreadable file
// gives an empty string.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The executable's file name: /proc/PID/exe when readable (comm keeps only 15 characters),
// else the first word of the command line, else comm.
std::string ProcessName(const std::string& dir, const std::string& comm) {
  char buf[PATH_MAX];
  // One byte stays spare, as readlink does not terminate its result; a longer target is cut at
  // PATH_MAX - 1 bytes.
  const ssize_t n = readlink((dir + "/exe").c_str(), buf, sizeof buf - 1);
  std::string path;
  if (n > 0) {
    path.assign(buf, static_cast<size_t>(n));
    // Linux appends this to the link of an executable deleted after the process started.
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
      path.resize(path.size() - deleted.size());
  } else {
    const std::string cmdline = ReadSmallFile(dir + "/cmdline");
    // cmdline holds NUL-separated arguments, and the first is taken; it is empty for kernel
    // threads, which then fall back to comm.
    path = cmdline.substr(0, cmdline.find('\0'));
  }
  if (path.empty()) return comm;
  // Keeps what follows the last slash; with no slash, npos + 1 wraps to 0 and the whole string is
  // kept.
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

// Only TH32CS_SNAPPROCESS is accepted, and the process id argument is ignored. Each numeric /proc
// entry becomes one entry holding the pid, the parent pid, the thread count and the executable
// name.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if (!(flags & TH32CS_SNAPPROCESS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto snapshot = std::make_shared<Snapshot>();
  DIR* proc = opendir("/proc");
  if (proc == nullptr) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // Skips names such as self, and names with trailing text after the digits.
    if (pid <= 0 || *end != 0) continue;
    const std::string dir = std::string("/proc/") + e->d_name;
    const std::string stat = ReadSmallFile(dir + "/stat");
    // comm sits in parentheses and may itself contain spaces or ')', so the last ')' ends it.
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;  // ended meanwhile
    // close + 2 skips ") ". fields[0] is then the state, fields[1] the parent pid and fields[17]
    // the thread count, which are fields 3, 4 and 20 of /proc/PID/stat.
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    std::vector<std::string> fields;
    while (rest >> field) fields.push_back(field);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    entry.th32ProcessID = static_cast<DWORD>(pid);
    // A stat line that is too short leaves the parent and the thread count at 0.
    if (fields.size() > 17) {
      entry.th32ParentProcessID = static_cast<DWORD>(std::strtoul(fields[1].c_str(), nullptr, 10));
      entry.cntThreads = static_cast<DWORD>(std::strtoul(fields[17].c_str(), nullptr, 10));
    }
    std::wstring name = win32::FromUtf8(ProcessName(dir, stat.substr(open + 1, close - open - 1)));
    // Truncated to leave room for the NUL that wmemcpy copies with the name.
    if (name.size() >= MAX_PATH) name.resize(MAX_PATH - 1);
    std::wmemcpy(entry.szExeFile, name.c_str(), name.size() + 1);
    snapshot->entries.push_back(entry);
  }
  closedir(proc);
  return win32::detail::AddHandle(snapshot);
}

namespace {

// Shared by Process32FirstW and Process32NextW. It validates the handle and the entry and requires
// the caller's dwSize to cover the whole structure. It then copies the entry at the cursor and
// advances it; past the end it fails with ERROR_NO_MORE_FILES.
BOOL NextEntry(HANDLE handle, LPPROCESSENTRY32W entry, bool first) {
  auto snapshot = win32::detail::Lookup<Snapshot>(handle);
  if (!snapshot || entry == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (entry->dwSize < sizeof(PROCESSENTRY32W)) {
    SetLastError(ERROR_BAD_LENGTH);
    return FALSE;
  }
  // Process32FirstW restarts from the beginning, so the same snapshot can be walked again.
  if (first) snapshot->next = 0;
  if (snapshot->next >= snapshot->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *entry = snapshot->entries[snapshot->next++];
  return TRUE;
}

}  // namespace

BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) {
  return NextEntry(snapshot, entry, true);
}
BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) {
  return NextEntry(snapshot, entry, false);
}

// Accepts only the open verb, or no verb. explorer, with an optional /select, prefix, opens a
// folder; cmd with /c start opens that command's target; a web URL or an existing absolute folder
// is opened on the desktop; any other name runs as a program from directory.
HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT) {
  if (verb != nullptr && *verb != 0 && !EqualsNoCase(verb, L"open")) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return Result(SE_ERR_NOASSOC);
  }
  if (file == nullptr || *file == 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return Result(SE_ERR_FNF);
  }
  const std::wstring name = file;
  const std::wstring params = parameters ? parameters : L"";
  if (EqualsNoCase(name, L"explorer.exe") || EqualsNoCase(name, L"explorer")) {
    std::wstring target = params;
    // /select,PATH opens the folder holding PATH: /select,/home/u/a b.txt opens /home/u and
    // /select,/x opens /, while a path without a slash becomes empty and fails.
    if (target.size() >= 8 && EqualsNoCase(target.substr(0, 8), L"/select,")) {
      // Quoted or not, what follows the comma is one path: spaces belong to it.
      target = target.substr(8);
      if (!target.empty() && target[0] == L'"') {
        // A quoted path is unquoted by the argument rules; if it splits into more than one word,
        // the target becomes empty.
        auto args = win32::SplitCommandLine(target, false);
        target = args.size() == 1 ? args[0] : L"";
      }
      const size_t slash = target.rfind(L'/');
      target = slash == std::wstring::npos || slash == 0 ? target.substr(0, slash + 1)
                                                         : target.substr(0, slash);
    }
    return OpenTarget(target);
  }
  if (EqualsNoCase(name, L"cmd.exe") || EqualsNoCase(name, L"cmd"))
    return OpenTarget(StartTarget(params));
  // name is not empty here, so name[0] is in range.
  if (win32::IsWebUrl(name) || (name[0] == L'/' && IsFolder(win32::ToUtf8(name))))
    return OpenTarget(name);
  return StartProgram(name, parameters, directory);
}

namespace win32 {

bool IsWebUrl(const std::wstring& text) {
  std::wstring lower;
  for (wchar_t c : text) lower.push_back(static_cast<wchar_t>(std::towlower(c)));
  size_t hostStart;
  if (lower.rfind(L"http://", 0) == 0)
    hostStart = 7;
  else if (lower.rfind(L"https://", 0) == 0)
    hostStart = 8;
  else
    return false;
  for (wchar_t c : text)
    if (c <= L' ' || c == 0x7F || c == L'"' || c == L'<' || c == L'>' || c == L'\\') return false;
  const size_t hostEnd = text.find_first_of(L"/?#", hostStart);
  std::wstring host = text.substr(
      hostStart, hostEnd == std::wstring::npos ? std::wstring::npos : hostEnd - hostStart);
  const size_t at = host.rfind(L'@');
  if (at != std::wstring::npos) host = host.substr(at + 1);
  return !host.empty() && host[0] != L':';
}

}  // namespace win32
