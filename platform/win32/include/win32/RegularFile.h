#pragma once
// Reading a whole file that a user or a disk may have turned into something else. Only a
// regular file (or a link to one) is read: a FIFO, a device, a folder or a socket is never
// opened for reading, so no read waits for a writer that never comes or runs on without end,
// and a file larger than the caller's bound is refused before its bytes are held.
#include <cstddef>
#include <cstdint>
#include <string>

namespace win32 {

// Which state of a file was read: a file replaced has another inode, one changed in place
// another change time (or size).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t changedNs = 0;   // status change, set by the system on every change
  std::int64_t modifiedNs = 0;  // contents
  bool operator==(const FileIdentity&) const = default;
};

enum class ReadOutcome {
  kRead,
  kAbsent,      // nothing at the path (or a link to nothing)
  kNotRegular,  // a FIFO, a device, a folder, a socket, or a link to one
  kTooLarge,    // more than the bound, then or while it was read
  kFailed,      // not readable (permissions, an I/O error, no memory)
};

// `path` is UTF-8. On kRead, `bytes` holds the file and `identity` (when given) the state read.
ReadOutcome ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes,
                            FileIdentity* identity = nullptr);
// What ReadRegularFile would find, from the file's status alone (nothing is opened); kRead
// means a regular file within the bound, whose state goes to `identity`.
ReadOutcome CheckRegularFile(const std::string& path, std::size_t maxBytes, FileIdentity& identity);

}  // namespace win32
