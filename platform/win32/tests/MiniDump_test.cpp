/*
 * Checks that dumps of a live process are made by the same function dbghelp exports, and what such
 * a dump holds. A forked Sleeper child with three waiting threads is dumped into a temporary file
 * and read back. The test then compares its thread list with the child's /proc task entries, keeps
 * each stack pointer within its own stack, and looks for the test binary among the modules.
 * Dumping this process, a reaped child, or into an invalid handle must fail. Sleeper's constructor
 * blocks until every thread has reported, so counts are taken only after all three exist.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "testsupport/MiniDump.h"
#include "testsupport/Sandbox.h"
#include "win32/DbgHelp.h"
#include "win32/File.h"
#include "win32/Module.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

namespace {

// A process with three threads that wait forever, ended with the test.
class Sleeper {
 public:
  // The child's three threads each write one byte to the pipe and then wait. The parent reads
  // until it has three bytes or the pipe reports end or error.
  Sleeper() {
    // Each thread says it runs: a sanitizer's own thread must not count as one of them.
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // Each thread that runs this writes its byte and then sleeps in pause(); only the
      // destructor's SIGKILL ends it.
      const auto waitForever = [w = ready[1]] {
        const char started = 1;
        (void)!write(w, &started, 1);
        pause();
      };
      std::thread a(waitForever);
      std::thread b(waitForever);
      waitForever();
      // _exit leaves before the joinable a and b are destroyed, which would call std::terminate.
      _exit(0);
    }
    // With its own write end closed, the parent's read returns 0 once the child's copies close,
    // for example if the child dies early, instead of blocking forever.
    close(ready[1]);
    char started[3];
    std::size_t got = 0;
    // Partial reads add up in got. A read of 0 or -1 stops the loop short, so if the child died
    // after two writes, got is 2 and the check below fails.
    for (ssize_t n; got < sizeof(started); got += static_cast<std::size_t>(n))
      if ((n = read(ready[0], started + got, sizeof(started) - got)) <= 0) break;
    close(ready[0]);
    EXPECT_EQ(got, sizeof(started));
  }
  ~Sleeper() {
    kill(pid_, SIGKILL);
    // Reaping here leaves no zombie behind for later tests.
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  // Its threads as the system lists them: the three, and in a sanitizer build the runtime's
  // own, started in the child with its first thread.
  int Threads() const { return Threads("/proc/" + std::to_string(pid_) + "/task"); }
  // WNOHANG gives 0 while the child lives; once it has exited this call reaps it and returns its
  // pid.
  bool Running() const { return waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  static int Threads(const std::string& task) {
    std::error_code ignored;
    int n = 0;
    // If the task folder cannot be opened, the iterator starts at its end and the count is 0.
    for (auto it = fs::directory_iterator(task, ignored); it != fs::directory_iterator(); ++it) ++n;
    return n;
  }
  pid_t pid_;
};

BOOL DumpInto(const fs::path& path, DWORD processId) {
  // The file is created or truncated with no sharing. The process handle passed on is null, so
  // only the id names the target; the file is closed whatever the write returned.
  HANDLE file = CreateFileW(win32::FromPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            0, nullptr);
  const BOOL ok =
      MiniDumpWriteDump(nullptr, processId, file, MiniDumpNormal, nullptr, nullptr, nullptr);
  CloseHandle(file);
  return ok;
}

TEST(MiniDump, TheDumpWriterIsFoundInDbghelp) {
  HMODULE dbghelp = LoadLibraryW(L"dbghelp.dll");
  ASSERT_NE(dbghelp, nullptr);
  EXPECT_EQ(GetProcAddress(dbghelp, "MiniDumpWriteDump"),
            reinterpret_cast<FARPROC>(&MiniDumpWriteDump));
}

TEST(MiniDump, HoldsEveryThreadWithItsStackAndLetsTheProcessGoOn) {
  Sleeper sleeper;
  const fs::path path = testsupport::MakeTempDir("dump") / "sleeper.dmp";
  ASSERT_TRUE(DumpInto(path, static_cast<DWORD>(sleeper.pid())));

  const auto dump = testsupport::ReadMiniDump(testsupport::ReadFile(path));
  ASSERT_TRUE(dump.valid);
  EXPECT_FALSE(dump.hasException);
  ASSERT_GE(dump.threads.size(), 3u);
  // The dump lists exactly the threads the system lists, so sanitizer runtime threads are counted
  // on both sides.
  EXPECT_EQ(dump.threads.size(), static_cast<size_t>(sleeper.Threads()));
  // On Linux the first thread's id equals the pid, so the main thread must come first.
  EXPECT_EQ(dump.threads.front().id, static_cast<std::uint32_t>(sleeper.pid()));
  for (const auto& t : dump.threads) {
    EXPECT_NE(t.sp, 0u) << t.id;
    // Each stack pointer lies in [stackStart, stackStart + stackSize).
    EXPECT_LE(t.stackStart, t.sp) << t.id;
    EXPECT_GT(t.stackStart + t.stackSize, t.sp) << t.id;
  }
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  // The child is a fork of this test, so its modules include this executable's path.
  EXPECT_NE(std::find(dump.modules.begin(), dump.modules.end(), self), dump.modules.end());
  EXPECT_TRUE(sleeper.Running());
}

TEST(MiniDump, RefusesWhatItCannotDump) {
  const fs::path path = testsupport::MakeTempDir("dump") / "x.dmp";
  EXPECT_FALSE(DumpInto(path, static_cast<DWORD>(getpid())));  // its own threads cannot be held
  pid_t gone = fork();
  // The child exits at once; after waitpid its pid names no process.
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  EXPECT_FALSE(DumpInto(path, static_cast<DWORD>(gone)));
  Sleeper sleeper;
  // The target is valid here, so only the invalid file handle can make the write fail.
  EXPECT_FALSE(MiniDumpWriteDump(nullptr, static_cast<DWORD>(sleeper.pid()), INVALID_HANDLE_VALUE,
                                 MiniDumpNormal, nullptr, nullptr, nullptr));
}

}  // namespace
