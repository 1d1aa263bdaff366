/*
 * Starts win32_test_helper from the tests directory, passing the given arguments. Its stdin and
 * stdout are redirected to pipes, and Line reads the output one newline-ended line at a time.
 * CloseStdin lets the helper see the end of its input, and Wait then reaps it. The destructor
 * closes both pipe ends and kills any helper not yet reaped.
 */
#pragma once
// The helper program as a second process: its stdin and stdout are pipes to the test.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testsupport/Sandbox.h"

extern char** environ;

class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    const std::string exe = (testsupport::TestsDir() / "win32_test_helper").string();
    args.insert(args.begin(), exe);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2], out[2];
    // O_CLOEXEC keeps the test's own pipe ends out of the helper; the dup2 copies on 0 and 1 are
    // not close-on-exec. If this fails, pid_ and both descriptors stay -1.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The child's ends are closed here, so a read on stdout_ sees end of file once the helper
    // exits.
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~Child() {
    CloseStdin();
    if (pid_ > 0) Kill();
    close(stdout_);
  }
  // The next line of output; "" after 10 s or at the end.
  std::string Line() {
    std::string line;
    for (;;) {
      // buffer_ holds bytes read beyond the last line returned.
      const size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      pollfd p{stdout_, POLLIN, 0};
      // A timeout of 10000 ms and a poll error both give "".
      if (poll(&p, 1, 10000) <= 0) return "";
      char buf[256];
      const ssize_t n = read(stdout_, buf, sizeof buf);
      // At end of file, a partial line without a newline stays in buffer_ and is not returned.
      if (n <= 0) return "";
      buffer_.append(buf, static_cast<size_t>(n));
    }
  }
  void CloseStdin() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
  }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    // Resetting pid_ stops the destructor from killing a process that was already reaped.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Kill() {
    kill(pid_, SIGKILL);
    Wait();
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string buffer_;
};
