/*
 * Keeps one process-wide log state behind a mutex. OpenLog replaces the file, tag and detail flag,
 * and CloseLog closes the file. Both Log overloads format their text to UTF-8 and pass it to
 * Write. Write drops the text when no file is open, or when the level is below LOG_INFO and the
 * detail flag is off. Otherwise it turns line breaks into spaces and writes one timestamped line,
 * flushed at once.
 */
#include "tools/Tools.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "win32/Format.h"
#include "win32/Strings.h"
#include "win32/Thread.h"
#include "win32/Time.h"

namespace {

struct LogState {
  std::mutex lock;
  FILE* file = nullptr;
  std::string tag;
  bool detail = false;
};
LogState& State() {
  // Never deleted, so the state is not destroyed during static destruction at exit.
  static auto* state = new LogState;  // usable from crash handlers during exit
  return *state;
}

void Write(LogLevel level, std::string text) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.file == nullptr || (!s.detail && level < LOG_INFO)) return;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  SYSTEMTIME t;
  GetLocalTime(&t);
  std::fprintf(s.file, "%04u-%02u-%02u %02u:%02u:%02u.%03u %s %d [%u] %s\n", t.wYear, t.wMonth,
               t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, s.tag.c_str(),
               static_cast<int>(level), GetCurrentThreadId(), text.c_str());
  // Flushed after each line, so every line has left the stdio buffer before the call returns.
  std::fflush(s.file);
}

}  // namespace

bool OpenLog(LPCWSTR path, LPCSTR tag, bool detail) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.file) std::fclose(s.file);
  // Mode "ae" appends, and the glibc 'e' flag opens the file close-on-exec. A null path leaves the
  // log closed and returns false.
  s.file = path ? std::fopen(win32::ToUtf8(path).c_str(), "ae") : nullptr;
  s.tag = tag ? tag : "";
  s.detail = detail;
  return s.file != nullptr;
}

void Log(LogLevel level, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = win32::FormatNarrowV(format, args, CP_UTF8);
  va_end(args);
  Write(level, std::move(text));
}

void Log(LogLevel level, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = win32::FormatWideV(format, args, CP_UTF8);
  va_end(args);
  Write(level, win32::ToUtf8(text));
}

void CloseLog() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
}
