#pragma once
// The program's version and the machine it runs on.
#include <string>

#include "win32/Types.h"

// Four parts of a module's file version; a null path means the running program.
bool GetModuleVersion(LPCWSTR path, DWORD* major, DWORD* minor, DWORD* build, DWORD* revision);
// The operating system's version: the Linux kernel's major.minor here.
bool GetOsVersionInfo(DWORD* major, DWORD* minor);

class SystemInfo {
 public:
  // The MAC address of the adapter at `index` (0: the first, physical adapters first, by name)
  // as "00-1A-2B-3C-4D-5E"; empty when there is none.
  static std::string GetMac(int index);
  // A stable identifier of this machine (32 hexadecimal digits), not the raw machine id.
  static std::string GetMID();
};
