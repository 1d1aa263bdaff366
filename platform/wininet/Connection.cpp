// Connection-state checks.
#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <mutex>

#include "Internal.h"
#include "win32/Strings.h"

namespace {

std::mutex g_hookLock;
std::function<bool()> g_hook;

// Connected while an interface other than loopback is up, running and has an address.
bool MachineConnected() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool connected = false;
  for (ifaddrs* a = list; a && !connected; a = a->ifa_next) {
    if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK)) continue;
    const int family = a->ifa_addr->sa_family;
    if ((family == AF_INET || family == AF_INET6) && (a->ifa_flags & IFF_UP) &&
        (a->ifa_flags & IFF_RUNNING))
      connected = true;
  }
  freeifaddrs(list);
  return connected;
}

}  // namespace

namespace wininet {

void SetConnectedStateHook(std::function<bool()> hook) {
  std::lock_guard<std::mutex> hold(g_hookLock);
  g_hook = std::move(hook);
}

}  // namespace wininet

BOOL InternetGetConnectedState(LPDWORD flags, DWORD reserved) {
  (void)reserved;
  std::function<bool()> hook;
  {
    std::lock_guard<std::mutex> hold(g_hookLock);
    hook = g_hook;
  }
  const bool connected = hook ? hook() : MachineConnected();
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
