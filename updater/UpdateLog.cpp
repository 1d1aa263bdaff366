/*
 * Writes the updater's log lines to one shared file, guarded by a process-wide mutex.
 * UpdateLogOpen and UpdateLogClose count opens: the file is trimmed only on the first open and
 * closed only on the last. UpdateLogA and UpdateLogW filter by level, format the message and cut
 * it to length. Emit then adds a header built from the tag, the cached version, the local time and
 * the ids. Debug-level lines go only to the debugger output; the rest reach the file through
 * UpdateLogWrite, which flushes after each write.
 */
#include "UpdateLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "win32/Debug.h"
#include "win32/Folders.h"
#include "win32/Format.h"
#include "win32/Module.h"
#include "win32/Process.h"
#include "win32/Strings.h"
#include "win32/Thread.h"
#include "win32/Time.h"
#include "win32/Version.h"

namespace {

// The lock lives as long as the process: workers may still log while the main thread closes.
std::mutex g_lock;
// Shared by every open. It is null while no open has succeeded or after the last close, and
// UpdateLogWrite then returns false.
std::FILE* g_file = nullptr;
// Counts successful opens not yet matched by a close. Only the step from 0 to 1 trims the file,
// and only the step from 1 to 0 closes it.
int g_openCount = 0;
bool g_debug = false;
// Set by UpdateLogOpen. It holds 20 characters plus the terminator, and Header copies it whole.
char g_tag[21] = "";
// Cached file version of the updater; it stays all zeros until RefreshVersion reads one.
WORD g_version[4] = {0, 0, 0, 0};

// Messages are cut to this many bytes (narrow) or characters (wide), terminator included.
constexpr std::size_t kMessageLimit = 10240;

// Each name is padded to seven characters so the columns line up. Any level outside the enum
// prints as Error.
const char* LevelText(int level) {
  switch (level) {
    case kUpdateLogDetail:
      return "Detail ";
    case kUpdateLogDebug:
      return "Debug  ";
    case kUpdateLogInfo:
      return "Info   ";
    case kUpdateLogWarn:
      return "Warn   ";
    default:
      return "Error  ";
  }
}

std::wstring OwnPath() {
  WCHAR path[MAX_PATH * 4] = L"";
  GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  return path;
}

// The updater's own file version; one whose revision is 0 is read again for every line.
// Called with the lock held.
void RefreshVersion() {
  if (g_version[3] != 0) return;
  const std::wstring self = OwnPath();
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(self.c_str(), &handle);
  if (size == 0) return;
  std::vector<BYTE> block(size);
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoW(self.c_str(), handle, size, block.data()) ||
      !VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID*>(&info), &length) || !info)
    return;
  g_version[0] = HIWORD(info->dwFileVersionMS);
  g_version[1] = LOWORD(info->dwFileVersionMS);
  g_version[2] = HIWORD(info->dwFileVersionLS);
  g_version[3] = LOWORD(info->dwFileVersionLS);
}

// Keeps only the tail of an oversized log.
void TrimLog(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // A log up to kUpdateLogTrimBytes is left as it is, and so is one whose size cannot be read. The
  // trim size exceeds the keep size, so the negative seek below lands inside the file.
  if (ec || static_cast<long long>(size) <= kUpdateLogTrimBytes) return;
  std::string tail(static_cast<std::size_t>(kUpdateLogKeepBytes), '\0');
  {
    std::ifstream in(path, std::ios::binary);
    in.seekg(-kUpdateLogKeepBytes, std::ios::end);
    // A failed read returns before anything is removed, so the whole file stays in place.
    if (!in.read(tail.data(), static_cast<std::streamsize>(tail.size()))) return;
  }
  std::filesystem::remove(path, ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
}

std::string Header(int level) {
  // Workers log while the main thread opens the log (which sets the tag) and reads the version.
  char tag[sizeof g_tag];
  WORD version[4];
  {
    // The shared fields are copied under the lock and formatted after it is released.
    std::lock_guard<std::mutex> hold(g_lock);
    RefreshVersion();
    std::copy(std::begin(g_tag), std::end(g_tag), tag);
    std::copy(std::begin(g_version), std::end(g_version), version);
  }
  SYSTEMTIME t{};
  GetLocalTime(&t);
  char head[160];
  std::snprintf(head, sizeof head, "%s V%u.%u.%u.%u %s%4d_%02d_%02d %02d:%02d:%02d %5d %5d ", tag,
                version[0], version[1], version[2], version[3], LevelText(level), t.wYear, t.wMonth,
                t.wDay, t.wHour, t.wMinute, t.wSecond, static_cast<int>(GetCurrentProcessId()),
                static_cast<int>(GetCurrentThreadId()));
  return head;
}

void Emit(int level, const std::string& message) {
  std::string line = Header(level) + message + "\r\n";
  // Debug-level lines never reach the file: they go only to the debugger output, and only after
  // Wanted let them through in debug mode.
  if (level == kUpdateLogDebug) {
    OutputDebugStringA(line.c_str());
    return;
  }
  UpdateLogWrite(line.data(), line.size());
}

// Info, Warn and Error always pass. Detail and Debug pass only in debug mode, and Detail lines are
// then still written to the file.
bool Wanted(int level) {
  std::lock_guard<std::mutex> hold(g_lock);
  return level > kUpdateLogDebug || g_debug;
}

}  // namespace

std::wstring UpdaterDataFolder() {
  WCHAR appData[MAX_PATH] = L"";
  SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE);
  return std::wstring(appData) + L"/CVtembra";
}

void OpenUpdateLog() {
  std::string self = win32::ToUtf8(OwnPath());
  std::transform(self.begin(), self.end(), self.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The whole path is lowercased first, so any folder or file name containing "Debug" in any case
  // turns debug mode on.
  const bool debug = self.find("debug") != std::string::npos;
  if (!UpdateLogOpen(UpdaterDataFolder() + L"/update.log.txt", debug))
    OutputDebugStringA("cvtbUpdate open log fail\n");
}

bool UpdateLogOpen(const std::wstring& path, bool debug) {
  const std::filesystem::path file = win32::ToUtf8(path);
  std::lock_guard<std::mutex> hold(g_lock);
  // Only the first open trims, and it does so while no handle to the file is held.
  if (g_openCount == 0) TrimLog(file);
  // Every open resets the debug flag and the tag, so the latest open's flag applies to all
  // callers.
  g_debug = debug;
  std::snprintf(g_tag, sizeof g_tag, "%s", "CvUp");
  if (!g_file) {
    g_file = std::fopen(file.c_str(), "ab");
    // A failed open leaves the count unchanged, so it needs no matching close.
    if (!g_file) return false;
  }
  ++g_openCount;
  return true;
}

void UpdateLogClose() {
  std::lock_guard<std::mutex> hold(g_lock);
  // Extra closes are ignored instead of driving the count below zero.
  if (g_openCount == 0) return;
  if (--g_openCount == 0 && g_file) {
    std::fclose(g_file);
    g_file = nullptr;
  }
}

bool UpdateLogWrite(const char* bytes, std::size_t count) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_debug) OutputDebugStringA(std::string(bytes, count).c_str());
  if (!g_file) return false;
  const bool ok = std::fwrite(bytes, 1, count, g_file) == count;
  // Flushed after every line, so nothing written so far waits in the stdio buffer.
  std::fflush(g_file);
  return ok;
}

void UpdateLogA(int level, const char* format, ...) {
  if (!Wanted(level)) return;
  va_list args;
  va_start(args, format);
  std::string message = win32::FormatNarrowV(format, args);
  va_end(args);
  // A message of 10240 or more bytes is cut to 10239, which leaves room for the terminator within
  // kMessageLimit.
  if (message.size() >= kMessageLimit) message.resize(kMessageLimit - 1);
  Emit(level, message);
}

// The text goes through "%ls", so percent signs in it are printed rather than read as formats.
void UpdateLogLine(int level, const wchar_t* text) { UpdateLogW(level, L"%ls", text); }

void UpdateLogW(int level, const wchar_t* format, ...) {
  if (!Wanted(level)) return;
  va_list args;
  va_start(args, format);
  std::wstring message = win32::FormatWideV(format, args);
  va_end(args);
  if (message.size() >= kMessageLimit) message.resize(kMessageLimit - 1);
  // The wide message is converted to the system ANSI code page, so both entry points write the
  // same narrow encoding.
  Emit(level, win32::ToCodePage(CP_ACP, message));
}
