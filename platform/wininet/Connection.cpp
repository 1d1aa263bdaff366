// Connection-state checks.
#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "Internal.h"
#include "win32/Strings.h"

namespace {

std::mutex g_hookLock;
std::function<bool()> g_hook;
wininet::InterfaceReader g_reader;

// A test run asks through the environment, so that the programs its tests start see the same:
// one wired interface with an address beside loopback, whatever the machine has.
bool TestNetwork() {
  static const bool test = [] {
    const char* value = std::getenv("CVTB_TEST_NETWORK");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
  }();
  return test;
}

std::vector<wininet::InterfaceAddress> MachineInterfaces() {
  if (TestNetwork())
    return {{"lo", IFF_UP | IFF_RUNNING | IFF_LOOPBACK, AF_INET},
            {"eth0", IFF_UP | IFF_RUNNING | IFF_BROADCAST | IFF_MULTICAST, AF_INET}};
  std::vector<wininet::InterfaceAddress> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next)
    out.push_back({a->ifa_name ? a->ifa_name : "", a->ifa_flags,
                   a->ifa_addr ? a->ifa_addr->sa_family : AF_UNSPEC});
  freeifaddrs(list);
  return out;
}

// Connected while an interface other than loopback is up, running and has an address.
bool Connected(const std::vector<wininet::InterfaceAddress>& interfaces) {
  return std::any_of(interfaces.begin(), interfaces.end(), [](const auto& a) {
    return !(a.flags & IFF_LOOPBACK) && (a.family == AF_INET || a.family == AF_INET6) &&
           (a.flags & IFF_UP) && (a.flags & IFF_RUNNING);
  });
}

}  // namespace

namespace wininet {

void SetConnectedStateHook(std::function<bool()> hook) {
  std::lock_guard<std::mutex> hold(g_hookLock);
  g_hook = std::move(hook);
}

InterfaceReader SetInterfaceReaderForTest(InterfaceReader reader) {
  std::lock_guard<std::mutex> hold(g_hookLock);
  std::swap(g_reader, reader);
  return reader;
}

}  // namespace wininet

BOOL InternetGetConnectedState(LPDWORD flags, DWORD reserved) {
  (void)reserved;
  std::function<bool()> hook;
  wininet::InterfaceReader reader;
  {
    std::lock_guard<std::mutex> hold(g_hookLock);
    hook = g_hook;
    reader = g_reader;
  }
  const bool connected = hook ? hook() : Connected(reader ? reader() : MachineInterfaces());
  if (flags) *flags = connected ? INTERNET_CONNECTION_LAN : INTERNET_CONNECTION_OFFLINE;
  return connected ? TRUE : FALSE;
}

// Tries to reach the URL's host (a TCP connection, bounded to a few seconds).
BOOL InternetCheckConnectionW(LPCWSTR url, DWORD flags, DWORD reserved) {
  (void)flags;
  (void)reserved;
  if (!url || !*url) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  wininet::detail::EnsureCurl();
  CURL* easy = curl_easy_init();
  const std::string u = win32::ToUtf8(url);
  curl_easy_setopt(easy, CURLOPT_URL, u.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
  const CURLcode result = curl_easy_perform(easy);
  curl_easy_cleanup(easy);
  if (result != CURLE_OK) {
    SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
    return FALSE;
  }
  return TRUE;
}

DWORD InternetAttemptConnect(DWORD reserved) {
  (void)reserved;
  return ERROR_SUCCESS;
}
