// The crash reporter: started by a failing CorvaneTembra with
//   <process id> <thread id> <exception pointers, hex> <handler name> <closing 0|1> <dump folder>
// it logs the failure, writes the dump while the failing process waits, packs and uploads it.
// Exit code 0 when the archive reached the server.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "CrashHandler.h"
#include "ShellFunctions.h"
#include "tools/Tools.h"
#include "win32/Strings.h"

int main(int argc, char** argv) {
  if (argc != 7) return 2;
  CrashReportRequest request;
  request.processId = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
  request.threadId = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
  request.exceptionPointers =
      reinterpret_cast<EXCEPTION_POINTERS*>(std::strtoull(argv[3], nullptr, 16));
  request.handler = argv[4];
  request.closing = std::string(argv[5]) == "1";
  request.dumpFolder = win32::FromUtf8(argv[6]);
  if (request.processId == 0) return 2;
  // The dump and its archive hold the process's memory; the temporary folder is shared here.
  umask(077);

  OpenLog((GetAppDataFolder() + L"/log.txt").c_str(), "cvtb", false);
  Log(LOG_ERROR, "%s", request.handler.c_str());
  const bool uploaded = CCrashHandler::WriteDumpAndReport(request);
  CloseLog();
  return uploaded ? 0 : 1;
}
