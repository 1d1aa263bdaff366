/*
 * Reads a file's four-part version from its version resource, parses the kernel release from
 * uname, and builds a machine identifier. The identifier comes from the first line of the
 * machine-id files, and falls back to the first network adapter's MAC address. The adapter list
 * comes from /sys/class/net, with adapters that have a device listed before the rest.
 */
#include "utility/Machine.h"

#include <dirent.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "utility/Text.h"
#include "win32/Module.h"
#include "win32/Version.h"

bool GetModuleVersion(LPCWSTR path, DWORD* major, DWORD* minor, DWORD* build, DWORD* revision) {
  wchar_t self[4096];
  if (path == nullptr || *path == 0) {
    // A result equal to the buffer size means the path was cut short, so it is refused rather than
    // used.
    const DWORD n = GetModuleFileNameW(nullptr, self, 4096);
    if (n == 0 || n >= 4096) return false;
    path = self;
  }
  const DWORD size = GetFileVersionInfoSizeW(path, nullptr);
  if (size == 0) return false;
  std::vector<BYTE> block(size);
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoW(path, 0, size, block.data()) ||
      !VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID*>(&info), &length))
    return false;
  // Each 32-bit half packs two 16-bit parts; dwFileVersionMS 0x00020005 gives major 2 and minor 5.
  if (major) *major = info->dwFileVersionMS >> 16;
  if (minor) *minor = info->dwFileVersionMS & 0xFFFF;
  if (build) *build = info->dwFileVersionLS >> 16;
  if (revision) *revision = info->dwFileVersionLS & 0xFFFF;
  return true;
}

bool GetOsVersionInfo(DWORD* major, DWORD* minor) {
  utsname u{};
  unsigned a = 0, b = 0;
  // A release such as "5.15.0-91" yields 5 and 15; fewer than two leading numbers fails.
  if (uname(&u) != 0 || std::sscanf(u.release, "%u.%u", &a, &b) != 2) return false;
  if (major) *major = a;
  if (minor) *minor = b;
  return true;
}

namespace {

std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Network adapters with a real address: physical ones (with a device) first, each group by name.
std::vector<std::string> AdapterAddresses() {
  std::vector<std::pair<std::string, std::string>> physical, other;
  if (DIR* dir = opendir("/sys/class/net")) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == ".." || name == "lo") continue;
      const std::string base = "/sys/class/net/" + name;
      const std::string address = ReadLine(base + "/address");
      // Only the 17-character "aa:bb:cc:dd:ee:ff" form is kept.
      if (address.size() != 17 || address == "00:00:00:00:00:00") continue;
      (access((base + "/device").c_str(), F_OK) == 0 ? physical : other).push_back({name, address});
    }
    closedir(dir);
  }
  // Pairs compare by name first, so each group is ordered by adapter name.
  std::sort(physical.begin(), physical.end());
  std::sort(other.begin(), other.end());
  std::vector<std::string> out;
  for (const auto* group : {&physical, &other})
    for (const auto& [name, address] : *group) out.push_back(address);
  return out;
}

}  // namespace

std::string SystemInfo::GetMac(int index) {
  const auto addresses = AdapterAddresses();
  // A negative or too-large index gives an empty string.
  if (index < 0 || static_cast<size_t>(index) >= addresses.size()) return "";
  std::string mac = addresses[static_cast<size_t>(index)];
  // "aa:bb:cc:dd:ee:ff" becomes "AA-BB-CC-DD-EE-FF".
  for (char& c : mac)
    c = c == ':' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return mac;
}

std::string SystemInfo::GetMID() {
  std::string id = ReadLine("/etc/machine-id");
  if (id.empty()) id = ReadLine("/var/lib/dbus/machine-id");
  // With no adapters this is empty, and only the prefix is hashed.
  if (id.empty()) id = GetMac(0);
  // Hashed with the program's own prefix, so the raw system identifier never leaves the machine.
  return md5("cvtb:" + id);
}
