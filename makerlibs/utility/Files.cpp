/*
 * Helpers for files and folders that take wide paths and convert them to UTF-8 through Narrow
 * before each POSIX or std::filesystem call. Shell dialogs and version queries go through the
 * Win32 layer. Failures show as empty strings, 0 or false, never as exceptions. Free-space queries
 * go to a reader installed with SetDiskFreeSpaceReader when one is set, guarded by its own mutex.
 */
#include "utility/Files.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "win32/Folders.h"
#include "win32/Module.h"
#include "win32/Path.h"
#include "win32/Strings.h"
#include "win32/Version.h"

namespace fs = std::filesystem;

namespace {

std::string Narrow(const std::wstring& path) { return win32::ToUtf8(path); }

}  // namespace

std::wstring GetSpecialDir(int csidl) {
  wchar_t path[MAX_PATH];
  // Empty when the shell cannot give the folder; the buffer holds MAX_PATH characters.
  return SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE) ? std::wstring(path) : L"";
}

std::wstring GetExeDir() { return win32::ProgramFolder(); }

std::wstring GetTempDir() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, path);
  // GetTempPathW returns 0 on failure, or the size it needs when the buffer is too small, so 0 and
  // any length of MAX_PATH or more both give an empty string.
  return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

bool CreateAllDirectory(const std::wstring& path) { return NSFileHelper::CreateAllDirectory(path); }

namespace NSFileHelper {

bool CreateAllDirectory(const std::wstring& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(Narrow(path), ec);
  // Success means a directory stands there afterwards, so an existing folder gives true and a file
  // in its place gives false; this check covers the error code left in ec.
  return fs::is_directory(Narrow(path), ec);
}

BOOL IsFileExist(const std::wstring& path) {
  struct stat st;
  // Anything stat finds that is not a directory counts, including devices and links to regular
  // files.
  return stat(Narrow(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

BOOL IsDirExist(const std::wstring& path) {
  struct stat st;
  return stat(Narrow(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

std::mutex g_freeSpaceLock;
DiskFreeSpaceReader g_freeSpaceReader;

}  // namespace

void SetDiskFreeSpaceReader(DiskFreeSpaceReader reader) {
  std::lock_guard<std::mutex> lock(g_freeSpaceLock);
  g_freeSpaceReader = std::move(reader);
}

ULONGLONG GetDiskFreeSpaceInByte(const std::wstring& path) {
  {
    std::lock_guard<std::mutex> lock(g_freeSpaceLock);
    // The reader, when set, replaces statvfs entirely. It is called while the lock is held, so it
    // must not call SetDiskFreeSpaceReader.
    if (g_freeSpaceReader) return g_freeSpaceReader(path);
  }
  struct statvfs st;
  if (statvfs(Narrow(path).c_str(), &st) != 0) return 0;
  // Space available to unprivileged users, for example 1000 free blocks of 4096 bytes give
  // 4096000. A failed statvfs also gives 0, so 0 cannot tell a full disk from a bad path.
  return static_cast<ULONGLONG>(st.f_bavail) * st.f_frsize;
}

bool File2Buffer(const std::wstring& path, BYTE** buffer, DWORD* size) {
  // The outputs are cleared first, so on any later failure the caller sees null and 0.
  if (buffer == nullptr || size == nullptr) return false;
  *buffer = nullptr;
  *size = 0;
  FILE* f = std::fopen(Narrow(path).c_str(), "rbe");
  if (f == nullptr) return false;
  struct stat st;
  // Only regular files of up to 0x7FFFFFFF bytes are read, which keeps the size within a DWORD and
  // length + 1 from overflowing.
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0x7FFFFFFF) {
    std::fclose(f);
    return false;
  }
  const auto length = static_cast<size_t>(st.st_size);
  // One extra byte holds a terminating zero that size does not count, so text contents can be read
  // as a C string.
  std::unique_ptr<BYTE[]> data(new BYTE[length + 1]);
  const size_t got = std::fread(data.get(), 1, length, f);
  std::fclose(f);
  // A short read fails the call, and the unique_ptr frees the buffer.
  if (got != length) return false;
  data[length] = 0;
  *buffer = data.release();
  *size = static_cast<DWORD>(length);
  // The caller owns *buffer, allocated with new[], and frees it with delete[].
  return true;
}

ULONGLONG GetFileSize(const std::wstring& path) {
  struct stat st;
  // A missing path and a non-regular entry both give 0, the same as an empty file.
  if (stat(Narrow(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<ULONGLONG>(st.st_size);
}

std::wstring GetLastName(const std::wstring& path) {
  // Both separators count, so "a\b/c.txt" gives "c.txt"; a trailing separator gives an empty name.
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

namespace {

// Appends regular files, and folders when includeFolders is set, sorted within each folder. Each
// folder is listed before its own contents.
void CollectSubPaths(const fs::path& folder, std::list<std::wstring>& paths, int depth,
                     int maxDepth, bool includeFolders) {
  std::error_code ec;
  std::vector<fs::path> entries;
  // An unreadable folder or an iteration error ends that folder's listing with whatever was read
  // so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path());
  std::sort(entries.begin(), entries.end());
  for (const fs::path& entry : entries) {
    // symlink_status does not follow links, so links to folders or files are neither listed nor
    // entered.
    const fs::file_status status = fs::symlink_status(entry, ec);
    if (fs::is_directory(status)) {
      if (includeFolders) paths.push_back(win32::FromPath(entry));
      // The root's entries are at depth 1: with maxDepth 1, subfolders are listed but not entered,
      // and with maxDepth 0 there is no limit.
      if (maxDepth == 0 || depth < maxDepth)
        CollectSubPaths(entry, paths, depth + 1, maxDepth, includeFolders);
    } else if (fs::is_regular_file(status)) {
      paths.push_back(win32::FromPath(entry));
    }
  }
}

}  // namespace

bool GetSubPaths(const std::wstring& folder, std::list<std::wstring>& paths, int maxDepth,
                 int includeFolders) {
  std::error_code ec;
  const fs::path root(Narrow(folder));
  // False only when folder is not a directory; paths is appended to, not cleared.
  if (!fs::is_directory(root, ec)) return false;
  CollectSubPaths(root, paths, 1, maxDepth, includeFolders != 0);
  return true;
}

std::wstring BrowseForFolder(const std::wstring& title, UINT flags, HWND owner) {
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.lpszTitle = title.c_str();
  info.ulFlags = flags;
  LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
  // A cancelled dialog gives an empty string.
  if (chosen == nullptr) return L"";
  wchar_t path[MAX_PATH] = L"";
  const BOOL ok = SHGetPathFromIDListW(chosen, path);
  // The item list from the dialog is freed whether or not a path was found.
  CoTaskMemFree(chosen);
  return ok ? std::wstring(path) : L"";
}

bool GetFileVersion(const std::wstring& path, int& major, int& minor, int& build, int& revision) {
  // Zeroed first, so every failure leaves all four at 0.
  major = minor = build = revision = 0;
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return false;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return false;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID*>(&info), &length) ||
      info == nullptr || length < sizeof(VS_FIXEDFILEINFO))
    return false;
  // Each DWORD holds two 16-bit parts: a dwFileVersionMS of 0x00020003 gives major 2 and minor 3.
  major = static_cast<int>(info->dwFileVersionMS >> 16);
  minor = static_cast<int>(info->dwFileVersionMS & 0xFFFF);
  build = static_cast<int>(info->dwFileVersionLS >> 16);
  revision = static_cast<int>(info->dwFileVersionLS & 0xFFFF);
  return true;
}

}  // namespace NSFileHelper
