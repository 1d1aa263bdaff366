#pragma once
// Whether the beauty filter can draw on a window, asked of a small program in a process of its
// own: the GL driver the probe loads (tens of megabytes that stay mapped once loaded) is never
// loaded into the program that asks.
#include <string>

#include "win32/Types.h"

namespace prismade {

// The answering program, beside the running program.
std::wstring GlCheckProgram();

// The answer of `program` for the window. A program that is missing, fails, crashes or does not
// answer within a minute answers no, as a probe that fails does.
bool AskGlSupport(const std::wstring& program, HWND window);

// AskGlSupport of GlCheckProgram, asked once per window surface: the driver does not change
// while the program runs, and each ask costs the start of a process that loads it. Only a
// program that really answered is remembered.
bool GlSupport(HWND window);

}  // namespace prismade
