#pragma once
// What of GL a process (by default this one) has mapped: Mesa's loaders and drivers and the LLVM
// they load, which stay mapped for good once any of them was loaded; and the libraries that load
// them.
#include <dlfcn.h>
#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "testsupport/Sandbox.h"

namespace testsupport {

// Lines of the process's memory map whose text holds one of the names; 0 is this process.
inline std::vector<std::string> MappedLines(std::initializer_list<const char*> names,
                                            pid_t pid = 0) {
  std::vector<std::string> found;
  const std::string maps =
      ReadFile(pid == 0 ? "/proc/self/maps" : "/proc/" + std::to_string(pid) + "/maps");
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

inline std::vector<std::string> MappedGlDrivers(pid_t pid = 0) {
  return MappedLines({"_dri.so", "libLLVM", "libGLX_mesa", "libEGL_mesa", "libgallium"}, pid);
}

// The GL dispatch libraries and the beauty filter's library, which brings them.
inline std::vector<std::string> MappedGlLibraries(pid_t pid = 0) {
  return MappedLines({"/libGL.so", "/libGLX.so", "/libEGL.so", "/libGLEW.so", "/libGLdispatch.so",
                      "/libSheenlab.so"},
                     pid);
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
