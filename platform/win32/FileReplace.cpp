#include "win32/FileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

constexpr size_t kUniqueLength = 6;  // the XXXXXX of the temporary's name

// A writer holds a lock on its temporary for as long as it writes; a temporary nobody holds
// was left by a writer that was killed, and goes.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  const std::string prefix = "." + base + ".";
  while (const dirent* entry = readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + kUniqueLength || name.substr(0, prefix.size()) != prefix)
      continue;
    const std::string tmp = dir + "/" + std::string(name);
    const int fd = open(tmp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat held, named;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        lstat(tmp.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev)
      unlink(tmp.c_str());
    close(fd);
  }
  closedir(d);
}

// A new temporary, locked; -1 with errno on failure.
int CreateTemporary(std::string& tmp, const std::string& pattern) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    tmp = pattern;
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    // Another writer's clean-up may have taken it between its creation and the lock.
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    close(fd);
  }
  errno = EAGAIN;
  return -1;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, Lasting lasting) {
  const size_t slash = path.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  RemoveStaleTemporaries(dir, base);
  std::string tmp;
  const int fd = CreateTemporary(tmp, dir + "/." + base + ".XXXXXX");
  if (fd < 0) {
    SetLastError(ErrorOf(errno));
    return false;
  }
  struct stat st;
  bool ok = stat(path.c_str(), &st) != 0 || fchmod(fd, st.st_mode & 07777) == 0;
  ok = ok && WriteAll(fd, bytes) && (lasting == Lasting::kThisSession || fsync(fd) == 0);
  int error = ok ? 0 : errno;
  // Renamed while still locked, so that no other writer's clean-up takes it first; the bytes
  // are written already (and on disk when they must last), so closing afterwards loses nothing.
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) unlink(tmp.c_str());
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) SetLastError(ErrorOf(error));
  return ok;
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
