/*
 * Appends numbered, time-stamped UTF-8 lines to one file per writing thread, in a log folder under
 * the per-user application-data folder. The first WritePlayLog call in a process creates that
 * folder and prunes old log files from it. When that setup fails, the stored folder stays empty
 * and every later line is dropped. UrlForPlayLog trims URLs before they are logged.
 */
#include "PlayLog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "win32/Folders.h"
#include "win32/Format.h"
#include "win32/Strings.h"
#include "win32/Thread.h"
#include "win32/Time.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kPlayLogAge = std::chrono::hours(24);

std::string g_playLogFolder;  // UTF-8, with a trailing separator; empty when unusable
// call_once runs the setup exactly once, even when several threads log at the same moment, and
// every later call sees its result.
std::once_flag g_playLogSetUp;
std::atomic<int> g_playLogLine{0};

void SetUpPlayLogFolder() {
  wchar_t appData[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE)) return;
  const std::string folder = win32::ToUtf8(appData) + "/CVtembra/playlog/";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return;
  g_playLogFolder = folder;
  CleanPlayLogFolder(folder);
}

// The play log's own files: a writing thread's id in decimal, then ".log".
bool IsPlayLogName(const std::string& name) {
  constexpr std::string_view kExtension = ".log";
  // A bare ".log" is refused; "1234.log" passes and "a1.log" fails.
  if (name.size() <= kExtension.size() || !name.ends_with(kExtension)) return false;
  return std::all_of(name.begin(), name.end() - kExtension.size(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void WritePlayLog(const std::wstring& message) {
  std::call_once(g_playLogSetUp, SetUpPlayLogFolder);
  // The number is drawn before the folder check, so it counts every call in the process across all
  // threads, whether or not the line is written.
  const int line = g_playLogLine.fetch_add(1);
  if (g_playLogFolder.empty()) return;
  const std::string file = win32::FormatNarrow("%s%u.log", g_playLogFolder.c_str(),
                                               static_cast<unsigned>(GetCurrentThreadId()));
  SYSTEMTIME t{};
  GetLocalTime(&t);
  const std::string prefix =
      win32::FormatNarrow("%d\t%02u-%02u-%02u %02u:%02u:%02u.%03u ", line, t.wYear, t.wMonth,
                          t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  FILE* out = std::fopen(file.c_str(), "a");
  if (out == nullptr) return;
  const std::string text = prefix + win32::ToUtf8(message);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
}

void CleanPlayLogFolder(const std::string& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  // Files last written more than 24 hours before this moment are removed.
  const auto limit = fs::file_time_type::clock::now() - kPlayLogAge;
  for (const fs::directory_entry& entry : it) {
    // symlink_status is the entry itself: a link to a folder is not entered.
    const fs::file_status status = entry.symlink_status(ec);
    if (ec) continue;
    if (fs::is_directory(status)) {
      CleanPlayLogFolder(entry.path().string());
      continue;
    }
    // Links are left alone: their targets lie outside the folder. Other names are not the log's.
    if (!fs::is_regular_file(status) || !IsPlayLogName(entry.path().filename().string())) continue;
    const fs::file_time_type written = fs::last_write_time(entry.path(), ec);
    if (!ec && written < limit) fs::remove(entry.path(), ec);
  }
}

std::wstring UrlForPlayLog(const std::wstring& url) {
  // For example, "a/b?k=v#f" becomes "a/b"; a URL with neither sign is returned whole.
  const size_t cut = url.find_first_of(L"?#");
  return cut == std::wstring::npos ? url : url.substr(0, cut);
}
