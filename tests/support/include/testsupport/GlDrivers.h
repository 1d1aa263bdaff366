#pragma once
// What of GL this process has mapped: Mesa's loaders and drivers and the LLVM they load, which
// stay mapped for good once any of them was loaded; and the libraries that load them.
#include <dlfcn.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "testsupport/Sandbox.h"

namespace testsupport {

// Lines of this process's memory map whose text holds one of the names.
inline std::vector<std::string> MappedLines(std::initializer_list<const char*> names) {
  std::vector<std::string> found;
  const std::string maps = ReadFile("/proc/self/maps");
  size_t start = 0;
  while (start < maps.size()) {
    size_t end = maps.find('\n', start);
    if (end == std::string::npos) end = maps.size();
    const std::string line = maps.substr(start, end - start);
    for (const char* name : names)
      if (line.find(name) != std::string::npos) found.push_back(line);
    start = end + 1;
  }
  return found;
}

inline std::vector<std::string> MappedGlDrivers() {
  return MappedLines({"_dri.so", "libLLVM", "libGLX_mesa", "libEGL_mesa", "libgallium"});
}

// The GL dispatch libraries and the beauty filter's library, which brings them.
inline std::vector<std::string> MappedGlLibraries() {
  return MappedLines({"/libGL.so", "/libGLX.so", "/libEGL.so", "/libGLEW.so", "/libGLdispatch.so",
                      "/libSheenlab.so"});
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
