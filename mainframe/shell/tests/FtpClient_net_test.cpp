/*
 * Tests CFtpClient's login and upload against ScriptedServer, a one-session FTP server that runs
 * on its own thread on the loopback interface and answers each command line from a Script. The
 * server records every command line it receives and the bytes that arrive on its data connection,
 * so each test drives the client first and then compares those records. Stalls and refusals are
 * produced by changing a Script field. Every wait the client makes is checked against kShort, and
 * the elapsed time is compared with kHang.
 */
#include "FtpClient.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/Sandbox.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Short bounds, so that every stall below ends quickly.
constexpr CFtpClient::Timeouts kShort{500, 500, 500};
// Far above any bound of kShort: reaching it means a wait was not bounded.
constexpr auto kHang = 5s;

// Binds to port 0 so the kernel picks a free loopback port; PortOf then reads which one it chose.
int Listen(int backlog, int receiveBuffer = 0) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  // The buffer is set on the listener before listen so that accepted sockets start with it; a
  // small buffer lets an unread upload fill up quickly.
  if (receiveBuffer > 0)
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  listen(s, backlog);
  return s;
}

int PortOf(int s) {
  sockaddr_in a{};
  socklen_t n = sizeof(a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

// Waits for the socket to be readable while the server is not stopped.
bool WaitReadable(int s, const std::atomic<bool>& stop) {
  // Polls in 20 ms slices so that setting stop is noticed within about 20 ms, even while no data
  // arrives.
  pollfd p{s, POLLIN, 0};
  while (!stop) {
    if (poll(&p, 1, 20) > 0) return true;
  }
  return false;
}

// One scripted FTP session on 127.0.0.1. Its passive reply names 10.0.0.5 while its data
// listener is on 127.0.0.1, so only a client that ignores the named address finds it.
class ScriptedServer {
 public:
  // Chooses how the server handles STOR after the client has connected to the data port; each
  // non-normal mode produces one stall or packet pattern for the client to cope with.
  enum class Stor {
    kNormal,     // 150, read the data to its end, 226
    kTogether,   // 150 and 226 in one packet, then read the data
    kNoRead,     // 150, never read the data
    kNoConfirm,  // 150, read the data, never answer
  };
  struct Script {
    // Each piece goes out in its own send with a 30 ms pause, so a line split across pieces
    // reaches the client in separate reads.
    std::vector<std::string> greeting{"220 ready\r\n"};  // pieces, sent with pauses
    std::string user = "331 password please\r\n";
    std::string pass = "230 in\r\n";
    // A non-empty value replaces the whole 227 reply, which lets a test send malformed passive
    // replies.
    std::string pasv;  // empty: a proper reply with the data port
    Stor stor = Stor::kNormal;
  };

  explicit ScriptedServer(Script script)
      : script_(std::move(script)),
        control_(Listen(1)),
        data_(Listen(1, script_.stor == Stor::kNoRead ? 4096 : 0)) {
    thread_ = std::thread([this] { Run(); });
  }
  // Setting stop_ first ends every WaitReadable loop and the kNoRead sleep, so join returns; the
  // listeners are closed only after that, so the thread never uses a closed descriptor.
  ~ScriptedServer() {
    stop_ = true;
    thread_.join();
    close(control_);
    close(data_);
  }
  int port() const { return PortOf(control_); }
  int dataPort() const { return PortOf(data_); }
  // Read after the client is done.
  const std::vector<std::string>& commands() const { return commands_; }
  const std::string& stored() const { return stored_; }

 private:
  // MSG_NOSIGNAL makes a send to a client that has already closed return an error instead of
  // raising SIGPIPE in the test process.
  void Send(int s, const std::string& text) { send(s, text.data(), text.size(), MSG_NOSIGNAL); }

  // Reads until the peer closes (recv returns 0), recv fails, or stop is set, so the result holds
  // everything the client sent before it shut down the data connection.
  std::string ReadAll(int s) {
    std::string bytes;
    char buffer[65536];
    while (WaitReadable(s, stop_)) {
      const ssize_t n = recv(s, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }

  void Run() {
    if (!WaitReadable(control_, stop_)) return;
    // Accepts exactly one control connection, so each server instance serves a single session.
    const int c = accept(control_, nullptr, nullptr);
    for (const auto& piece : script_.greeting) {
      Send(c, piece);
      std::this_thread::sleep_for(30ms);
    }
    // Keeps the bytes after the last CRLF, because one recv may hold several commands or only part
    // of one.
    std::string pending;
    while (WaitReadable(c, stop_)) {
      char buffer[512];
      const ssize_t n = recv(c, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      // Each complete line is recorded and answered before the next one is cut, so replies go out
      // in the same order as the commands.
      for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 2);
        commands_.push_back(line);
        Answer(c, line);
      }
    }
    close(c);
  }

  void Answer(int c, const std::string& line) {
    // When there is no space, find returns npos and substr keeps the whole line, so "PASV" and
    // "QUIT" become their own verbs.
    const std::string verb = line.substr(0, line.find(' '));
    if (verb == "USER") return Send(c, script_.user);
    if (verb == "PASS") return Send(c, script_.pass);
    if (verb == "TYPE") return Send(c, "200 binary\r\n");
    if (verb == "QUIT") return Send(c, "221 bye\r\n");
    if (verb == "PASV") {
      // The port is split into high and low bytes as FTP requires; for example, port 40001 is sent
      // as 156,65 because 156*256+65 = 40001.
      const int p = dataPort();
      return Send(c, !script_.pasv.empty()
                         ? script_.pasv
                         : "227 Entering Passive Mode (10,0,0,5," + std::to_string(p / 256) + "," +
                               std::to_string(p % 256) + ")\r\n");
    }
    // Any verb not listed above gets 502, and only STOR goes on to the data connection.
    if (verb != "STOR") return Send(c, "502 no\r\n");
    // If the client never connects to the data port, STOR gets no reply at all, so the client has
    // to give up on its own.
    if (!WaitReadable(data_, stop_)) return;
    const int d = accept(data_, nullptr, nullptr);
    // Sends 226 before reading any data, so the client receives both replies in one read while it
    // still has the file to send.
    if (script_.stor == Stor::kTogether) {
      Send(c, "150 go\r\n226 done\r\n");
      stored_ = ReadAll(d);
    } else {
      Send(c, "150 go\r\n");
      // Neither reads nor replies until shutdown; the client's writes fill both socket buffers and
      // then block.
      if (script_.stor == Stor::kNoRead) {
        while (!stop_) std::this_thread::sleep_for(10ms);
      } else {
        stored_ = ReadAll(d);
        // kNoConfirm reads the data to its end the same way but never sends 226.
        if (script_.stor == Stor::kNormal) Send(c, "226 done\r\n");
      }
    }
    close(d);
  }

  Script script_;
  int control_;
  int data_;
  // Written by the destructor on the test thread and read by the server thread, so it must be
  // atomic.
  std::atomic<bool> stop_{false};
  std::vector<std::string> commands_;
  std::string stored_;
  std::thread thread_;
};

class FtpClientTest : public ::testing::Test {
 protected:
  // Writes a file of the given size to a new temp directory, keeps its bytes in contents_ for
  // comparison, and returns its path.
  std::string MakeFile(std::size_t size) {
    std::string bytes(size, '\0');
    // The pattern does not repeat at any short period, so a dropped, duplicated or shifted block
    // changes the stored bytes; for example, byte 1 is 131 and byte 512 is 1, because 512*131 ends
    // in a zero byte and 512>>9 is 1.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 9));
    const auto path = testsupport::MakeTempDir("ftp") / "upload.zip";
    testsupport::WriteFile(path, bytes);
    contents_ = bytes;
    // The client takes the local path in the ANSI code page, as the crash reporter hands it.
    return win32::ToCodePage(CP_ACP, win32::FromPath(path));
  }
  std::string contents_;
};

TEST_F(FtpClientTest, StoresTheWholeFileThroughTheControlConnectionsPeer) {
  ScriptedServer server({});
  const std::string path = MakeFile(100000);
  CFtpClient ftp(kShort);
  ASSERT_TRUE(ftp.Login("127.0.0.1", server.port(), "corvanetembra", "Tazelo583"));
  EXPECT_TRUE(ftp.Upload("dump.zip", path.c_str()));
  ftp.Quit();
  EXPECT_EQ(server.stored(), contents_);
  // The exact command list also shows that the client sent nothing else, such as a second PASV or
  // STOR.
  const std::vector<std::string> expected{
      "USER corvanetembra", "PASS Tazelo583", "TYPE I", "PASV", "STOR dump.zip", "QUIT"};
  EXPECT_EQ(server.commands(), expected);
}

TEST_F(FtpClientTest, RepliesAreReadWholeWhateverPiecesTheyArriveIn) {
  ScriptedServer::Script script;
  script.greeting = {"220-Welcome\r\n220-", "still welcome\r\n22", "0 ready\r\n"};
  script.user = "331-first line\r\n331 password please\r\n";
  ScriptedServer server(script);
  CFtpClient ftp(kShort);
  ASSERT_TRUE(ftp.Login("127.0.0.1", server.port(), "u", "p"));
  EXPECT_EQ(ftp.LastReply(), "230 in\r\n");
}

TEST_F(FtpClientTest, ATransferOpenedAndConfirmedInOnePacketCompletes) {
  ScriptedServer::Script script;
  script.stor = ScriptedServer::Stor::kTogether;
  ScriptedServer server(script);
  const std::string path = MakeFile(5000);
  CFtpClient ftp(kShort);
  ASSERT_TRUE(ftp.Login("127.0.0.1", server.port(), "u", "p"));
  EXPECT_TRUE(ftp.Upload("dump.zip", path.c_str()));
  // The 226 that arrived in the same packet as 150 must still be read as the transfer's final
  // reply.
  EXPECT_EQ(ftp.LastReply(), "226 done\r\n");
}

TEST_F(FtpClientTest, RefusedLoginsFail) {
  // A refusal code (530) and a request for an account (332) must both make Login fail.
  for (const char* pass : {"530 Login incorrect.\r\n", "332 Need account\r\n"}) {
    ScriptedServer::Script script;
    script.pass = pass;
    ScriptedServer server(script);
    CFtpClient ftp(kShort);
    EXPECT_FALSE(ftp.Login("127.0.0.1", server.port(), "u", "wrong")) << pass;
  }
}

TEST_F(FtpClientTest, PassiveRepliesWithoutAPortEndTheUploadBeforeStor) {
  // The passive replies have no parentheses, only four numbers, and a port byte of 300; none of
  // them gives a usable port.
  for (const char* pasv :
       {"227 Entering Passive Mode 127,0,0,1,4,1\r\n", "227 Entering Passive Mode (127,0,0,1)\r\n",
        "227 Entering Passive Mode (127,0,0,1,300,1)\r\n"}) {
    ScriptedServer::Script script;
    script.pasv = pasv;
    ScriptedServer server(script);
    const std::string path = MakeFile(10);
    CFtpClient ftp(kShort);
    ASSERT_TRUE(ftp.Login("127.0.0.1", server.port(), "u", "p"));
    EXPECT_FALSE(ftp.Upload("dump.zip", path.c_str())) << pasv;
    ftp.Quit();
    // rfind with position 0 only matches at the start, so this checks that no recorded command
    // begins with STOR.
    for (const auto& command : server.commands()) EXPECT_NE(command.rfind("STOR", 0), 0u);
  }
}

// Each stall ends within its bound and counts as a failure.
TEST_F(FtpClientTest, StalledServersEndInBoundedTime) {
  struct Case {
    const char* what;
    ScriptedServer::Script script;
    bool loggedIn;
    std::size_t fileSize;
  };
  ScriptedServer::Script silent;
  // With no greeting pieces, the server accepts the connection but never sends 220.
  silent.greeting = {};
  ScriptedServer::Script noRead;
  noRead.stor = ScriptedServer::Stor::kNoRead;
  ScriptedServer::Script noConfirm;
  noConfirm.stor = ScriptedServer::Stor::kNoConfirm;
  // The unread file is far larger than both sockets' buffers together.
  const Case cases[] = {{"no greeting", silent, false, 0},
                        {"data never read", noRead, true, 16u << 20},
                        {"transfer never confirmed", noConfirm, true, 1000}};
  // Each case gets a fresh server and client; a case passes only if its stall turns into a failure
  // well before kHang.
  for (const auto& c : cases) {
    ScriptedServer server(c.script);
    const std::string path = MakeFile(c.fileSize);
    const auto start = Clock::now();
    CFtpClient ftp(kShort);
    const bool loggedIn = ftp.Login("127.0.0.1", server.port(), "u", "p");
    EXPECT_EQ(loggedIn, c.loggedIn) << c.what;
    // Upload is tried only after a successful login, so the no-greeting case checks Login alone.
    if (loggedIn) {
      EXPECT_FALSE(ftp.Upload("dump.zip", path.c_str())) << c.what;
    }
    EXPECT_LT(Clock::now() - start, kHang) << c.what;
  }
}

TEST_F(FtpClientTest, UnreachableServersFailInBoundedTime) {
  // Nobody listens on a closed port; a listener that never accepts has a full queue.
  const int closed = Listen(1);
  const int closedPort = PortOf(closed);
  // Closing the listener frees its port, so a connection to it is refused.
  close(closed);
  // Backlog 0 plus the four connections below, which are never accepted, fill the accept queue, so
  // a later connection attempt gets no answer instead of a refusal.
  const int full = Listen(0);
  std::vector<int> queued;
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, so each connect returns at once and the test does not wait for it to be
    // accepted.
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(PortOf(full)));
    connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    queued.push_back(s);
  }
  for (int port : {closedPort, PortOf(full)}) {
    const auto start = Clock::now();
    CFtpClient ftp(kShort);
    EXPECT_FALSE(ftp.Login("127.0.0.1", port, "u", "p")) << port;
    EXPECT_LT(Clock::now() - start, kHang) << port;
  }
  for (int s : queued) close(s);
  close(full);
  CFtpClient ftp(kShort);
  // A host string that is not an address must fail on its own, without a server.
  EXPECT_FALSE(ftp.Connect("not an address", 21));
}

TEST_F(FtpClientTest, CommandsCannotCarryAnotherCommand) {
  ScriptedServer server({});
  CFtpClient ftp(kShort);
  // The user name carries a CRLF and a second command; Login must fail rather than send it.
  EXPECT_FALSE(ftp.Login("127.0.0.1", server.port(), "u\r\nDELE x", "p"));
  ftp.Quit();
  // The server splits on CRLF, so if those bytes had been sent, "DELE x" would be recorded as a
  // separate command.
  for (const auto& command : server.commands()) EXPECT_NE(command.rfind("DELE", 0), 0u);
}

}  // namespace
