// The failing process's side. It calls the system's signal and process functions directly:
// after a failure only async-signal-safe calls may run, which no call of the layers promises.
#include "CrashHandler.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>

#include "win32/Module.h"
#include "win32/Strings.h"

extern char** environ;

std::atomic<bool> g_bClosing{false};

namespace {

// The failing process waits this long for the reporter, whose own steps are all bounded.
constexpr int kReporterBoundMs = 120000;
constexpr std::size_t kAltStackSize = 64 * 1024;
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// Everything a handler touches, made ready at installation: after a failure nothing is
// allocated, locked or formatted by library code.
struct CrashState {
  std::string reporter;
  std::string dumpFolder;
  char processId[24] = {};
  char threadId[24] = {};
  char pointers[24] = {};
  char closing[2] = {};
  char* argv[8] = {};
  EXCEPTION_RECORD record{};
  CONTEXT context{};
  EXCEPTION_POINTERS exceptionPointers{&record, &context};
  std::atomic<pid_t> failingThread{0};
  // The installing thread's signal stack; held here, so it is reachable for good.
  char* alternateStack = nullptr;
};
CrashState* g_state = nullptr;
std::wstring g_dumpFolder;

void FormatNumber(unsigned long long value, int base, char* out) {
  char digits[24];
  int n = 0;
  do {
    const int d = static_cast<int>(value % static_cast<unsigned>(base));
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    value /= static_cast<unsigned>(base);
  } while (value != 0);
  while (n > 0) *out++ = digits[--n];
  *out = 0;
}

void SleepMs(long ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// Returns to the first failing thread only. A later one waits for the process to end; a failure
// inside the report itself ends the process at once.
void ClaimReport() {
  const pid_t self = gettid();
  pid_t expected = 0;
  if (g_state->failingThread.compare_exchange_strong(expected, self)) return;
  if (expected == self) _exit(1);
  for (;;) pause();
}

// Starts the reporter, lets it read this process and waits for it; only calls that are safe
// in a signal handler.
[[noreturn]] void ReportAndExit(const char* handler) {
  CrashState& s = *g_state;
  FormatNumber(static_cast<unsigned long long>(getpid()), 10, s.processId);
  FormatNumber(static_cast<unsigned long long>(gettid()), 10, s.threadId);
  FormatNumber(reinterpret_cast<std::uintptr_t>(&s.exceptionPointers), 16, s.pointers);
  s.closing[0] = g_bClosing.load() ? '1' : '0';
  s.argv[4] = const_cast<char*>(handler);

  int gate[2];
  if (pipe(gate) != 0) _exit(1);
  const pid_t child = _Fork();
  if (child == 0) {
    // Waits until the parent has allowed it to read this process.
    close(gate[1]);
    char go = 0;
    while (read(gate[0], &go, 1) < 0 && errno == EINTR) {
    }
    // The program's files, sockets and locks (the instance mutex) stay with the program.
    close_range(3, ~0u, 0);
    execve(s.reporter.c_str(), s.argv, environ);
    _exit(127);
  }
  close(gate[0]);
  if (child > 0) {
    prctl(PR_SET_PTRACER, child, 0, 0, 0);  // where ptrace is limited to ancestors
    (void)!write(gate[1], "g", 1);
  }
  close(gate[1]);
  for (int waited = 0; child > 0 && waited < kReporterBoundMs; waited += 20) {
    const pid_t r = waitpid(child, nullptr, WNOHANG);
    if (r == child || (r < 0 && errno != EINTR)) break;
    SleepMs(20);
  }
  _exit(1);
}

void InstallSignal(int signal, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void RecordSignal(int signal, siginfo_t* info, void* context) {
  g_state->record.ExceptionCode = static_cast<DWORD>(signal);
  g_state->record.ExceptionFlags = info ? static_cast<DWORD>(info->si_code) : 0;
  g_state->record.ExceptionAddress = info ? info->si_addr : nullptr;
  if (context != nullptr) std::memcpy(&g_state->context, context, sizeof(CONTEXT));
}

}  // namespace

CCrashHandler::CCrashHandler(const std::wstring& dumpFolder) { g_dumpFolder = dumpFolder; }

CCrashHandler::~CCrashHandler() = default;

void CCrashHandler::InstallHandlers() {
  if (g_state == nullptr) g_state = new CrashState;  // lives as long as the process
  CrashState& s = *g_state;
  s.reporter = win32::ToUtf8(win32::ProgramFolder() + L"/" + kCrashReporterName);
  s.dumpFolder = win32::ToUtf8(g_dumpFolder);
  s.argv[0] = s.reporter.data();
  s.argv[1] = s.processId;
  s.argv[2] = s.threadId;
  s.argv[3] = s.pointers;
  s.argv[5] = s.closing;
  s.argv[6] = s.dumpFolder.data();
  s.argv[7] = nullptr;

  // A stack overflow leaves no room on the thread's own stack for the handler.
  if (s.alternateStack == nullptr) s.alternateStack = new char[kAltStackSize];
  stack_t alternate{};
  alternate.ss_sp = s.alternateStack;
  alternate.ss_size = kAltStackSize;
  sigaltstack(&alternate, nullptr);
  for (int signal : kFaultSignals) InstallSignal(signal, &CCrashHandler::SehHandler);
  InstallSignal(SIGABRT, &CCrashHandler::SigabrtHandler);
  std::set_terminate(&CCrashHandler::TerminateHandler);
  std::set_new_handler(&CCrashHandler::NewHandler);
}

void CCrashHandler::SehHandler(int signal, siginfo_t* info, void* context) {
  ClaimReport();
  RecordSignal(signal, info, context);
  ReportAndExit("CCrashHandler::SehHandler");
}

void CCrashHandler::SigabrtHandler(int signal, siginfo_t* info, void* context) {
  ClaimReport();
  RecordSignal(signal, info, context);
  ReportAndExit("CCrashHandler::SigabrtHandler");
}

void CCrashHandler::CaptureExceptionPointers(DWORD code) {
  g_state->record.ExceptionCode = code;
  g_state->record.ExceptionAddress = __builtin_return_address(0);
  getcontext(&g_state->context);
}

void CCrashHandler::TerminateHandler() {
  ClaimReport();
  CaptureExceptionPointers(0);
  ReportAndExit("CCrashHandler::TerminateHandler");
}

void CCrashHandler::NewHandler() {
  ClaimReport();
  CaptureExceptionPointers(0);
  ReportAndExit("CCrashHandler::NewHandler");
}
