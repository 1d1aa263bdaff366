/*
 * Runs a real pyftpdlib FTP server as a child process for tests, on a loopback port chosen just
 * before it starts. The constructor tries Start up to five times until the server accepts
 * connections. Start spawns the server with its output discarded and then polls the port, and Stop
 * ends and reaps the child. ready() reports whether one of the attempts succeeded, and port()
 * gives the port to connect to.
 */
#pragma once
// A real FTP server for tests: Debian's pyftpdlib on 127.0.0.1 on a free port, serving a
// folder to one user (with write access unless told otherwise), ended with the test.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// A port nobody listens on right now.
inline int FreeLocalPort() {
  // The kernel picks a free port when binding to port 0; the socket is closed again, so another
  // process may take the port before the server binds it, which is why the constructor retries.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t n = sizeof(a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

class FtpServer {
 public:
  FtpServer(const std::filesystem::path& folder, const std::string& user,
            const std::string& password, bool writable = true) {
    // Retries because a port can be taken between FreeLocalPort and the server's bind; after five
    // failed attempts ready_ stays false.
    for (int attempt = 0; attempt < 5 && !ready_; ++attempt)
      Start(folder, user, password, writable);
  }
  ~FtpServer() { Stop(); }
  bool ready() const { return ready_; }
  int port() const { return port_; }

 private:
  static bool Accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // Blocking connect: on loopback it either succeeds or is refused at once, so each check is
    // short.
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    close(s);
    return ok;
  }

  void Start(const std::filesystem::path& folder, const std::string& user,
             const std::string& password, bool writable) {
    port_ = FreeLocalPort();
    // Debian's own interpreter: the first python3 on PATH may not have the module.
    std::vector<std::string> args{
        "/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(port_), "-d",
        folder.string(),    "-u", user,        "-P", password};
    if (writable) args.push_back("-w");
    std::vector<char*> argv;
    // posix_spawn takes non-const char*, so the pointers point into the strings in args, which
    // must stay alive until the spawn has run.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Descriptors 1 and 2 of the child are opened on /dev/null, so the server's log does not mix
    // with test output.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const bool spawned = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&fa);
    if (!spawned) {
      pid_ = -1;
      return;
    }
    // Polls every 20 ms for up to 10000 ms, which is about 500 checks, before giving up on this
    // attempt.
    for (int waited = 0; waited < 10000; waited += 20) {
      if (Accepts(port_)) {
        ready_ = true;
        return;
      }
      // A child that has already exited is reaped here, and setting pid_ to -1 keeps Stop from
      // signalling a pid that may be reused.
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {  // the port was taken meanwhile
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The child is still running but never accepted, so it is ended before the next attempt starts
    // another.
    Stop();
  }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Waits for the child to exit, so no zombie process is left and the port is released before
      // the test goes on.
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int port_ = 0;
  bool ready_ = false;
};
