#pragma once
// Debugger output. Lines go to stderr when CVTB_DEBUG_OUTPUT is set in the environment, and to
// a sink that tests install to read them.
#include <functional>
#include <string_view>

#include "win32/Types.h"

void OutputDebugStringA(LPCSTR text);
// Wide text is written as UTF-8.
void OutputDebugStringW(LPCWSTR text);

namespace win32 {

// Receives every debugger text (UTF-8) until replaced; an empty function removes it.
void SetDebugOutputSink(std::function<void(std::string_view)> sink);

}  // namespace win32
