/*
 * Reads a whole regular file into memory under a byte limit, refusing anything that is not a
 * regular file. It also reports an identity (device, inode, size, change and modification times in
 * nanoseconds) by which callers can notice changes. ReadRegularFile first checks the path, then
 * checks again with fstat on the opened descriptor, then reads up to end-of-file, growing the
 * buffer when the file has grown since.
 */
#include "win32/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>

namespace win32 {
namespace {

// For example, 2 s and 5 ns give 2000000005.
std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = static_cast<std::uint64_t>(st.st_size);
  id.changedNs = Nanoseconds(st.st_ctim);
  id.modifiedNs = Nanoseconds(st.st_mtim);
  return id;
}

// A size equal to maxBytes is accepted, and a negative size counts as too large.
ReadOutcome Classify(const struct stat& st, std::size_t maxBytes) {
  if (!S_ISREG(st.st_mode)) return ReadOutcome::kNotRegular;
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes)
    return ReadOutcome::kTooLarge;
  return ReadOutcome::kRead;
}

}  // namespace

// ENOENT and ENOTDIR mean absent. identity is written only when the result is kRead.
ReadOutcome CheckRegularFile(const std::string& path, std::size_t maxBytes,
                             FileIdentity& identity) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? ReadOutcome::kAbsent : ReadOutcome::kFailed;
  const ReadOutcome outcome = Classify(st, maxBytes);
  if (outcome == ReadOutcome::kRead) identity = IdentityOf(st);
  return outcome;
}

ReadOutcome ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes,
                            FileIdentity* identity) {
  FileIdentity before;
  // Looked at before it is opened: opening a FIFO or a device may wait or act.
  if (const ReadOutcome outcome = CheckRegularFile(path, maxBytes, before);
      outcome != ReadOutcome::kRead)
    return outcome;
  // Without waiting all the same: the path may have become a FIFO since.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadOutcome::kAbsent : ReadOutcome::kFailed;
  struct stat st {};
  // fstat applies the checks to what was actually opened, in case the path was replaced after the
  // first check.
  ReadOutcome outcome = fstat(fd, &st) == 0 ? Classify(st, maxBytes) : ReadOutcome::kFailed;
  std::string read;
  try {
    if (outcome == ReadOutcome::kRead) read.resize(static_cast<std::size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    outcome = ReadOutcome::kFailed;
  }
  // To the end, which a file growing meanwhile moves: one byte past the bound is enough to
  // refuse it.
  const std::size_t past = maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes;
  std::size_t got = 0;
  // When the buffer is full and already holds more than maxBytes, the file is too large. Otherwise
  // the buffer grows by 16384, capped at past. With maxBytes 100 and st_size 50 on a file that has
  // grown, 50 bytes fill, the buffer grows to 101, and 101 > 100 gives kTooLarge.
  while (outcome == ReadOutcome::kRead) {
    if (got == read.size()) {
      if (read.size() > maxBytes) {
        outcome = ReadOutcome::kTooLarge;
        break;
      }
      try {
        read.resize(std::min(past, read.size() + 16384));
      } catch (const std::bad_alloc&) {
        outcome = ReadOutcome::kFailed;
        break;
      }
    }
    const ssize_t n = ::read(fd, read.data() + got, read.size() - got);
    // A read interrupted by a signal is retried, and a read of 0 is end-of-file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) outcome = ReadOutcome::kFailed;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  if (outcome != ReadOutcome::kRead) return outcome;
  read.resize(got);
  bytes = std::move(read);
  // The identity comes from the fstat taken before reading, matching the descriptor that was read.
  if (identity != nullptr) *identity = IdentityOf(st);
  return ReadOutcome::kRead;
}

}  // namespace win32
