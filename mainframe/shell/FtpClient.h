#pragma once
// A minimal FTP client: log in, store one file in passive mode with image type. Plain sockets
// and nothing else of the program, since it runs in the crash reporter. Every wait is bounded
// (connect, each reply, each step of the transfer), replies are read as whole reply lines, and
// the data connection goes to the address the control connection reached, whatever address the
// server's passive reply names.
#include <string>

#include "win32/Winsock.h"

class CFtpClient {
 public:
  struct Timeouts {
    DWORD connectMs = 10000;
    DWORD replyMs = 20000;
    DWORD transferMs = 30000;  // no progress on the data connection for this long ends it
  };

  CFtpClient();
  explicit CFtpClient(const Timeouts& timeouts);
  ~CFtpClient();
  CFtpClient(const CFtpClient&) = delete;
  CFtpClient& operator=(const CFtpClient&) = delete;

  // Dotted IPv4 address.
  bool Connect(const char* address, int port);
  // The text and CR LF; text holding a line break is refused.
  bool SendCommand(const std::string& command);
  // One whole reply (all lines of a multi-line reply).
  bool ReadReply();
  // Sends the text unless it is empty, then reads a reply; true for a reply of class 2.
  bool Command(const std::string& command);
  // Connects, reads the greeting and logs in; true only when the server accepted the login.
  bool Login(const char* address, int port, const char* user, const char* password);
  // Stores the local file (ANSI path) under the remote name; true when the server confirmed.
  bool Upload(const char* remoteName, const char* localPath);
  void Quit();

  const std::string& LastReply() const { return m_strReply; }
  int ReplyClass() const { return m_nReplyClass; }

 private:
  void Close();

  Timeouts m_timeouts;
  std::string m_strReply;
  int m_nReplyClass = 0;
  SOCKET m_hSocket = INVALID_SOCKET;
  bool m_bStarted = false;
  std::string m_strPending;  // bytes received after the last whole reply
};
