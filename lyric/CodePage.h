#pragma once
// The library's wide-to-GBK conversion, for callers that need code page 936 bytes (ZIP entry
// names, the lyric hash kept in 8-bit form).
#include <string>

#include "Export.h"

namespace velnor {

// Empty for an empty text; characters GBK cannot hold become the default character "?".
VERSADO_API std::string WideToGBK(const std::wstring& text);

}  // namespace velnor
