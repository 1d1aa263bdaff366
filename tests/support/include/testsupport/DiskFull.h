#pragma once
// A full disk for the calling process: while one of these lives, no file of the process may
// grow past `bytes` (writes beyond fail with EFBIG, as they would with ENOSPC on a full disk).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testsupport {

class DiskFull {
 public:
  explicit DiskFull(rlim_t bytes = 0) {
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~DiskFull() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }
  DiskFull(const DiskFull&) = delete;
  DiskFull& operator=(const DiskFull&) = delete;

 private:
  rlimit old_{};
  sighandler_t oldHandler_ = SIG_DFL;
};

// Runs work in a process of its own whose first write past `bytes` ends it (without a core
// file), as a run killed in the middle of a write ends; true when it ended so.
inline bool EndedMidWrite(const std::function<void()>& work, rlim_t bytes = 4096) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit none{0, 0}, few{bytes, bytes};
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_FSIZE, &few);
    signal(SIGXFSZ, SIG_DFL);
    work();
    _exit(0);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
         WTERMSIG(status) == SIGXFSZ;
}

}  // namespace testsupport
