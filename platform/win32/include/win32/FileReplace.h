#pragma once
// The one way files are replaced: the new bytes go to a temporary file beside the target,
// which is flushed to disk (unless it lasts only the session) and then renamed over the target.
// A reader sees the old file or the new one, never a part; a failure at any step (a full disk,
// a lost rename) leaves the old file as it was and is reported.
//
// Every temporary file the program writes beside a target (here, in CopyFileW and in a
// TemporaryCopy) is named ".<target's name>.cvtb~" and six letters or digits, and is locked by
// its writer until it is renamed over the target or removed. One that nobody holds was left by a
// writer that was killed; names of any other form are never a temporary's.
#include <string>
#include <string_view>
#include <vector>

#include "win32/Types.h"

namespace win32 {

// How long a file must last.
enum class Lasting {
  kOnDisk,  // beyond the program and a crash of the machine: flushed before it replaces
  // Only as long as the session: a file in the runtime folder about a running process (a
  // window's directory entry, the instance record). Readers still see a whole file, but the
  // flush, a millisecond or more per write here, buys nothing.
  kThisSession,
};

// `path` is UTF-8. A file that exists keeps its permission bits; a new one is readable by its
// owner only. A link to a regular file stays a link: the file it leads to is replaced, in its
// own folder. False on any failure, with the last error saying which
// (ERROR_PATH_NOT_FOUND, ERROR_DISK_FULL, ERROR_ACCESS_DENIED).
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                           Lasting lasting = Lasting::kOnDisk);

// Whether a file name (without folder) is of a temporary's form; of `target`'s (a name too)
// when that is given.
bool IsTemporaryName(std::string_view name, std::string_view target = {});

// Removes the temporaries in `folder` (UTF-8) that no writer holds, only those of `target`
// when that is given; links and folders so named are left alone. Returns the names removed.
std::vector<std::string> RemoveLeftTemporaries(const std::string& folder,
                                               std::string_view target = {});

// Moves whatever is at `path` (a file, a FIFO, a link itself, not what it points to) to the
// first free name of "<path>.bad", "<path>.bad2", "<path>.bad3" ... beside it, never over
// another. Returns the new path; empty, with the last error set, when nothing could be moved.
std::string SetFileAside(const std::string& path);

}  // namespace win32
