// Another vendor's program that loads libraries of ours, as a streaming program loads the camera:
//   win32_library_host LIBRARY...
// loads each and prints one line: the session bus and GL variables of its environment after the
// loads, each as "NAME=value" or "NAME unset"; "not loaded: <reason>" when one fails to load.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (dlopen(argv[i], RTLD_NOW | RTLD_LOCAL) == nullptr) {
      std::printf("not loaded: %s\n", dlerror());
      return 1;
    }
  }
  std::string line;
  for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "GDK_GL"}) {
    const char* value = std::getenv(name);
    if (!line.empty()) line += ' ';
    line += value != nullptr ? std::string(name) + "=" + value : std::string(name) + " unset";
  }
  std::printf("%s\n", line.c_str());
  return 0;
}
