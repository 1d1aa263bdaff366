/*
 * Maps the socket calls of Winsock onto POSIX descriptors and errno. WSAStartup and WSACleanup
 * keep a start count under one mutex, and only the first start changes process state. The other
 * calls act on the descriptor directly and report failure as SOCKET_ERROR, with errno left for
 * WSAGetLastError to translate.
 */
#include "win32/Winsock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_lock;
int g_starts = 0;

}  // namespace

int WSAStartup(WORD version, LPWSADATA data) {
  std::lock_guard<std::mutex> guard(g_lock);
  // Only the first start looks at SIGPIPE. It is ignored only while it still has the default
  // action, so a handler the program installed is kept, and a write to a closed peer fails with an
  // error instead of ending the process.
  if (g_starts++ == 0) {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
      signal(SIGPIPE, SIG_IGN);
  }
  if (data != nullptr) {
    std::memset(data, 0, sizeof(*data));
    // The version the caller asked for is echoed back, whatever it is; the highest version is
    // always 2.2.
    data->wVersion = version;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
  }
  return 0;
}

int WSACleanup() {
  std::lock_guard<std::mutex> guard(g_lock);
  // A cleanup without a matching start fails and leaves the count at zero.
  if (g_starts == 0) return SOCKET_ERROR;
  --g_starts;
  return 0;
}

int closesocket(SOCKET s) { return close(s) == 0 ? 0 : SOCKET_ERROR; }

int ioctlsocket(SOCKET s, long command, unsigned long* argument) {
  // FIONBIO is the only command handled; its argument turns O_NONBLOCK on when nonzero and off
  // when zero, keeping the other file flags.
  if (command != static_cast<long>(FIONBIO) || argument == nullptr) {
    errno = EINVAL;
    return SOCKET_ERROR;
  }
  const int flags = fcntl(s, F_GETFL);
  if (flags < 0) return SOCKET_ERROR;
  const int wanted = *argument != 0 ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(s, F_SETFL, wanted) == 0 ? 0 : SOCKET_ERROR;
}

int WSAGetLastError() {
  switch (errno) {
    case 0:
      return 0;
    case EWOULDBLOCK:
      return WSAEWOULDBLOCK;
    case EINPROGRESS:
      return WSAEINPROGRESS;
    case ETIMEDOUT:
      return WSAETIMEDOUT;
    case ECONNREFUSED:
      return WSAECONNREFUSED;
    case EHOSTUNREACH:
      return WSAEHOSTUNREACH;
    default:
      // Any other errno is offset by 10000, so errno 104 reports 10104.
      return 10000 + errno;
  }
}
