#pragma once
// The library's own log: every line goes to the debugger output and is appended to
// "sheenlab_log.txt" in the host's current folder.
namespace e {

inline constexpr const char* kLogDebug = "debug: ";
inline constexpr const char* kLogInfo = "info: ";
inline constexpr const char* kLogWarn = "warn: ";
inline constexpr const char* kLogError = "error: ";

void LogPrint(const char* level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Drains the GL error queue, one line per error naming the operation and the GL call.
void CheckGLError(const char* call, const char* operation);

}  // namespace e
