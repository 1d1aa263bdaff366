#pragma once
// The Windows Internet client calls the program makes: sessions, connections and HTTP requests,
// synchronous or asynchronous with a status callback, raw reads of the body, header queries,
// proxy settings and the connection-state checks. Backed by libcurl; a blocked open or read
// ends when another thread closes its handle (or the session's).
#include <functional>
#include <string>
#include <vector>

#include "win32/Error.h"
#include "win32/Types.h"

using HINTERNET = void*;
using INTERNET_PORT = WORD;

using INTERNET_STATUS_CALLBACK = void (*)(HINTERNET handle, DWORD_PTR context, DWORD status,
                                          LPVOID info, DWORD infoLength);
#define INTERNET_INVALID_STATUS_CALLBACK \
  (reinterpret_cast<INTERNET_STATUS_CALLBACK>(static_cast<std::intptr_t>(-1)))

struct INTERNET_ASYNC_RESULT {
  DWORD_PTR dwResult;
  DWORD dwError;
};

struct INTERNET_BUFFERSA {
  DWORD dwStructSize;
  INTERNET_BUFFERSA* Next;
  LPCSTR lpcszHeader;
  DWORD dwHeadersLength;
  DWORD dwHeadersTotal;
  LPVOID lpvBuffer;
  DWORD dwBufferLength;
  DWORD dwBufferTotal;
  DWORD dwOffsetLow;
  DWORD dwOffsetHigh;
};
using LPINTERNET_BUFFERSA = INTERNET_BUFFERSA*;

struct INTERNET_PROXY_INFO {
  DWORD dwAccessType;
  LPCWSTR lpszProxy;
  LPCWSTR lpszProxyBypass;
};

enum INTERNET_SCHEME : int {
  INTERNET_SCHEME_UNKNOWN = -1,
  INTERNET_SCHEME_DEFAULT = 0,
  INTERNET_SCHEME_FTP = 1,
  INTERNET_SCHEME_HTTP = 3,
  INTERNET_SCHEME_HTTPS = 4,
  INTERNET_SCHEME_FILE = 5,
};

struct URL_COMPONENTSW {
  DWORD dwStructSize;
  LPWSTR lpszScheme;
  DWORD dwSchemeLength;
  INTERNET_SCHEME nScheme;
  LPWSTR lpszHostName;
  DWORD dwHostNameLength;
  INTERNET_PORT nPort;
  LPWSTR lpszUserName;
  DWORD dwUserNameLength;
  LPWSTR lpszPassword;
  DWORD dwPasswordLength;
  LPWSTR lpszUrlPath;
  DWORD dwUrlPathLength;
  LPWSTR lpszExtraInfo;
  DWORD dwExtraInfoLength;
};

// Access types of InternetOpenW and of the proxy option.
#define INTERNET_OPEN_TYPE_PRECONFIG 0u
#define INTERNET_OPEN_TYPE_DIRECT 1u
#define INTERNET_OPEN_TYPE_PROXY 3u

#define INTERNET_FLAG_ASYNC 0x10000000u
#define INTERNET_FLAG_RELOAD 0x80000000u
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000u
#define INTERNET_FLAG_SECURE 0x00800000u
#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000u
#define INTERNET_FLAG_PRAGMA_NOCACHE 0x00000100u

#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443
#define INTERNET_INVALID_PORT_NUMBER 0
#define INTERNET_SERVICE_HTTP 3u

#define INTERNET_OPTION_RECEIVE_TIMEOUT 6u
#define INTERNET_OPTION_HANDLE_TYPE 9u
#define INTERNET_OPTION_PROXY 38u
#define INTERNET_HANDLE_TYPE_INTERNET 1u
#define INTERNET_HANDLE_TYPE_CONNECT_HTTP 3u
#define INTERNET_HANDLE_TYPE_HTTP_REQUEST 13u

#define INTERNET_STATUS_HANDLE_CREATED 60u
#define INTERNET_STATUS_HANDLE_CLOSING 70u
#define INTERNET_STATUS_REQUEST_COMPLETE 100u

#define HTTP_QUERY_CONTENT_LENGTH 5u
#define HTTP_QUERY_LAST_MODIFIED 11u
#define HTTP_QUERY_VERSION 18u
#define HTTP_QUERY_STATUS_CODE 19u
#define HTTP_QUERY_RAW_HEADERS_CRLF 22u
#define HTTP_QUERY_LOCATION 33u
#define HTTP_QUERY_CONTENT_RANGE 68u
#define HTTP_QUERY_FLAG_NUMBER 0x20000000u
#define HTTP_QUERY_FLAG_NUMBER64 0x08000000u
#define HTTP_QUERY_FLAG_SYSTEMTIME 0x40000000u

#define HTTP_ADDREQ_FLAG_ADD 0x20000000u
#define HTTP_ADDREQ_FLAG_REPLACE 0x80000000u

#define ICU_NO_ENCODE 0x20000000u
#define ICU_DECODE 0x10000000u

#define IRF_ASYNC 0x00000001u
#define IRF_SYNC 0x00000004u
#define IRF_NO_WAIT 0x00000008u

#define INTERNET_CONNECTION_LAN 0x02u
#define INTERNET_CONNECTION_OFFLINE 0x20u
#define FLAG_ICC_FORCE_CONNECTION 0x01u

#define ERROR_IO_PENDING 997u
#define ERROR_INTERNET_TIMEOUT 12002u
#define ERROR_INTERNET_INTERNAL_ERROR 12004u
#define ERROR_INTERNET_INVALID_URL 12005u
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006u
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007u
#define ERROR_INTERNET_INVALID_OPTION 12009u
#define ERROR_INTERNET_OPERATION_CANCELLED 12017u
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018u
#define ERROR_INTERNET_INCORRECT_HANDLE_STATE 12019u
#define ERROR_INTERNET_CANNOT_CONNECT 12029u
#define ERROR_INTERNET_CONNECTION_ABORTED 12030u
#define ERROR_INTERNET_CONNECTION_RESET 12031u
#define ERROR_HTTP_HEADER_NOT_FOUND 12150u
#define ERROR_HTTP_INVALID_HEADER 12153u
#define ERROR_INTERNET_SECURE_FAILURE 12175u

HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass,
                        DWORD flags);
HINTERNET InternetConnectW(HINTERNET session, LPCWSTR host, INTERNET_PORT port, LPCWSTR user,
                           LPCWSTR password, DWORD service, DWORD flags, DWORD_PTR context);
HINTERNET HttpOpenRequestW(HINTERNET connect, LPCWSTR verb, LPCWSTR object, LPCWSTR version,
                           LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR context);
// Headers are "Name: value" lines separated by CR LF; length (DWORD)-1 means terminated.
BOOL HttpAddRequestHeadersW(HINTERNET request, LPCWSTR headers, DWORD length, DWORD modifiers);
// Asynchronous sessions answer FALSE with ERROR_IO_PENDING and report the end of the headers
// (or the failure) as INTERNET_STATUS_REQUEST_COMPLETE; synchronous ones wait for the headers.
BOOL HttpSendRequestW(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength);
HINTERNET InternetOpenUrlW(HINTERNET session, LPCWSTR url, LPCWSTR headers, DWORD headersLength,
                           DWORD flags, DWORD_PTR context);
// Text answers are wide; lengths are in bytes, as on Windows.
BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                    LPDWORD index);
// A read of 0 bytes with TRUE is the end of the body.
BOOL InternetReadFile(HINTERNET request, LPVOID buffer, DWORD toRead, LPDWORD read);
BOOL InternetReadFileExA(HINTERNET request, LPINTERNET_BUFFERSA buffers, DWORD flags,
                         DWORD_PTR context);
BOOL InternetCloseHandle(HINTERNET handle);
INTERNET_STATUS_CALLBACK InternetSetStatusCallbackW(HINTERNET handle,
                                                    INTERNET_STATUS_CALLBACK callback);
BOOL InternetQueryOptionW(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD bufferLength);
BOOL InternetSetOptionW(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength);
BOOL InternetCanonicalizeUrlW(LPCWSTR url, LPWSTR buffer, LPDWORD bufferLength, DWORD flags);
BOOL InternetCrackUrlW(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTSW* components);
DWORD InternetAttemptConnect(DWORD reserved);
BOOL InternetGetConnectedState(LPDWORD flags, DWORD reserved);
BOOL InternetCheckConnectionW(LPCWSTR url, DWORD flags, DWORD reserved);

namespace wininet {

// Replaces the machine's answer to InternetGetConnectedState (a null function restores it).
// The machine's own answer is "connected" only while an interface other than loopback is up,
// running and has an IPv4 or IPv6 address. With CVTB_TEST_NETWORK=1 in the environment (test
// runs, whose peers answer on loopback) the machine is taken to have one such interface.
void SetConnectedStateHook(std::function<bool()> hook);

// One address of a network interface (or the interface alone, with family AF_UNSPEC or
// AF_PACKET), as the machine's answer reads them.
struct InterfaceAddress {
  std::string name;
  unsigned flags = 0;  // IFF_UP, IFF_RUNNING, IFF_LOOPBACK...
  int family = 0;      // of the address
};
using InterfaceReader = std::function<std::vector<InterfaceAddress>()>;

// Where the machine's answer reads its interfaces from (a null function: the system's own).
// Returns the reader it replaces.
InterfaceReader SetInterfaceReaderForTest(InterfaceReader reader);

}  // namespace wininet
