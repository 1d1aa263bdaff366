#include "win32/FileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "TemporaryFile.h"
#include "win32/Error.h"

namespace win32 {
namespace {

DWORD ErrorOf(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ERROR_DISK_FULL;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

// What a temporary's name adds to its target's, besides the leading dot: the program's mark,
// then the six letters or digits mkostemp fills in.
constexpr std::string_view kTemporaryMark = ".cvtb~";
constexpr size_t kUniqueLength = 6;

bool IsUniquePart(std::string_view text) {
  if (text.size() != kUniqueLength) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// The folder and the name of a path.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// A link to a regular file stays a link: the write replaces the file it leads to. Whatever
// else is at the path (a file, nothing, a link that leads nowhere) is replaced where it is.
std::string WrittenPath(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  const std::string target = resolved;
  std::free(resolved);
  return stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? target : path;
}

}  // namespace

namespace detail {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

TemporaryFile::TemporaryFile(const std::string& target) : target_(target) {
  const auto [dir, name] = SplitPath(target);
  const std::string pattern =
      dir + "/." + name + std::string(kTemporaryMark) + std::string(kUniqueLength, 'X');
  for (int attempt = 0; attempt < 8; ++attempt) {
    path_ = pattern;
    fd_ = mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0) return;
    struct stat st {};
    // Another writer's sweep may have taken it between its creation and the lock.
    if (flock(fd_, LOCK_EX) == 0 && fstat(fd_, &st) == 0 && st.st_nlink > 0) return;
    close(fd_);
  }
  fd_ = -1;
  errno = EAGAIN;
}

TemporaryFile::~TemporaryFile() {
  if (fd_ < 0) return;
  // Removed while still locked: no sweep can have taken it, so the name is still this file's.
  if (!placed_) unlink(path_.c_str());
  close(fd_);
}

int TemporaryFile::PutInPlace() {
  if (rename(path_.c_str(), target_.c_str()) != 0) return errno;
  placed_ = true;
  // The bytes are written already (and on disk when they must last): closing loses nothing.
  const int closed = close(fd_);
  fd_ = -1;
  return closed == 0 ? 0 : errno;
}

}  // namespace detail

bool IsTemporaryName(std::string_view name, std::string_view target) {
  const size_t added = 1 + kTemporaryMark.size() + kUniqueLength;
  if (name.size() <= added || name[0] != '.') return false;
  const std::string_view of = name.substr(1, name.size() - added);
  if (!target.empty() && of != target) return false;
  return name.substr(1 + of.size(), kTemporaryMark.size()) == kTemporaryMark &&
         IsUniquePart(name.substr(name.size() - kUniqueLength));
}

// A writer holds a lock on its temporary for as long as it writes; a temporary nobody holds
// was left by a writer that was killed, and goes.
std::vector<std::string> RemoveLeftTemporaries(const std::string& folder, std::string_view target) {
  std::vector<std::string> removed;
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return removed;
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (!IsTemporaryName(name, target)) continue;
    const std::string tmp = folder + "/" + name;
    const int fd = open(tmp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat held {
    }, named{};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        lstat(tmp.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev && unlink(tmp.c_str()) == 0)
      removed.push_back(name);
    close(fd);
  }
  closedir(d);
  return removed;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, Lasting lasting) {
  const std::string target = WrittenPath(path);
  const auto [dir, name] = SplitPath(target);
  RemoveLeftTemporaries(dir, name);
  detail::TemporaryFile temporary(target);
  const int fd = temporary.Fd();
  if (fd < 0) {
    SetLastError(ErrorOf(errno));
    return false;
  }
  struct stat st {};
  bool ok = stat(target.c_str(), &st) != 0 || fchmod(fd, st.st_mode & 07777) == 0;
  ok = ok && detail::WriteAll(fd, bytes) && (lasting == Lasting::kThisSession || fsync(fd) == 0);
  const int error = ok ? temporary.PutInPlace() : errno;
  if (error != 0) SetLastError(ErrorOf(error));
  return error == 0;
}

std::string SetFileAside(const std::string& path) {
  constexpr int kMostAside = 1000;
  for (int n = 1; n < kMostAside; ++n) {
    const std::string aside = path + (n == 1 ? ".bad" : ".bad" + std::to_string(n));
    int moved = renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && errno == EINVAL) {
      // A file system without the flag: look first (writers of one folder hold its lock).
      struct stat st;
      if (lstat(aside.c_str(), &st) == 0) continue;
      moved = rename(path.c_str(), aside.c_str());
    }
    if (moved == 0) return aside;
    if (errno != EEXIST) {
      SetLastError(ErrorOf(errno));
      return {};
    }
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return {};
}

}  // namespace win32
