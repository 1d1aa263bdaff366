#pragma once
// The temporary file every write of a whole file goes through (the replace, the copy, a working
// copy). Private to the layer.
#include <string>
#include <string_view>

namespace win32::detail {

// A new file of the temporaries' form beside the target, locked for as long as this object
// holds it: the sweeps take only temporaries nobody holds. It goes with the object unless it
// was put in place.
class TemporaryFile {
 public:
  // Fd() is -1, with errno set, when none could be made.
  explicit TemporaryFile(const std::string& target);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }
  // Renames it over the target, still locked so that no sweep takes it first, and lets it go.
  // 0, or the errno of the first failure; a failed rename leaves the target as it was.
  int PutInPlace();

 private:
  std::string target_, path_;
  int fd_ = -1;
  bool placed_ = false;
};

// False with errno set (ENOSPC for a write that made no progress).
bool WriteAll(int fd, std::string_view bytes);

}  // namespace win32::detail
