// Enters COM servers in the per-user registry file, as an installer does, or removes them with
// -u: each named library is loaded and its DllRegisterServer (DllUnregisterServer) called.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "win32/Module.h"
#include "win32/Strings.h"

namespace {

using Entry = long (*)();

// Loads one library and calls its register or unregister entry; returns 1 on any failure, with a
// message naming the library, else 0.
int Run(const char* path, bool remove) {
  // Made absolute against the working directory, and that form is used for loading and in every
  // message.
  const std::string absolute = std::filesystem::absolute(path).string();
  HMODULE module = LoadLibraryW(win32::FromUtf8(absolute).c_str());
  if (module == nullptr) {
    std::fprintf(stderr, "cvtb_regsvr: cannot load %s\n", absolute.c_str());
    return 1;
  }
  const char* name = remove ? "DllUnregisterServer" : "DllRegisterServer";
  auto entry = reinterpret_cast<Entry>(GetProcAddress(module, name));
  if (entry == nullptr) {
    std::fprintf(stderr, "cvtb_regsvr: %s has no %s\n", absolute.c_str(), name);
    return 1;
  }
  const long result = entry();
  // A negative result is a failure HRESULT; masking to 32 bits prints it as eight hex digits, so
  // -2147467259 shows as 0x80004005.
  if (result < 0) {
    std::fprintf(stderr, "cvtb_regsvr: %s of %s failed (0x%08lx)\n", name, absolute.c_str(),
                 static_cast<unsigned long>(result) & 0xFFFFFFFFul);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool remove = false;
  int failures = 0, servers = 0;
  for (int i = 1; i < argc; ++i) {
    // The flag applies only to libraries after it: in "a -u b", a is registered and b
    // unregistered.
    if (std::strcmp(argv[i], "-u") == 0) {
      remove = true;
      continue;
    }
    ++servers;
    failures += Run(argv[i], remove);
  }
  // Without any library name there is nothing to do, so usage is printed and the exit code is 2.
  if (servers == 0) {
    std::fprintf(stderr, "usage: cvtb_regsvr [-u] library...\n");
    return 2;
  }
  return failures == 0 ? 0 : 1;
}
