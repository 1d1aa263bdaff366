/*
 * Answers adapter queries from the sysfs network class directory. Each subdirectory is read for
 * its type, hardware address and interface index. Loopback and address-less entries are dropped,
 * and the rest are sorted by index. GetAdaptersInfo copies that list into the caller's array as a
 * linked chain, using the usual size-query protocol, and Netbios reports no adapters. The root
 * directory sits behind a mutex so tests can point it elsewhere.
 */
#include "win32/IpHelper.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "win32/Error.h"

namespace {

std::mutex g_rootLock;
std::filesystem::path g_root = "/sys/class/net";

// Returns an empty string when the file is missing or unreadable, which callers then treat as a
// failed parse.
std::string ReadLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

struct Adapter {
  DWORD index;
  std::string name;
  std::string description;
  std::vector<BYTE> address;
  UINT type;
};

// "aa:bb:cc:dd:ee:ff" → bytes; anything else gives none.
std::vector<BYTE> ParseAddress(const std::string& text) {
  std::vector<BYTE> bytes;
  std::size_t i = 0;
  while (i + 2 <= text.size()) {
    bytes.push_back(static_cast<BYTE>(std::stoul(text.substr(i, 2), nullptr, 16)));
    i += 2;
    if (i < text.size() && text[i] != ':') return {};
    ++i;
  }
  return bytes.size() >= 6 && bytes.size() <= MAX_ADAPTER_ADDRESS_LENGTH ? bytes
                                                                         : std::vector<BYTE>{};
}

std::vector<Adapter> ListAdapters() {
  std::filesystem::path root;
  {
    std::lock_guard<std::mutex> hold(g_rootLock);
    root = g_root;
  }
  std::vector<Adapter> list;
  std::error_code ec;
  // With the error_code overload, a missing root yields no entries rather than an exception, so
  // the list is empty.
  for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
    const std::filesystem::path dir = entry.path();
    const std::string type = ReadLine(dir / "type");
    if (type == "772") continue;  // loopback
    Adapter a;
    a.name = dir.filename().string();
    // A malformed address or index skips only this interface.
    try {
      a.address = ParseAddress(ReadLine(dir / "address"));
      a.index = static_cast<DWORD>(std::stoul(ReadLine(dir / "ifindex")));
    } catch (const std::exception&) {
      continue;
    }
    if (a.address.empty()) continue;
    a.type = type == "1" ? MIB_IF_TYPE_ETHERNET : MIB_IF_TYPE_OTHER;
    a.description = a.name;
    std::error_code linkError;
    // The driver name is appended only when the device link resolves, giving "name (driver)".
    const auto driver = std::filesystem::read_symlink(dir / "device" / "driver", linkError);
    if (!linkError) a.description += " (" + driver.filename().string() + ")";
    list.push_back(std::move(a));
  }
  // Sorting by interface index keeps the order the same across calls while the interfaces stay the
  // same.
  std::sort(list.begin(), list.end(),
            [](const Adapter& x, const Adapter& y) { return x.index < y.index; });
  return list;
}

// capacity must be at least one; the text is cut to capacity - 1 bytes and is always terminated.
void CopyText(char* to, std::size_t capacity, const std::string& text) {
  const std::size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

}  // namespace

ULONG GetAdaptersInfo(PIP_ADAPTER_INFO adapters, ULONG* size) {
  if (!size) return ERROR_INVALID_PARAMETER;
  const std::vector<Adapter> list = ListAdapters();
  if (list.empty()) return ERROR_NO_DATA;
  // One IP_ADAPTER_INFO per adapter, e.g. three adapters need three times its size. The list is
  // read again on each call, so a change between the sizing call and the filling call can bring a
  // new overflow.
  const ULONG need = static_cast<ULONG>(list.size() * sizeof(IP_ADAPTER_INFO));
  if (!adapters || *size < need) {
    *size = need;
    return ERROR_BUFFER_OVERFLOW;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    IP_ADAPTER_INFO& info = adapters[i];
    std::memset(&info, 0, sizeof info);
    // Entries are chained in array order, and the last one ends the chain.
    info.Next = i + 1 < list.size() ? &adapters[i + 1] : nullptr;
    info.ComboIndex = list[i].index;
    info.Index = list[i].index;
    info.Type = list[i].type;
    CopyText(info.AdapterName, sizeof info.AdapterName, list[i].name);
    CopyText(info.Description, sizeof info.Description, list[i].description);
    info.AddressLength = static_cast<UINT>(list[i].address.size());
    // ParseAddress caps the length at MAX_ADAPTER_ADDRESS_LENGTH, so the copy fits Address.
    std::memcpy(info.Address, list[i].address.data(), list[i].address.size());
  }
  return ERROR_SUCCESS;
}

UCHAR Netbios(PNCB ncb) {
  if (!ncb) return NRC_BRIDGE;
  // Only a well-formed enumeration request succeeds, and it lists zero adapters; every other
  // command reports NRC_BRIDGE.
  if (ncb->ncb_command == NCBENUM && ncb->ncb_buffer && ncb->ncb_length >= 1) {
    reinterpret_cast<LANA_ENUM*>(ncb->ncb_buffer)->length = 0;
    ncb->ncb_retcode = NRC_GOODRET;
    return NRC_GOODRET;
  }
  ncb->ncb_retcode = NRC_BRIDGE;
  return NRC_BRIDGE;
}

namespace win32 {

void SetNetClassRootForTest(const std::filesystem::path& root) {
  std::lock_guard<std::mutex> hold(g_rootLock);
  // An empty path restores the default root.
  g_root = root.empty() ? std::filesystem::path("/sys/class/net") : root;
}

}  // namespace win32
