#pragma once
// The per-user data folder as start-up leaves it, and the settings files' raw text.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "ShellFunctions.h"
#include "testsupport/Sandbox.h"
#include "win32/Strings.h"

namespace settings_test {

inline std::filesystem::path DataFolder() { return win32::ToUtf8(GetAppDataFolder()); }

// A fresh, empty data folder (and no media folder), as on a first start.
inline std::filesystem::path MakeDataFolder() {
  std::filesystem::remove_all(DataFolder());
  std::filesystem::remove_all(win32::ToUtf8(GetDocumentsFolder()));
  std::filesystem::create_directories(DataFolder());
  return DataFolder();
}

// The file's text as stored (UTF-8).
inline std::string RawFile(const std::string& name) {
  return testsupport::ReadFile(DataFolder() / name);
}

// Runs work in a second process and waits for it; true when it ended normally.
inline bool InChildProcess(const std::function<void()>& work) {
  const pid_t pid = fork();
  if (pid == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace settings_test
