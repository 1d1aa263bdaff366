#include "utility/Files.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "win32/Folders.h"
#include "win32/Module.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

namespace {

std::string Narrow(const std::wstring& path) { return win32::ToUtf8(path); }

}  // namespace

std::wstring GetSpecialDir(int csidl) {
  wchar_t path[MAX_PATH];
  return SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE) ? std::wstring(path) : L"";
}

std::wstring GetExeDir() { return win32::ProgramFolder(); }

std::wstring GetTempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && tmp[0] == '/' ? tmp : "/tmp";
  if (dir.back() != '/') dir += '/';
  return win32::FromUtf8(dir);
}

bool CreateAllDirectory(const std::wstring& path) { return NSFileHelper::CreateAllDirectory(path); }

namespace NSFileHelper {

bool CreateAllDirectory(const std::wstring& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(Narrow(path), ec);
  return fs::is_directory(Narrow(path), ec);
}

BOOL IsFileExist(const std::wstring& path) {
  struct stat st;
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
    if (g_freeSpaceReader) return g_freeSpaceReader(path);
  }
  struct statvfs st;
  if (statvfs(Narrow(path).c_str(), &st) != 0) return 0;
  return static_cast<ULONGLONG>(st.f_bavail) * st.f_frsize;
}

bool File2Buffer(const std::wstring& path, BYTE** buffer, DWORD* size) {
  if (buffer == nullptr || size == nullptr) return false;
  *buffer = nullptr;
  *size = 0;
  FILE* f = std::fopen(Narrow(path).c_str(), "rbe");
  if (f == nullptr) return false;
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0x7FFFFFFF) {
    std::fclose(f);
    return false;
  }
  const auto length = static_cast<size_t>(st.st_size);
  std::unique_ptr<BYTE[]> data(new BYTE[length + 1]);
  const size_t got = std::fread(data.get(), 1, length, f);
  std::fclose(f);
  if (got != length) return false;
  data[length] = 0;
  *buffer = data.release();
  *size = static_cast<DWORD>(length);
  return true;
}

}  // namespace NSFileHelper
