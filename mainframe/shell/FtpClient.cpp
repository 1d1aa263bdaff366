/*
 * A small FTP client that logs in and uploads one file in passive mode over non-blocking sockets,
 * with every wait bounded by select and the configured time-outs. ReadReply splits the incoming
 * bytes into lines and keeps anything past the end of a reply in m_strPending for the next call.
 * It records the reply text and its first digit as the reply class. Command pairs a send with that
 * read and succeeds only on class 2. Login connects before it authenticates, Upload uses the
 * control connection that Login left open, and Close releases both the socket and the Winsock
 * start-up.
 */
#include "FtpClient.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "win32/File.h"
#include "win32/Handle.h"
#include "win32/Strings.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReceiveChunk = 1024;
constexpr std::size_t kFileChunk = 4096;
// A reply longer than this is not an FTP server talking.
constexpr std::size_t kReplyLimit = 64 * 1024;

struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};

// Returns the time left before the deadline, never negative, so several waits can share one
// budget. After 300 ms of a 1000 ms budget, the next wait gets about 700 ms.
int MsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until the socket can be read (or written); false on time-out or error.
bool WaitReady(SOCKET s, bool forWrite, int ms) {
  for (;;) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    const int n = select(s + 1, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, &tv);
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

// A TCP connection that gives up after `ms`.
SOCKET ConnectBounded(const sockaddr_in& to, DWORD ms) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return INVALID_SOCKET;
  unsigned long nonBlocking = 1;
  bool connected = ioctlsocket(s, FIONBIO, &nonBlocking) == 0;
  if (connected && connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0) {
    connected = false;
    const int error = WSAGetLastError();
    if ((error == WSAEWOULDBLOCK || error == WSAEINPROGRESS) &&
        WaitReady(s, true, static_cast<int>(ms))) {
      int result = 0;
      socklen_t size = sizeof(result);
      // A socket reported writable has finished connecting, though possibly with an error; only an
      // SO_ERROR of 0 means success.
      connected = getsockopt(s, SOL_SOCKET, SO_ERROR, &result, &size) == 0 && result == 0;
    }
  }
  // Reads and writes wait with select; the socket stays non-blocking.
  if (!connected) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

// Sends everything, waiting at most `stallMs` for each bit of progress.
bool SendAll(SOCKET s, const char* data, std::size_t size, DWORD stallMs) {
  while (size > 0) {
    if (!WaitReady(s, true, static_cast<int>(stallMs))) return false;
    // Partial sends are normal: the pointer and count move on by what went out, and the loop waits
    // again for the rest.
    const ssize_t n = send(s, data, size, 0);
    if (n < 0) {
      if (WSAGetLastError() == WSAEWOULDBLOCK) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A line "ddd text" (or "ddd" alone) ends a reply; "ddd-text" opens a multi-line reply that
// the line starting "ddd " with the same code ends.
bool StartsWithCode(const std::string& line) {
  return line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
         std::isdigit(static_cast<unsigned char>(line[1])) &&
         std::isdigit(static_cast<unsigned char>(line[2]));
}

bool EndsReply(const std::string& first, const std::string& line) {
  // Only a first line made of a code followed by a hyphen opens a multi-line reply. Any other
  // first line, even one without a code, ends the reply at once.
  const bool multi = StartsWithCode(first) && first.size() > 3 && first[3] == '-';
  if (!multi) return true;
  // For a reply opened by "230-Welcome", a line "230 Done" or a bare "230" ends it, but "231 x"
  // and "230-more" do not.
  return line.compare(0, 3, first, 0, 3) == 0 &&
         (line.size() == 3 || line[3] == ' ' || line[3] == '\r' || line[3] == '\n');
}

// The port of a "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)" reply: the last two of six
// numbers between the first "(" and the first ")"; 0 when the reply has no such part.
int PassivePort(const std::string& reply) {
  const std::size_t open = reply.find('(');
  const std::size_t close = reply.find(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return 0;
  std::vector<long> numbers;
  const std::string fields = reply.substr(open + 1, close - open - 1);
  // The loop runs up to and including the end of the text, so the field after the last comma is
  // parsed too. Each field must parse entirely as a number from 0 to 255; leading blanks are
  // allowed.
  for (std::size_t at = 0; at <= fields.size();) {
    const std::size_t comma = std::min(fields.find(',', at), fields.size());
    const std::string field = fields.substr(at, comma - at);
    char* end = nullptr;
    const long n = std::strtol(field.c_str(), &end, 10);
    if (field.empty() || *end != 0 || n < 0 || n > 255) return 0;
    numbers.push_back(n);
    at = comma + 1;
  }
  if (numbers.size() != 6) return 0;
  // For (192,168,1,2,19,137) the port is 19 * 256 + 137 = 5001.
  return static_cast<int>(numbers[4] * 256 + numbers[5]);
}

}  // namespace

CFtpClient::CFtpClient() = default;

CFtpClient::CFtpClient(const Timeouts& timeouts) : m_timeouts(timeouts) {}

CFtpClient::~CFtpClient() { Close(); }

bool CFtpClient::Connect(const char* address, int port) {
  // Any earlier connection and Winsock start-up are released first, so Connect can be called again
  // on the same object.
  Close();
  WSADATA data;
  m_bStarted = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (address == nullptr || inet_pton(AF_INET, address, &to.sin_addr) != 1 || port <= 0 ||
      port > 65535) {
    Close();
    return false;
  }
  m_hSocket = ConnectBounded(to, m_timeouts.connectMs);
  if (m_hSocket == INVALID_SOCKET) {
    Close();
    return false;
  }
  return true;
}

bool CFtpClient::SendCommand(const std::string& command) {
  // A command containing CR or LF is refused, so one call sends exactly one command line.
  if (m_hSocket == INVALID_SOCKET || command.find_first_of("\r\n") != std::string::npos)
    return false;
  const std::string line = command + "\r\n";
  return SendAll(m_hSocket, line.data(), line.size(), m_timeouts.replyMs);
}

bool CFtpClient::ReadReply() {
  if (m_hSocket == INVALID_SOCKET) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(m_timeouts.replyMs);
  std::string reply;
  std::string first;
  for (;;) {
    const std::size_t end = m_strPending.find('\n');
    if (end != std::string::npos) {
      const std::string line = m_strPending.substr(0, end + 1);
      m_strPending.erase(0, end + 1);
      if (reply.empty()) first = line;
      reply += line;
      if (EndsReply(first, line)) break;
      continue;
    }
    // One deadline covers the whole reply and the buffered size is capped, so a server that never
    // finishes a reply cannot stall the call forever or make memory grow without limit.
    if (reply.size() + m_strPending.size() > kReplyLimit) return false;
    if (!WaitReady(m_hSocket, false, MsLeft(deadline))) return false;
    char buffer[kReceiveChunk];
    const ssize_t n = recv(m_hSocket, buffer, sizeof(buffer), 0);
    if (n == 0) return false;
    if (n < 0) {
      if (WSAGetLastError() == WSAEWOULDBLOCK) continue;
      return false;
    }
    m_strPending.append(buffer, static_cast<std::size_t>(n));
  }
  // Only a complete reply replaces m_strReply; any bytes after it stay in m_strPending for the
  // next reply.
  m_strReply = reply;
  m_nReplyClass = m_strReply[0] - '0';
  return true;
}

bool CFtpClient::Command(const std::string& command) {
  // An empty command only reads a reply; this is how the greeting and the transfer's final reply
  // are taken.
  if (!command.empty() && !SendCommand(command)) return false;
  return ReadReply() && m_nReplyClass == 2;
}

bool CFtpClient::Login(const char* address, int port, const char* user, const char* password) {
  if (!Connect(address, port) || !Command("")) return false;
  // USER may be answered with class 2 (logged in) or class 3 (password needed); any other class
  // fails the login.
  if (!SendCommand(std::string("USER ") + user) || !ReadReply() ||
      (m_nReplyClass != 2 && m_nReplyClass != 3))
    return false;
  // A server that knows the user without a password has already answered with class 2.
  if (m_nReplyClass == 2) return true;
  return SendCommand(std::string("PASS ") + password) && ReadReply() && m_nReplyClass == 2;
}

bool CFtpClient::Upload(const char* remoteName, const char* localPath) {
  const std::wstring path = win32::FromCodePage(CP_ACP, localPath ? localPath : "");
  HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return false;
  const std::unique_ptr<void, HandleCloser> file(opened);
  // Binary type keeps the file's bytes unchanged. The PASV reply, kept in m_strReply, gives the
  // data port.
  if (!Command("TYPE I") || !Command("PASV")) return false;
  const int port = PassivePort(m_strReply);
  if (port == 0) return false;
  // The data connection goes where the control connection goes: the address in the reply is
  // the server's to choose, and may point anywhere.
  sockaddr_in to{};
  socklen_t size = sizeof(to);
  if (getpeername(m_hSocket, reinterpret_cast<sockaddr*>(&to), &size) != 0) return false;
  to.sin_port = htons(static_cast<uint16_t>(port));

  if (!SendCommand(std::string("STOR ") + remoteName)) return false;
  SOCKET data = ConnectBounded(to, m_timeouts.connectMs);
  if (data == INVALID_SOCKET) return false;
  // STOR is sent before the data connection opens. A class 1 reply read after connecting means the
  // server opened the transfer; any other answer means nothing is sent.
  bool sent = ReadReply() && m_nReplyClass == 1;
  std::vector<char> chunk(kFileChunk);
  while (sent) {
    DWORD read = 0;
    if (!ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr)) {
      sent = false;
      break;
    }
    if (read == 0) break;
    sent = SendAll(data, chunk.data(), read, m_timeouts.transferMs);
  }
  // Closing the data connection is what tells the server the file has ended.
  shutdown(data, SD_BOTH);
  closesocket(data);
  // The server confirms only what it received whole.
  return sent && Command("");
}

void CFtpClient::Quit() {
  // The QUIT answer is read only to take it off the connection; its code is not checked.
  if (SendCommand("QUIT")) ReadReply();
  Close();
}

void CFtpClient::Close() {
  if (m_hSocket != INVALID_SOCKET) {
    shutdown(m_hSocket, SD_BOTH);
    closesocket(m_hSocket);
    m_hSocket = INVALID_SOCKET;
  }
  m_strPending.clear();
  if (m_bStarted) WSACleanup();
  m_bStarted = false;
}
