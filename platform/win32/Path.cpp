/*
 * Converts between wide strings and std::filesystem paths, passing through UTF-8 in both
 * directions.
 */
#include "win32/Path.h"

#include "win32/Strings.h"

namespace win32 {

std::filesystem::path ToPath(std::wstring_view text) { return std::filesystem::path(ToUtf8(text)); }

std::wstring FromPath(const std::filesystem::path& path) { return FromUtf8(path.native()); }

}  // namespace win32
