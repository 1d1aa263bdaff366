#pragma once
// A display server of the test's own, started as many users and CI start one: it resets whenever
// its last client leaves, so every program meets it as a display that nothing has used yet.
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "testsupport/LineServer.h"

namespace testsupport {

class FreshDisplay {
 public:
  FreshDisplay() {
    // The server takes a free number itself and writes it once it accepts clients.
    const StartedServer server = StartLineServer(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-s", "0"},
        3);
    pid_ = server.pid;
    if (!server.line.empty()) name_ = ":" + server.line;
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
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace testsupport
