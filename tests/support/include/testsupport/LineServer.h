#pragma once
// A server a test starts as a child process, which writes one line to a pipe once it accepts
// clients (a display's number, a bus's address).
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "testsupport/Wait.h"

extern char** environ;

namespace testsupport {

struct StartedServer {
  pid_t pid = -1;    // -1 when it could not be started
  std::string line;  // without its end; empty when it ended or did not write it in time
};

// Starts `args` (found on the path) with the pipe as its descriptor `fd` and its other output
// thrown away, and waits for its line.
inline StartedServer StartLineServer(std::vector<std::string> args, int fd) {
  StartedServer started;
  int pipe[2];
  if (pipe2(pipe, O_CLOEXEC) != 0) return started;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, pipe[1], fd);
  for (int out : {1, 2})
    if (out != fd) posix_spawn_file_actions_addopen(&files, out, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (posix_spawnp(&started.pid, argv[0], &files, nullptr, argv.data(), environ) != 0)
    started.pid = -1;
  posix_spawn_file_actions_destroy(&files);
  close(pipe[1]);
  std::string text;
  const auto end = std::chrono::steady_clock::now() + kEventLimit;
  while (started.pid > 0 && text.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd ready{pipe[0], POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[256];
    const ssize_t got = read(pipe[0], chunk, sizeof chunk);
    if (got <= 0) break;
    text.append(chunk, static_cast<size_t>(got));
  }
  close(pipe[0]);
  if (text.find('\n') != std::string::npos) started.line = text.substr(0, text.find('\n'));
  return started;
}

}  // namespace testsupport
