#pragma once
// Winsock over the system's BSD sockets. The socket calls themselves (socket, connect, send,
// recv, select, shutdown, getpeername, gethostbyname, inet_ntoa) are the system's; this adds
// what Winsock has on top: start-up and clean-up, closesocket, the non-blocking switch and the
// Winsock error numbers.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>

#include "win32/Types.h"

using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;
inline constexpr int SD_BOTH = SHUT_RDWR;

inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAEHOSTUNREACH = 10065;

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
};
using LPWSADATA = WSADATA*;

// Counted like Winsock's: every successful start wants one clean-up. The first start lets
// writes to a closed peer fail with an error instead of SIGPIPE, for the whole process.
int WSAStartup(WORD version, LPWSADATA data);
int WSACleanup();
int closesocket(SOCKET s);
// FIONBIO with a non-zero value makes the socket non-blocking.
int ioctlsocket(SOCKET s, long command, unsigned long* argument);
// The last socket error of the calling thread as a Winsock number (0 when none).
int WSAGetLastError();
