#pragma once
// The one way between the program's wide text and std::filesystem paths. File names here are
// UTF-8 bytes; std::filesystem would convert wide text with the C++ locale, which the program
// never sets, and throw on the first character outside ASCII. scripts/check-format refuses any
// other construction of a path from wide text.
#include <filesystem>
#include <string>
#include <string_view>

namespace win32 {

std::filesystem::path ToPath(std::wstring_view text);
// Bytes that are not UTF-8 come back as U+FFFD.
std::wstring FromPath(const std::filesystem::path& path);

}  // namespace win32
