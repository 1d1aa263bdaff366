// Stands for the main program and the setups in the updater's tests: appends one line to the
// file that CVTB_TEST_RECORD names: its own file name, its arguments and its working folder.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* record = std::getenv("CVTB_TEST_RECORD");
  if (record == nullptr) return 1;
  std::string self = argv[0];
  std::string line = self.substr(self.rfind('/') + 1);
  for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
  char cwd[4096] = {};
  line += std::string(" | ") + (getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?") + "\n";
  const int fd = open(record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return 1;
  const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(fd);
  return written ? 0 : 1;
}
