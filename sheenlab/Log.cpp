/*
 * Formats one log line behind its level prefix, sends it to the debugger output, then appends it
 * to the log file. CheckGLError turns each pending GL error into one such error line.
 */
#include "Log.h"

#include <GL/glew.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Checks.h"
#include "win32/Debug.h"

namespace e {

void LogPrint(const char* level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list sizing;
  // vsnprintf uses up a va_list, so the size is measured on a copy and args stays fresh for the
  // real write.
  va_copy(sizing, args);
  const int n = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  if (n < 0) {
    va_end(args);
    return;
  }
  const std::size_t prefix = std::strlen(level);
  // The spare 32 bytes leave room for the newline strcat adds and for the terminator.
  std::vector<char> line(prefix + static_cast<std::size_t>(n) + 32);
  std::memcpy(line.data(), level, prefix);
  std::vsnprintf(line.data() + prefix, line.size() - prefix, format, args);
  va_end(args);
  std::strcat(line.data(), "\n");
  OutputDebugStringA(line.data());
  FILE* f = std::fopen("sheenlab_log.txt", "a+");
  // No assert here, in the debug build either: a host whose current folder is not writable
  // would be ended for a line the debugger output has already received.
  if (f == nullptr) return;
  std::fputs(line.data(), f);
  std::fclose(f);
}

void CheckGLError(const char* call, const char* operation) {
  for (GLenum err = glGetError(); err != GL_NO_ERROR; err = glGetError()) {
    const char* format = "%s %s : Unknown(0x%x)";
    switch (err) {
      case 0x500:
        format = "%s %s : GL_INVALID_ENUM(0x%x)";
        break;
      case 0x501:
        format = "%s %s : GL_INVALID_VALUE(0x%x)";
        break;
      case 0x502:
        format = "%s %s : GL_INVALID_OPERATION(0x%x)";
        break;
      case 0x503:
        format = "%s %s : GL_STACK_OVERFLOW(0x%x)";
        break;
      case 0x504:
        format = "%s %s : GL_STACK_UNDERFLOW(0x%x)";
        break;
      case 0x505:
        format = "%s %s : GL_OUT_OF_MEMORY(0x%x)";
        break;
      default:
        break;
    }
    // Operation comes before call: operation "draw" and call "glDrawArrays" with 0x502 log "error:
    // draw glDrawArrays : GL_INVALID_OPERATION(0x502)".
    LogPrint(kLogError, format, operation, call, err);
  }
}

}  // namespace e
