/*
 * Picks a machine identifier from the network adapters. It reads every address through the IP
 * helper, drops all-zero ones, sets aside those judged virtual, and the first remaining one wins.
 * When every nonzero address was judged virtual, the last of them is used. When the adapter list
 * cannot be read, the address in the first NetBIOS adapter's status is used instead. GetMachineId
 * computes this once per process.
 */
#include "MachineId.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "win32/IpHelper.h"
#include "win32/Strings.h"

namespace {

// Twelve hex digits and the terminator fill the 13 places; the bytes 00 1A 2B 3C 4D 5E give
// 001A2B3C4D5E.
std::wstring FormatAddress(const BYTE* a) {
  char text[13];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
  return win32::FromUtf8(text);
}

// Virtual when the lowercased description contains the searched name, or when the address's first
// three bytes equal one of the listed prefixes.
bool IsVirtual(const IP_ADAPTER_INFO& adapter) {
  std::string description = adapter.Description;
  std::transform(description.begin(), description.end(), description.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (description.find("vmware") != std::string::npos) return true;
  static const BYTE kPrefixes[][3] = {{0x00, 0x50, 0x56}, {0x00, 0x0C, 0x29}, {0x00, 0x05, 0x69}};
  for (const auto& p : kPrefixes)
    if (std::memcmp(adapter.Address, p, 3) == 0) return true;
  return false;
}

std::vector<std::wstring> FromAdapters() {
  std::vector<std::wstring> accepted;
  ULONG size = 0;
  // The first call only learns the size and must report a short buffer; any other answer means no
  // addresses.
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return accepted;
  // Rounded up to whole records with one spare, so the list the second call writes fits and stays
  // aligned.
  std::vector<IP_ADAPTER_INFO> buffer(size / sizeof(IP_ADAPTER_INFO) + 1);
  size = static_cast<ULONG>(buffer.size() * sizeof(IP_ADAPTER_INFO));
  if (GetAdaptersInfo(buffer.data(), &size) != 0) return accepted;
  std::wstring lastNonZero;
  for (const IP_ADAPTER_INFO* a = buffer.data(); a; a = a->Next) {
    const std::wstring text = FormatAddress(a->Address);
    if (text == L"000000000000") continue;
    lastNonZero = text;
    if (IsVirtual(*a)) continue;
    accepted.push_back(text);
  }
  // Keeps an identifier for a machine whose nonzero adapters were all judged virtual.
  if (accepted.empty() && !lastNonZero.empty()) accepted.push_back(lastNonZero);
  return accepted;
}

std::wstring FromNetbios() {
  LANA_ENUM lanas{};
  NCB ncb{};
  ncb.ncb_command = NCBENUM;
  ncb.ncb_buffer = reinterpret_cast<UCHAR*>(&lanas);
  ncb.ncb_length = sizeof lanas;
  if (Netbios(&ncb) != NRC_GOODRET || lanas.length == 0) return {};
  ncb = NCB{};
  ncb.ncb_command = NCBRESET;
  ncb.ncb_lana_num = lanas.lana[0];
  if (Netbios(&ncb) != NRC_GOODRET) return {};
  struct {
    ADAPTER_STATUS status;
    UCHAR names[600 - sizeof(ADAPTER_STATUS)];
  } answer{};
  ncb = NCB{};
  ncb.ncb_command = NCBASTAT;
  ncb.ncb_lana_num = lanas.lana[0];
  std::memset(ncb.ncb_callname, ' ', NCBNAMSZ);
  ncb.ncb_callname[0] = '*';
  ncb.ncb_buffer = reinterpret_cast<UCHAR*>(&answer);
  ncb.ncb_length = sizeof answer;
  if (Netbios(&ncb) != NRC_GOODRET) return {};
  return FormatAddress(answer.status.adapter_address);
}

}  // namespace

std::wstring ComputeMachineId() {
  std::vector<std::wstring> list = FromAdapters();
  // Pushed even when empty, so the result is then an empty string rather than no entry.
  if (list.empty()) list.push_back(FromNetbios());
  return list.empty() ? std::wstring() : list.front();
}

std::wstring GetMachineId() {
  static const std::wstring cached = ComputeMachineId();
  return cached;
}
