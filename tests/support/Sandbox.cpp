#include "testsupport/Sandbox.h"

#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {
namespace {

fs::path CreateRoot() {
  // Named as users' folders are: Chinese and a space, so every path a test makes has both.
  std::string pattern = (fs::temp_directory_path() / "cvtb-test \u6B4C\u66F2-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  fs::path root(pattern);
  const fs::path home = root / "home";
  const fs::path config = home / ".config";
  const fs::path docs = home / "Documents";
  const fs::path runtime = root / "run";
  for (const auto& p : {home, config, docs, runtime}) fs::create_directories(p);
  chmod(runtime.c_str(), 0700);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("TMPDIR", root.c_str(), 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  // No test reaches the user's session bus (tray icons, notifications), and none has one
  // started for it (the toolkit and the web engine would otherwise start one that outlives the
  // run); those that need a bus bring a private one.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  // Toolkit windows in a test process choose their visuals as the program's do: without loading
  // a GL driver for it.
  setenv("GDK_GL", "disable", 0);
  // Test peers answer on loopback: an answer must not be thrown away as "network gone" on a
  // machine with no network beyond loopback, in the test or in a program it starts. Tests of
  // that check give their own interfaces.
  setenv("CVTB_TEST_NETWORK", "1", 1);
  return root;
}

}  // namespace

const fs::path& SandboxRoot() {
  static const fs::path root = CreateRoot();
  return root;
}

fs::path MakeTempDir(const std::string& hint) {
  static std::atomic<int> counter{0};
  fs::path dir = SandboxRoot() / (hint + "-" + std::to_string(++counter));
  fs::create_directories(dir);
  return dir;
}

fs::path ProgramDir() { return fs::path(CVTB_PROGRAM_DIR); }
fs::path TestsDir() { return fs::path(CVTB_TESTS_DIR); }

fs::path PathOfFileUri(const std::string& uri) {
  const std::string scheme = "file://";
  if (uri.rfind(scheme, 0) != 0) return {};
  std::string bytes;
  for (size_t i = scheme.size(); i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size()) {
      bytes.push_back(static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      bytes.push_back(uri[i]);
    }
  }
  return fs::path(bytes);
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace testsupport
