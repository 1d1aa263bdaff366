// Files over file descriptors; sharing modes become advisory flock locks, which every open
// through CreateFileW takes, so they hold between processes too.
#include "win32/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <string_view>

#include "KernelObject.h"
#include "TemporaryFile.h"
#include "win32/Error.h"
#include "win32/Strings.h"
#include "win32/Time.h"

namespace {

// Owns one open descriptor and the flock taken on it. CreateFileW registers it as a handle, and
// FileOf finds it again.
class FileObject : public win32::detail::KernelObject {
 public:
  explicit FileObject(int fd) : fd(fd) {}
  // Closing the descriptor also drops the flock taken at open, so the sharing lock lasts exactly
  // as long as this object.
  ~FileObject() override { close(fd); }
  int fd;
};

// Each handle-taking function below starts here. A failed lookup sets ERROR_INVALID_HANDLE, so
// callers only return their failure value.
std::shared_ptr<FileObject> FileOf(HANDLE h) {
  auto f = win32::detail::Lookup<FileObject>(h);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

// Maps an errno from a call on path to the nearest Windows error; any errno not listed reads as
// ERROR_ACCESS_DENIED.
DWORD ErrorFromErrno(int e, const std::string& path) {
  switch (e) {
    case ENOENT: {
      // ENOENT is split by whether the parent exists. For "/a/b/c", a missing "/a/b" gives
      // ERROR_PATH_NOT_FOUND and an existing one gives ERROR_FILE_NOT_FOUND; "/c" and names with
      // no slash give the latter.
      const size_t slash = path.rfind('/');
      struct stat st {};
      if (slash != std::string::npos && slash > 0 && stat(path.substr(0, slash).c_str(), &st) != 0)
        return ERROR_PATH_NOT_FOUND;
      return ERROR_FILE_NOT_FOUND;
    }
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ERROR_DISK_FULL;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

// Converts 100-nanosecond ticks since the FILETIME epoch to a timespec. A null time becomes
// UTIME_OMIT, so futimens leaves that time as it is.
timespec ToTimespec(const FILETIME* t) {
  if (t == nullptr) return timespec{0, UTIME_OMIT};
  const std::uint64_t v = (static_cast<std::uint64_t>(t->dwHighDateTime) << 32) | t->dwLowDateTime;
  // The constant is the distance between the FILETIME epoch and the Unix epoch, in 100-nanosecond
  // ticks.
  const std::int64_t sinceUnix = static_cast<std::int64_t>(v) - 116444736000000000LL;
  timespec ts{};
  ts.tv_sec = sinceUnix / 10000000;
  ts.tv_nsec = (sinceUnix % 10000000) * 100;
  // Division truncates toward zero, so a time before the Unix epoch leaves a negative remainder:
  // sinceUnix -1 gives 0 s and -100 ns, corrected here to -1 s and 999999900 ns.
  if (ts.tv_nsec < 0) {
    ts.tv_nsec += 1000000000;
    ts.tv_sec -= 1;
  }
  return ts;
}

// The inverse of ToTimespec, with nanoseconds truncated to whole ticks: 1 s and 250 ns give
// 10000002 ticks plus the epoch offset, then split into low and high words.
FILETIME FromTimespec(const timespec& ts) {
  const std::uint64_t v =
      static_cast<std::uint64_t>(ts.tv_sec * 10000000LL + ts.tv_nsec / 100 + 116444736000000000LL);
  return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

}  // namespace

// Opens, locks and, when asked, truncates, in that order. The security attributes, flags and
// template are ignored.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD disposition, DWORD, HANDLE) {
  if (path == nullptr || *path == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::string p = win32::ToUtf8(path);
  const bool read = (access & GENERIC_READ) != 0, write = (access & GENERIC_WRITE) != 0;
  // Access with neither the read nor the write bit still opens read-only, since open needs one of
  // its three modes.
  int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
  switch (disposition) {
    case CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING:
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  // Checked before open so the result can report ERROR_ALREADY_EXISTS, and so a directory is
  // refused with ERROR_ACCESS_DENIED whatever the disposition.
  struct stat st {};
  const bool existed = stat(p.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // Created files get 0644, narrowed by the process umask.
  const int fd = open(p.c_str(), flags, 0644);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno, p));
    return INVALID_HANDLE_VALUE;
  }
  // Sharing nothing, or writing without FILE_SHARE_WRITE, takes an exclusive lock. A write handle
  // with only FILE_SHARE_READ therefore shuts out readers too, while two readers with
  // FILE_SHARE_READ coexist. LOCK_NB makes a held lock fail at once instead of waiting.
  const bool exclusive = shareMode == 0 || (write && !(shareMode & FILE_SHARE_WRITE));
  if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    close(fd);
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  // Truncation happens here rather than through O_TRUNC, so an open refused for sharing leaves the
  // other holder's contents intact.
  if ((disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && ftruncate(fd, 0) != 0) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // As on Windows, CREATE_ALWAYS and OPEN_ALWAYS report an existing file this way.
  SetLastError((existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS))
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return win32::detail::AddHandle(std::make_shared<FileObject>(fd));
}

// Reads until toRead bytes arrive or the file ends: asking for 100 bytes of a 40-byte file returns
// TRUE with 40. *read is zeroed first, so a failed call reports nothing read.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED) {
  auto f = FileOf(file);
  if (read != nullptr) *read = 0;
  if (!f) return FALSE;
  size_t done = 0;
  while (done < toRead) {
    const ssize_t n = ::read(f->fd, static_cast<char*>(buffer) + done, toRead - done);
    // An interrupted read is retried rather than reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (read != nullptr) *read = static_cast<DWORD>(done);
  return TRUE;
}

// Writes the whole buffer, retrying interrupted writes. On failure, *written still tells how many
// bytes went out.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED) {
  auto f = FileOf(file);
  if (written != nullptr) *written = 0;
  if (!f) return FALSE;
  size_t done = 0;
  while (done < toWrite) {
    const ssize_t n = ::write(f->fd, static_cast<const char*>(buffer) + done, toWrite - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SetLastError(errno == ENOSPC ? 112u /* ERROR_DISK_FULL */ : ERROR_ACCESS_DENIED);
      if (written != nullptr) *written = static_cast<DWORD>(done);
      return FALSE;
    }
    done += static_cast<size_t>(n);
  }
  if (written != nullptr) *written = static_cast<DWORD>(done);
  return TRUE;
}

// Returns the low 32 bits of the size and stores the high bits in *high: 0x100000010 bytes give
// 0x10 with *high 1.
DWORD GetFileSize(HANDLE file, LPDWORD high) {
  auto f = FileOf(file);
  struct stat st {};
  if (!f || fstat(f->fd, &st) != 0) return INVALID_FILE_SIZE;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (high != nullptr) *high = static_cast<DWORD>(size >> 32);
  // Cleared on success, so a caller can tell a low part equal to INVALID_FILE_SIZE from a failure.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  auto f = FileOf(file);
  if (!f) return INVALID_SET_FILE_POINTER;
  // With a high part, the low part is taken unsigned: low -1 and high 0 mean 0xFFFFFFFF forward.
  // Without one, distance is sign-extended, so -1 moves one byte back.
  const off_t offset = distanceHigh != nullptr
                           ? static_cast<off_t>((static_cast<std::int64_t>(*distanceHigh) << 32) |
                                                static_cast<DWORD>(distance))
                           : static_cast<off_t>(distance);
  // Any method other than FILE_CURRENT or FILE_END seeks from the start.
  const int whence = method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : SEEK_SET;
  const off_t pos = lseek(f->fd, offset, whence);
  if (pos < 0) {
    SetLastError(131u);  // ERROR_NEGATIVE_SEEK
    return INVALID_SET_FILE_POINTER;
  }
  // The new position is returned split the same way the offset came in.
  if (distanceHigh != nullptr)
    *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(pos) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(static_cast<std::uint64_t>(pos) & 0xFFFFFFFFu);
}

// The creation time is ignored. futimens takes the access time first, then the modification time.
BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME* access, const FILETIME* write) {
  auto f = FileOf(file);
  if (!f) return FALSE;
  const timespec times[2] = {ToTimespec(access), ToTimespec(write)};
  if (futimens(f->fd, times) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* access, FILETIME* write) {
  auto f = FileOf(file);
  struct stat st {};
  if (!f || fstat(f->fd, &st) != 0) return FALSE;
  // Creation is reported from the modification time, the same value as the write time.
  if (creation != nullptr) *creation = FromTimespec(st.st_mtim);
  if (access != nullptr) *access = FromTimespec(st.st_atim);
  if (write != nullptr) *write = FromTimespec(st.st_mtim);
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string p = win32::ToUtf8(path);
  if (mkdir(p.c_str(), 0755) != 0) {
    // EEXIST becomes ERROR_ALREADY_EXISTS here, not the ERROR_FILE_EXISTS that ErrorFromErrno
    // gives.
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno, p));
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  const std::string p = win32::ToUtf8(path);
  struct stat st {};
  if (stat(p.c_str(), &st) != 0) {
    SetLastError(ErrorFromErrno(errno, p));
    return INVALID_FILE_ATTRIBUTES;
  }
  // Only the directory bit is ever reported; anything else reads as a normal file.
  return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

BOOL DeleteFileW(LPCWSTR path) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string p = win32::ToUtf8(path);
  struct stat st {};
  // Uses lstat, so a link to a directory is removed as a link; only a real directory is refused.
  if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(p.c_str()) != 0) {
    SetLastError(ErrorFromErrno(errno, p));
    return FALSE;
  }
  return TRUE;
}

namespace {

// Copies in 64 KiB chunks until end of file. On false, errno holds the failing read's or write's
// code.
bool CopyBytes(int from, int to) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!win32::detail::WriteAll(to, std::string_view(buffer, static_cast<size_t>(n))))
      return false;
  }
}

// The file to copy, open for reading: a regular file only. -1, with the last error set, when
// it cannot be.
int OpenCopySource(const std::string& from, struct stat& st) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in >= 0 && fstat(in, &st) == 0 && S_ISREG(st.st_mode)) return in;
  // A failed open keeps its errno's meaning. A source that opened but is not a regular file gets
  // ERROR_ACCESS_DENIED.
  SetLastError(in < 0 ? ErrorFromErrno(errno, from) : ERROR_ACCESS_DENIED);
  if (in >= 0) close(in);
  return -1;
}

// 0, or the errno of the first failure.
int CopyIntoTemporary(int in, const win32::detail::TemporaryFile& temporary) {
  // A temporary that could not be made leaves the errno its constructor ended with.
  if (temporary.Fd() < 0) return errno;
  return CopyBytes(in, temporary.Fd()) ? 0 : errno;
}

// True for a name ending in ".exe" in any case, such as "SETUP.EXE"; names shorter than four
// characters never match.
bool NamedLikeProgram(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".exe";
}

}  // namespace

// Copies into a temporary beside the target and renames it over the target, so the target holds
// either its old contents or the whole copy.
BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) {
  if (existing == nullptr || target == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string from = win32::ToUtf8(existing);
  const std::string to = win32::ToUtf8(target);
  struct stat st {};
  // st is reused below: OpenCopySource refills it with the source's status.
  if (failIfExists && stat(to.c_str(), &st) == 0) {
    SetLastError(ERROR_FILE_EXISTS);
    return FALSE;
  }
  const int in = OpenCopySource(from, st);
  if (in < 0) return FALSE;
  // A program copy gets 0700; any other copy keeps the source's permission bits.
  const mode_t mode = NamedLikeProgram(to) ? 0700 : (st.st_mode & 0777);
  // If any later step fails, this object's destructor removes the temporary and the target stays
  // as it was.
  win32::detail::TemporaryFile temporary(to);
  // The first failure says why: a full disk must not read as a refusal.
  int error = CopyIntoTemporary(in, temporary);
  close(in);
  // Mode and data are settled before the rename, so the target name never points at a partial or
  // unsynced file.
  if (error == 0 && (fchmod(temporary.Fd(), mode) != 0 || fsync(temporary.Fd()) != 0))
    error = errno;
  // The rename runs only if every earlier step succeeded; otherwise error keeps the first failure.
  if (error == 0) error = temporary.PutInPlace();
  if (error != 0) {
    SetLastError(ErrorFromErrno(error, to));
    return FALSE;
  }
  return TRUE;
}

namespace win32 {

// Copies existing under a temporary name beside target and never renames it into place. On any
// failure, the last error is set and path_ is not assigned.
TemporaryCopy::TemporaryCopy(const std::wstring& existing, const std::wstring& target) {
  const std::string to = ToUtf8(target);
  struct stat st {};
  const int in = OpenCopySource(ToUtf8(existing), st);
  if (in < 0) return;
  auto temporary = std::make_unique<detail::TemporaryFile>(to);
  const int error = CopyIntoTemporary(in, *temporary);
  close(in);
  if (error != 0) {
    SetLastError(ErrorFromErrno(error, to));
    return;
  }
  path_ = FromUtf8(temporary->Path());
  // Holding the TemporaryFile keeps the copy on disk for this object's lifetime.
  temporary_ = std::move(temporary);
}

// Destroying temporary_ removes the copy, since it was never put in place.
TemporaryCopy::~TemporaryCopy() = default;

}  // namespace win32
