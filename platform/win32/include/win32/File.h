#pragma once
// Files through handles. Sharing follows the target platform closely enough for the program's
// needs: a handle opened without sharing (or for writing without FILE_SHARE_WRITE) excludes
// every other open of the same file through CreateFileW, in this process or another one, and
// is refused while such an open exists (ERROR_SHARING_VIOLATION). CREATE_ALWAYS only empties a
// file it was allowed to open.
#include <memory>
#include <string>

#include "win32/Handle.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
               LPOVERLAPPED overlapped);
DWORD GetFileSize(HANDLE file, LPDWORD high);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
// Creation time is kept only as far as the file system keeps one: it is not stored here.
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* access,
                 const FILETIME* write);
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* access, FILETIME* write);
// One level: the parent must exist. An existing path fails with ERROR_ALREADY_EXISTS.
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
// FILE_ATTRIBUTE_DIRECTORY or FILE_ATTRIBUTE_NORMAL; INVALID_FILE_ATTRIBUTES when there is
// nothing at the path.
DWORD GetFileAttributesW(LPCWSTR path);
// Files only; a missing file fails with ERROR_FILE_NOT_FOUND.
BOOL DeleteFileW(LPCWSTR path);
// The copy is written beside the target into a temporary (see win32/FileReplace.h) and put in
// place only when whole, so a failed copy leaves the old target as it was and nothing beside
// it. A target named like a program (".exe") is made runnable by its owner, as the name makes
// it on Windows.
BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists);

namespace win32 {
namespace detail {
class TemporaryFile;
}  // namespace detail

// A copy of a file to read and drop: a temporary beside `target` (named as every temporary is,
// see win32/FileReplace.h), held for as long as this object lives, so no sweep takes it, and
// removed with it. One a killed process left goes with the next sweep of its folder.
class TemporaryCopy {
 public:
  TemporaryCopy(const std::wstring& existing, const std::wstring& target);
  ~TemporaryCopy();
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;

  // Empty when the copy could not be made, with the last error saying why, as CopyFileW's.
  const std::wstring& Path() const { return path_; }

 private:
  std::unique_ptr<detail::TemporaryFile> temporary_;
  std::wstring path_;
};
}  // namespace win32
