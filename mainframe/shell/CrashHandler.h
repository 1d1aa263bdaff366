#pragma once
// The crash handler. In the failing process the handlers only record the failure in buffers
// prepared at installation and start the crash reporter (a program of its own beside the main
// program), which holds the process while it writes the dump, then packs the dump with the
// tails of the two logs and uploads it by FTP. The failing process ends with exit code 1 once
// the reporter is done (or after a bound). SIGTERM and SIGINT are requests to quit, not
// crashes: they keep their usual effect.
#include <csignal>

#include <atomic>
#include <string>

#include "win32/DbgHelp.h"

// Raised by the main window's destruction: a crash after it sends no usage report.
extern std::atomic<bool> g_bClosing;

// The reporter's file name in the program folder.
inline constexpr const wchar_t* kCrashReporterName = L"CvtbCrashReport";

// What the failing process tells the reporter.
struct CrashReportRequest {
  DWORD processId = 0;
  DWORD threadId = 0;
  EXCEPTION_POINTERS* exceptionPointers = nullptr;  // an address inside the failing process
  std::string handler;                              // the handler's name, as logged
  bool closing = false;
  std::wstring dumpFolder;
};

class CCrashHandler {
 public:
  explicit CCrashHandler(const std::wstring& dumpFolder);
  virtual ~CCrashHandler();

  // Faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) on an alternate stack, SIGABRT, std::terminate
  // (uncaught exceptions, pure virtual calls) and a failing operator new.
  void InstallHandlers();

  // Reporter side: the name of a dump, formed anew at every call.
  static std::wstring MakeDumpFileName();
  // Reporter side: usage report, dump, packing and upload. True when the archive arrived.
  static bool WriteDumpAndReport(const CrashReportRequest& request);

 private:
  static void SehHandler(int signal, siginfo_t* info, void* context);
  static void SigabrtHandler(int signal, siginfo_t* info, void* context);
  static void TerminateHandler();
  static void NewHandler();
  // The handler's own context, for handlers the system gives none.
  static void CaptureExceptionPointers(DWORD code);
  // Reporter side: the dump and its upload.
  static bool WriteAndUploadDump(const CrashReportRequest& request);
};

// Reporter side, each usable on its own.
// Packs the dump with the log tails into <temp>/<name>.zip and uploads it. True only when the
// server confirmed the whole archive; the archive is deleted then and kept otherwise.
bool PackAndUploadDump(const std::wstring& dumpPath, const std::wstring& logPath);
// The last 20480 bytes of the file (zero bytes after a shorter one); false when it cannot be
// opened or is empty.
bool ReadFileTail(const std::wstring& path, BYTE* buffer, DWORD size);
// The whole file; false when it cannot be opened or read, or is empty.
bool ReadWholeFile(const std::wstring& path, std::string& bytes);
// The host's IPv4 address into `address` (the last one listed); false and `address` unchanged
// when the name does not resolve.
bool ResolveHostAddress(const char* host, std::string& address);

// The crash-dump server: option.ini [crashdump] "Server" (a host name), "Port", "User",
// "Password". An unresolvable server name falls back to a fixed address.
struct CrashDumpServer {
  std::string host;
  int port = 0;
  std::string user;
  std::string password;
};
CrashDumpServer ReadCrashDumpServer();
