// Fails on purpose in the way its argument names, with the crash handler installed as start-up
// installs it: null, abort, throw, thread, overflow (stack), closing (null after the main
// window's teardown), term (SIGTERM), int (SIGINT), none (ends normally).
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "CrashHandler.h"
#include "ShellFunctions.h"
#include "tools/Tools.h"
#include "utility/Files.h"

namespace {

volatile int* volatile g_nothing = nullptr;

volatile int g_bottom = -1;

// Deep enough to use up any stack; the volatile array keeps every frame.
int Recurse(int depth) {
  if (depth == g_bottom) return 0;
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return Recurse(depth + 1) + frame[0];
}

[[noreturn]] void Fail(const std::string& how) {
  if (how == "abort") std::abort();
  if (how == "throw") throw std::runtime_error("nobody catches this");
  if (how == "term") std::raise(SIGTERM);
  if (how == "int") std::raise(SIGINT);
  if (how == "overflow") Recurse(0);
  *g_nothing = 1;
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string how = argc > 1 ? argv[1] : "none";
  CreateAllDirectory(GetAppDataFolder());
  OpenLog((GetAppDataFolder() + L"/log.txt").c_str(), "cvtb", false);
  Log(LOG_INFO, "crash program: %s", how.c_str());
  CCrashHandler handler(GetAppDataFolder() + L"/CrashDump");
  handler.InstallHandlers();
  if (how == "none") return 0;
  if (how == "closing") g_bClosing = true;
  if (how == "thread") {
    std::thread worker([] { Fail("null"); });
    worker.join();
  }
  Fail(how);
}
