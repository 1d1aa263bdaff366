#pragma once
// A display server of the test's own, started as many users and CI start one: it resets whenever
// its last client leaves, so every program meets it as a display that nothing has used yet.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "testsupport/Wait.h"

extern char** environ;

namespace testsupport {

class FreshDisplay {
 public:
  FreshDisplay() {
    int number[2];
    if (pipe2(number, O_CLOEXEC) != 0) return;
    // The server takes a free number itself and writes it once it accepts clients.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, number[1], 3);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{"Xvfb",         "-displayfd", "3",   "-screen", "0",
                                  "1280x1024x24", "-nolisten",  "tcp", "-s",      "0"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "Xvfb", &files, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    close(number[1]);
    if (pid_ > 0) name_ = ReadNumber(number[0]);
    close(number[0]);
  }
  ~FreshDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  FreshDisplay(const FreshDisplay&) = delete;
  FreshDisplay& operator=(const FreshDisplay&) = delete;

  bool Ok() const { return !name_.empty(); }
  // As DISPLAY names it: ":<number>".
  const std::string& Name() const { return name_; }

 private:
  // The number up to its line's end; nothing when the server ended or never wrote it.
  static std::string ReadNumber(int fd) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + kEventLimit;
    while (text.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[32];
      const ssize_t got = read(fd, chunk, sizeof chunk);
      if (got <= 0) return "";
      text.append(chunk, static_cast<size_t>(got));
    }
    text.erase(text.find('\n'));
    return text.empty() ? "" : ":" + text;
  }

  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace testsupport
