#pragma once
// What a program started where no session bus is named asks for and leaves behind: the asks
// for a session bus of its own (through dbus-launch, as GLib and libdbus ask) and the processes
// of it still running after it ended; and the toolkit's accessibility, which asks.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/Sandbox.h"
#include "testsupport/ScopedEnv.h"

namespace testsupport {

// A stand-in for dbus-launch, first on the path: it notes who asked it to start a session bus
// (one line each, the asking process first) and starts none.
class LaunchRecorder {
 public:
  LaunchRecorder() : dir_(MakeTempDir("launcher")), record_(dir_ / "asked.txt") {
    const std::filesystem::path script = dir_ / "dbus-launch";
    WriteFile(script, "#!/bin/sh\necho \"$PPID $*\" >> '" + record_.string() + "'\nexit 1\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    path_.emplace("PATH", dir_.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
  }
  // What the program and the processes it started asked for (the test's own asks aside).
  std::string Asked() const {
    std::ifstream in(record_);
    std::string line, asked;
    const std::string self = std::to_string(getpid()) + " ";
    while (std::getline(in, line))
      if (line.rfind(self, 0) != 0) asked += line + "\n";
    return asked;
  }

 private:
  std::filesystem::path dir_, record_;
  std::optional<ScopedEnv> path_;
};

// The toolkit's accessibility bridge on, as on a user's desktop (the sandbox turns it off): it
// asks for a session bus. The leak check's suppression for the bridge names its function, which
// an allocation stack shows only when it is recorded whole (the system libraries have no frame
// pointers).
class AccessibilityOn {
 public:
  AccessibilityOn() {
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
      wholeStacks_.emplace("ASAN_OPTIONS", std::string(asan) + ":fast_unwind_on_malloc=0");
  }

 private:
  ScopedEnv bridge_{"NO_AT_BRIDGE"};
  std::optional<ScopedEnv> wholeStacks_;
};

// While it lives, the orphans of the processes this one started come to this process, which
// collects them at the end: a process started for a program and left behind is found below
// this one.
class OrphansCollected {
 public:
  OrphansCollected() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~OrphansCollected() {
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }
  OrphansCollected(const OrphansCollected&) = delete;
  OrphansCollected& operator=(const OrphansCollected&) = delete;
};

// The processes below this one that still run (an ended one waiting to be collected does not),
// each as its number and command line.
inline std::vector<std::string> RunningDescendants(pid_t except) {
  struct Proc {
    pid_t parent;
    char state;
  };
  std::map<pid_t, Proc> procs;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    // After the name: the state, then the parent.
    const auto named = text.rfind(')');
    if (named == std::string::npos || named + 4 >= text.size()) continue;
    Proc p{static_cast<pid_t>(std::atoi(text.c_str() + named + 4)), text[named + 2]};
    procs[static_cast<pid_t>(std::stoi(name))] = p;
  }
  std::vector<std::string> found;
  for (const auto& [pid, p] : procs) {
    if (pid == except || p.state == 'Z') continue;
    for (pid_t up = p.parent; up > 1;) {
      if (up == getpid()) {
        std::string line = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
        for (char& c : line)
          if (c == '\0') c = ' ';
        found.push_back(std::to_string(pid) + " " + line);
        break;
      }
      const auto it = procs.find(up);
      if (it == procs.end()) break;
      up = it->second.parent;
    }
  }
  return found;
}

}  // namespace testsupport
