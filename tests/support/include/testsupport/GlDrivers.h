#pragma once
// Lines of this process's memory map that belong to a GL driver: Mesa's loaders and drivers and
// the LLVM they load, which stay mapped for good once any of them was loaded.
#include <dlfcn.h>

#include <string>
#include <vector>

#include "testsupport/Sandbox.h"

namespace testsupport {

inline std::vector<std::string> MappedGlDrivers() {
  std::vector<std::string> found;
  const std::string maps = ReadFile("/proc/self/maps");
  size_t start = 0;
  while (start < maps.size()) {
    size_t end = maps.find('\n', start);
    if (end == std::string::npos) end = maps.size();
    const std::string line = maps.substr(start, end - start);
    for (const char* driver : {"_dri.so", "libLLVM", "libGLX_mesa", "libEGL_mesa", "libgallium"})
      if (line.find(driver) != std::string::npos) found.push_back(line);
    start = end + 1;
  }
  return found;
}

// Keeps the GL drivers mapped now loaded until the process ends. A driver is unloaded when its
// last display closes and takes along the globals that hold its own heap: the leak check at
// exit would find that heap lost, in a module it can no longer name.
inline void KeepGlDriversLoaded() {
  for (const std::string& line : MappedGlDrivers()) {
    const size_t path = line.find('/');
    if (path != std::string::npos)
      dlopen(line.substr(path).c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

}  // namespace testsupport
