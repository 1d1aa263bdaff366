// The per-user window directory: one small file per top-level window (class and title) in a
// private folder of the user's runtime directory, and one local socket per process that takes
// the few requests other processes may make of its windows (WM_SYSCOMMAND, activation, and
// whether the window's thread still serves messages). Requests are accepted only from
// processes of the same user.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "WindowInternal.h"
#include "win32/Debug.h"
#include "win32/FileReplace.h"
#include "win32/Folders.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

namespace win32::detail {
namespace {

constexpr std::uint32_t kMagic = 0x43565442;  // "CVTB"
// kAnswer: the connection stays open until the window's thread answers it with one byte.
enum : std::uint32_t { kPost = 1, kActivate = 2, kAnswer = 3 };

struct Packet {
  std::uint32_t magic;
  std::uint32_t kind;
  std::uint64_t id;
  std::uint32_t msg;
  std::uint32_t pad;
  std::uint64_t wParam;
  std::int64_t lParam;
};

// Inside the user's private runtime folder, so no one else can list windows there.
fs::path DirectoryPath() {
  static const fs::path dir = [] {
    const std::string runtime = win32::RuntimeFolder();
    if (runtime.empty()) return fs::path();
    fs::path d = fs::path(runtime) / "windows";
    mkdir(d.c_str(), 0700);
    struct stat st {};
    if (lstat(d.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
      return fs::path();
    return d;
  }();
  return dir;
}

sockaddr_un SocketAddress(int pid, socklen_t& len) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Abstract name: nothing to clean up when a process dies; peers are checked by credentials.
  const std::string name = "cvtb-win-" + std::to_string(getuid()) + "-" + std::to_string(pid);
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return addr;
}

bool ReadAll(int fd, void* buf, size_t n) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    const ssize_t r = read(fd, p, n);
    if (r <= 0) {
      if (r < 0 && errno == EINTR) continue;
      return false;
    }
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// A question waiting for the window's thread: the first of its two ways there to run answers;
// one never run closes the connection unanswered when it is dropped.
class Answer {
 public:
  explicit Answer(int fd) : fd_(fd) {}
  ~Answer() { close(fd_); }
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;
  void Give() {
    std::lock_guard lock(m_);
    if (given_) return;
    given_ = true;
    const char yes = 1;
    ssize_t ignored = send(fd_, &yes, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)ignored;
  }

 private:
  int fd_;
  std::mutex m_;
  bool given_ = false;
};

// Asks the thread, which answers when it next serves its queue or, inside a loop of the toolkit
// that is not the program's own (a modal dialog), when it next serves its main context.
void AskThread(DWORD threadId, const std::shared_ptr<Answer>& answer) {
  PostCall(threadId, [answer] { answer->Give(); });
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer held) -> gboolean {
        (*static_cast<std::shared_ptr<Answer>*>(held))->Give();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Answer>(answer),
      [](gpointer held) { delete static_cast<std::shared_ptr<Answer>*>(held); });
  AttachToThread(threadId, source);
  g_source_unref(source);
}

// c is the connection, which the handler keeps when it answers later.
void Handle(const Packet& p, int& c) {
  HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(p.id));
  DWORD threadId = 0;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    if (w == nullptr || w->remote || (w->style & WS_CHILD) || w->destroying) return;
    threadId = w->threadId;
  }
  if (p.kind == kPost && p.msg == WM_SYSCOMMAND) {
    PostMessageW(hwnd, WM_SYSCOMMAND, static_cast<WPARAM>(p.wParam), 0);
  } else if (p.kind == kActivate) {
    SetForegroundWindow(hwnd);
  } else if (p.kind == kAnswer) {
    AskThread(threadId, std::make_shared<Answer>(c));
    c = -1;
  }
}

void Listen(int fd) {
  for (;;) {
    int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    ucred cred{};
    socklen_t len = sizeof(cred);
    Packet p{};
    if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid() &&
        ReadAll(c, &p, sizeof(p)) && p.magic == kMagic)
      Handle(p, c);
    if (c >= 0) close(c);
  }
}

void RemoveOwnEntries() {
  const fs::path dir = DirectoryPath();
  if (dir.empty()) return;
  const std::string prefix = std::to_string(getpid()) + "-";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0) fs::remove(e.path(), ec);
  }
}

void StartListener() {
  static std::once_flag once;
  std::call_once(once, [] {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    socklen_t len;
    sockaddr_un addr = SocketAddress(getpid(), len);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 16) != 0) {
      close(fd);
      return;
    }
    std::thread(Listen, fd).detach();
    std::atexit(RemoveOwnEntries);
  });
}

fs::path EntryPath(HWND hwnd) {
  const fs::path dir = DirectoryPath();
  if (dir.empty()) return fs::path();
  return dir / (std::to_string(getpid()) + "-" +
                std::to_string(reinterpret_cast<std::uintptr_t>(hwnd)) + ".win");
}

bool ProcessAlive(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// The connection to that process with the packet sent, or -1. A connect that would wait (the
// process takes no connections) waits at most the bound.
int Connect(int pid, const Packet& p, const timeval* bound = nullptr) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  socklen_t len;
  sockaddr_un addr = SocketAddress(pid, len);
  bool ok = bound == nullptr || setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, bound, sizeof(*bound)) == 0;
  ok = ok && connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
  if (ok) {
    ucred cred{};
    socklen_t clen = sizeof(cred);
    ok = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &clen) == 0 && cred.uid == getuid() &&
         static_cast<int>(cred.pid) == pid &&
         write(fd, &p, sizeof(p)) == static_cast<ssize_t>(sizeof(p));
  }
  if (ok) return fd;
  close(fd);
  return -1;
}

bool Send(int pid, const Packet& p) {
  const int fd = Connect(pid, p);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

}  // namespace

void DirectoryPublish(HWND hwnd, const std::wstring& className, const std::wstring& title) {
  const fs::path path = EntryPath(hwnd);
  if (path.empty()) return;
  StartListener();
  // Other processes then do not find this window by name; nothing else depends on it.
  if (!win32::ReplaceFileAtomically(path.string(),
                                    win32::ToUtf8(className) + '\n' + win32::ToUtf8(title) + '\n',
                                    win32::Lasting::kThisSession))
    OutputDebugStringA("cvtb window directory: entry not written\n");
}

void DirectoryRemove(HWND hwnd) {
  const fs::path path = EntryPath(hwnd);
  std::error_code ec;
  if (!path.empty()) fs::remove(path, ec);
}

HWND DirectoryFind(const std::wstring* className, const std::wstring* title) {
  const fs::path dir = DirectoryPath();
  if (dir.empty()) return nullptr;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().extension() != ".win") continue;
    int pid = 0;
    unsigned long long id = 0;
    if (std::sscanf(e.path().filename().c_str(), "%d-%llu.win", &pid, &id) != 2) continue;
    if (pid == getpid()) continue;
    if (!ProcessAlive(pid)) {
      fs::remove(e.path(), ec);
      continue;
    }
    std::ifstream in(e.path(), std::ios::binary);
    std::string cls, ttl;
    if (!std::getline(in, cls)) continue;
    std::getline(in, ttl);
    const std::wstring wc = win32::FromUtf8(cls), wt = win32::FromUtf8(ttl);
    if (className != nullptr && !EqualNoCase(*className, wc)) continue;
    if (title != nullptr && !EqualNoCase(*title, wt)) continue;
    std::lock_guard lock(WindowsMutex());
    return RemoteProxyLocked(pid, id, wc, wt);
  }
  return nullptr;
}

bool DirectoryPost(const Window& proxy, UINT msg, WPARAM wParam, LPARAM lParam) {
  Packet p{kMagic, kPost, proxy.remoteId, msg, 0, wParam, lParam};
  return Send(proxy.remotePid, p);
}

bool DirectoryActivate(const Window& proxy) {
  Packet p{kMagic, kActivate, proxy.remoteId, 0, 0, 0, 0};
  return Send(proxy.remotePid, p);
}

bool DirectoryAnswers(int pid, unsigned long long id,
                      std::chrono::steady_clock::time_point deadline) {
  const auto left = [&] {
    return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                         deadline - std::chrono::steady_clock::now())
                                         .count());
  };
  // At least a millisecond: a zero time-out would be none at all.
  const std::int64_t ms = std::max<std::int64_t>(1, left());
  const timeval bound{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
  const int fd = Connect(pid, Packet{kMagic, kAnswer, id, 0, 0, 0, 0}, &bound);
  if (fd < 0) return false;
  char answer = 0;
  bool answered = false;
  for (;;) {
    pollfd wait{fd, POLLIN, 0};
    const int n = poll(&wait, 1, static_cast<int>(std::min<std::int64_t>(left(), INT_MAX)));
    if (n < 0 && errno == EINTR) continue;
    // The byte, or the end of the connection when the window went unanswered.
    answered = n > 0 && read(fd, &answer, 1) == 1;
    break;
  }
  close(fd);
  return answered;
}

bool DirectoryAlive(const Window& proxy) {
  if (!ProcessAlive(proxy.remotePid)) return false;
  const fs::path dir = DirectoryPath();
  std::error_code ec;
  return !dir.empty() && fs::exists(dir / (std::to_string(proxy.remotePid) + "-" +
                                           std::to_string(proxy.remoteId) + ".win"),
                                    ec);
}

}  // namespace win32::detail
