#pragma once
// The one way files are replaced: the new bytes go to a temporary file beside the target,
// which is flushed to disk and then renamed over the target. A reader sees the old file or the
// new one, never a part; a failure at any step (a full disk, a lost rename) leaves the old file
// as it was and is reported.
#include <string>
#include <string_view>

#include "win32/Types.h"

namespace win32 {

// `path` is UTF-8. A file that exists keeps its permission bits; a new one is readable by its
// owner only. False on any failure, with the last error saying which
// (ERROR_PATH_NOT_FOUND, ERROR_DISK_FULL, ERROR_ACCESS_DENIED).
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace win32
