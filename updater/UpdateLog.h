#pragma once
// The updater's own text log, "update.log.txt" in the per-user data folder. Lines carry the
// module tag, the updater's version, the level, the local time, the process and thread ids.
#include <string>

#include "win32/Types.h"

enum UpdateLogLevel : int {
  kUpdateLogDetail = 0,
  kUpdateLogDebug = 1,
  kUpdateLogInfo = 2,
  kUpdateLogWarn = 3,
  kUpdateLogError = 4,
};

// Beyond this size the log is cut to its last kUpdateLogKeepBytes when it is opened.
inline constexpr long long kUpdateLogTrimBytes = 20971520;
inline constexpr long long kUpdateLogKeepBytes = 102400;

// Opens the log in the per-user data folder; debug output when the updater's own path contains
// "debug".
void OpenUpdateLog();
bool UpdateLogOpen(const std::wstring& path, bool debug);
// Every open is matched by one close; the last one closes the file.
void UpdateLogClose();
// printf formats with the Windows rules: in the wide form "%s" takes wide text.
void UpdateLogA(int level, const char* format, ...);
void UpdateLogW(int level, const wchar_t* format, ...);
// A finished text at the level; the updater makes it the downloader's log
// (SetHttpDownloadLogSink), so that the downloader's lines land here.
void UpdateLogLine(int level, const wchar_t* text);
// Writes a finished line (and echoes it to the debugger output in debug mode).
bool UpdateLogWrite(const char* bytes, std::size_t count);

// The per-user data folder: the roaming application-data folder + "/CVtembra".
std::wstring UpdaterDataFolder();
