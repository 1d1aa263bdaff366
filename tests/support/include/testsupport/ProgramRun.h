#pragma once
// A program of the build as a child process of a test: started without a display unless asked
// (so system message boxes answer at once and print their text), its error output kept in a file,
// ended when the test ends. A copy of the program folder lets a test choose the program's path and
// neighbours.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/Sandbox.h"
#include "testsupport/Wait.h"
#include "win32/Window.h"

extern char** environ;

// A whole program start (or run to its end) on a loaded machine: reached only on failure.
inline constexpr int kProgramLimitMs = 60000;

class ProgramRun {
 public:
  // With onDisplay the program gets the test's display (and shows real windows there).
  ProgramRun(const std::filesystem::path& exe, const std::vector<std::string>& args,
             bool onDisplay = false)
      : errFile_(testsupport::MakeTempDir("run") / "stderr.txt") {
    std::vector<std::string> argv{exe.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> ptrs;
    for (auto& a : argv) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
      if (onDisplay || std::strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
    env.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, ptrs.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~ProgramRun() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }

  // The exit code; -1 when it has not ended within the bound, -2 when a signal ended it.
  int WaitExit(int boundMs = kProgramLimitMs) {
    if (exited_) return code_;
    testsupport::WaitUntil(
        [this] {
          int status = 0;
          if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
          exited_ = true;
          code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
          return true;
        },
        boundMs);
    return exited_ ? code_ : -1;
  }
  std::string ErrorOutput() const { return testsupport::ReadFile(errFile_); }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int code_ = -1;
  std::filesystem::path errFile_;
};

// A private program folder: every file of the build's program folder linked in, except the
// ones copied (so that a copied program's own path is the new folder) and the ones left out.
inline void MakeProgramFolder(const std::filesystem::path& folder,
                              const std::vector<std::string>& copied,
                              const std::vector<std::string>& leftOut) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  const auto listed = [](const std::vector<std::string>& names, const fs::path& name) {
    for (const auto& n : names)
      if (name == n) return true;
    return false;
  };
  for (const auto& e : fs::directory_iterator(testsupport::ProgramDir())) {
    const auto name = e.path().filename();
    if (listed(leftOut, name)) continue;
    if (listed(copied, name))
      fs::copy_file(e.path(), folder / name);
    else
      fs::create_symlink(e.path(), folder / name);
  }
}

// The main program copied into a private program folder, without the updater beside it.
inline std::filesystem::path MakeProgramFolder(const std::filesystem::path& folder) {
  MakeProgramFolder(folder, {"CorvaneTembra"}, {"CvtbUpdate"});
  return folder / "CorvaneTembra";
}

// The main window of the given process, once it shows (null after the bound).
inline HWND WaitForMainWindow(pid_t pid, int boundMs = kProgramLimitMs) {
  HWND found = nullptr;
  testsupport::WaitUntil(
      [&] {
        HWND h = FindWindowW(L"UIMainFrame", L"Velnor Corvane Tembra");
        DWORD owner = 0;
        if (h != nullptr) GetWindowThreadProcessId(h, &owner);
        if (h == nullptr || static_cast<pid_t>(owner) != pid) return false;
        found = h;
        return true;
      },
      boundMs);
  return found;
}
