#pragma once
// A full disk for the calling process: while one of these lives, no file of the process may
// grow past `bytes` (writes beyond fail with EFBIG, as they would with ENOSPC on a full disk).
#include <signal.h>
#include <sys/resource.h>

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

}  // namespace testsupport
