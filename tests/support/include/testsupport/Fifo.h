#pragma once
// A FIFO where a file is expected, and a guard that lets go of whoever waits on it: a reader
// that opens it as a file waits for a writer that never comes, so a test of one would hang
// instead of failing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "testsupport/Wait.h"

namespace testsupport {

// Makes a FIFO at the path; false when it cannot.
inline bool MakeFifo(const std::filesystem::path& path) { return mkfifo(path.c_str(), 0600) == 0; }

// Unless Done() comes within the bound, opens the FIFO as a writer and closes it again, over and
// over until Done(): a reader waiting in its open or its read then sees the end of the file and
// goes on. Released() tells whether anyone had to be let go.
class FifoReleaser {
 public:
  explicit FifoReleaser(std::filesystem::path fifo, std::chrono::milliseconds bound = kEventLimit)
      : fifo_(std::move(fifo)), thread_([this, bound] { Run(bound); }) {}
  ~FifoReleaser() {
    Done();
    thread_.join();
  }
  FifoReleaser(const FifoReleaser&) = delete;
  FifoReleaser& operator=(const FifoReleaser&) = delete;

  void Done() {
    std::lock_guard<std::mutex> hold(lock_);
    done_ = true;
    changed_.notify_all();
  }
  bool Released() {
    std::lock_guard<std::mutex> hold(lock_);
    return released_;
  }

 private:
  void Run(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> hold(lock_);
    if (changed_.wait_for(hold, bound, [this] { return done_; })) return;
    released_ = true;
    while (!done_) {
      // Read and write: an open that never waits, and a writer for every reader waiting.
      const int fd = open(fifo_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) close(fd);
      changed_.wait_for(hold, std::chrono::milliseconds(50), [this] { return done_; });
    }
  }

  std::filesystem::path fifo_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool done_ = false;
  bool released_ = false;
  std::thread thread_;
};

}  // namespace testsupport
