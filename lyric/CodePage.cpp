/*
 * Converts wide text to GBK bytes; empty text gives an empty string.
 */
#include "CodePage.h"

#include "win32/Strings.h"

namespace velnor {

std::string WideToGBK(const std::wstring& text) {
  if (text.empty()) return {};
  return win32::ToCodePage(CP_GBK, text);
}

}  // namespace velnor
