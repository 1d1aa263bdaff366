#include "SourceLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "win32/Debug.h"

// Until the program's log library is in the tree, lines go to the debugger output with their
// level in front.
void SourceLog(int level, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const std::string line = "[CorvaneSource " + std::to_string(level) + "] " + text + "\n";
  OutputDebugStringA(line.c_str());
}
