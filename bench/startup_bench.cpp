// Start-up as a user sees it: from starting `CorvaneTembra startup` (empty data, and again with
// 10 000 songs in 20 lists) until its main window is mapped on the display, against a program
// that only maps a 1000 x 700 GTK 3 window on the same display, the three taken in turn. Then
// the main process's resident memory 10 s after a start. Needs DISPLAY (with a window manager or
// without); prints the ratio last. SIGTERM, SIGINT or SIGHUP end it and what it started.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SongListDB.h"
#include "win32/Format.h"
#include "win32/Path.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 7;
constexpr char kAnchorTitle[] = "startup anchor";
constexpr char kMainTitle[] = "Velnor Corvane Tembra";

// Other programs' windows may come and go on the same display: a window gone before it is
// asked about is no error.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// The process that says it owns the window; -1 when it does not say.
long OwnerOf(Display* display, Window window) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    if (format == 32 && count == 1)
      pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
  }
  return pid;
}

std::string TitleOf(Display* display, Window window) {
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

struct Started {
  pid_t pid = -1;
  double ms = -1.0;
};

// The process group being measured, for the signal handler: a benchmark told to stop takes what
// it started with it, or the program and its web processes would hold the terminal (and any
// pipe the benchmark's output goes to) long after it is gone.
volatile sig_atomic_t g_group = -1;
volatile sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int signal) {
  const pid_t group = g_group;
  if (group > 0) kill(-group, SIGKILL);
  g_stopSignal = signal;
}

void HandleStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool StopAsked() { return g_stopSignal != 0; }

// Waits in small steps, so that a stop signal is heeded at once.
void SleepUnlessStopped(std::chrono::milliseconds total) {
  const auto end = Clock::now() + total;
  while (!StopAsked() && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Whether the window shows the title and, when it names its process, belongs to `pid`; nullopt
// while it has no title yet (it may come just after the map).
std::optional<bool> IsTheWindow(Display* display, Window window, const std::string& title,
                                pid_t pid) {
  const std::string t = TitleOf(display, window);
  if (t.empty()) return std::nullopt;
  if (t != title) return false;
  const long owner = OwnerOf(display, window);
  return owner == -1 || owner == pid;  // the same title from another program is not it
}

// Starts the command in a process group of its own and waits for a top-level window with the
// title to be mapped. A window manager reparents a top-level into a frame of its own before
// mapping it, so the root only sees the frame mapped: each new top-level is watched itself.
Started StartAndWaitForMap(const std::vector<std::string>& command,
                           const std::vector<std::string>& env, const std::string& title) {
  Started s;
  if (StopAsked()) return s;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return s;
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  const auto start = Clock::now();
  // The signal may not come between the fork and the group being noted.
  sigset_t stopSignals, before;
  sigemptyset(&stopSignals);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stopSignals, signal);
  sigprocmask(SIG_BLOCK, &stopSignals, &before);
  s.pid = fork();
  if (s.pid == 0) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    setpgid(0, 0);
    // Killed outright, the benchmark still takes the program with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : command) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  if (s.pid > 0) {
    setpgid(s.pid, s.pid);  // the group exists before the handler can be asked to kill it
    g_group = s.pid;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (s.pid < 0) {
    XCloseDisplay(display);
    return s;
  }
  // Mapped windows whose title has not come yet, looked at again when a property changes.
  std::set<Window> untitled;
  const auto isIt = [&](Window window) {
    const std::optional<bool> match = IsTheWindow(display, window, title, s.pid);
    if (!match.has_value())
      untitled.insert(window);
    else
      untitled.erase(window);
    return match == true;
  };
  const auto limit = start + std::chrono::seconds(60);
  while (Clock::now() < limit && !StopAsked()) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      bool seen = false;
      if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(display)) {
        const Window created = event.xcreatewindow.window;
        XSelectInput(display, created, StructureNotifyMask | PropertyChangeMask);
        // Mapped before it was watched: seen as mapped now.
        XWindowAttributes attributes;
        seen = XGetWindowAttributes(display, created, &attributes) != 0 &&
               attributes.map_state != IsUnmapped && isIt(created);
      } else if (event.type == MapNotify) {
        seen = isIt(event.xmap.window);
      } else if (event.type == PropertyNotify && untitled.count(event.xproperty.window) != 0) {
        seen = isIt(event.xproperty.window);
      } else if (event.type == UnmapNotify) {
        untitled.erase(event.xunmap.window);
      } else if (event.type == DestroyNotify) {
        untitled.erase(event.xdestroywindow.window);
      }
      if (seen) {
        s.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        XCloseDisplay(display);
        return s;
      }
    }
    // A program that ended will map nothing.
    if (waitpid(s.pid, nullptr, WNOHANG) == s.pid) break;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  XCloseDisplay(display);
  return s;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(-pid, SIGKILL);  // its helpers too, even when it ended itself
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  g_group = -1;
}

long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// Of the starts that were seen (a window never seen counts as none).
double Median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
  std::sort(v.begin(), v.end());
  return v.empty() ? -1.0 : v[v.size() / 2];
}

// A fresh data folder for each start; with songs, 20 lists of 500.
std::vector<std::string> Sandbox(const fs::path& root, bool songs) {
  std::error_code ec;
  fs::remove_all(root, ec);
  for (const char* sub : {"home", "config", "docs", "runtime"}) fs::create_directories(root / sub);
  fs::permissions(root / "runtime", fs::perms::owner_all, ec);
  if (songs) {
    fs::create_directories(root / "config" / "CVtembra");
    CSongListDB db;
    db.Open(win32::FromPath(root / "config" / "CVtembra" / "songlist.db"));
    SongGroupVector groups;
    db.LoadAll(groups);
    db.BeginBatch();
    for (int list = 1; list <= 20; ++list) {
      if (list > 1) db.CreateGroup(CSongGroup(list, win32::FormatWide(L"列表 %d", list)));
      for (int n = 0; n < 500; ++n) {
        const std::wstring hash = win32::FormatWide(L"%08x%08x%016x", list, n, list * 7919 + n);
        SongItemInfo song(win32::FormatWide(L"歌手 %d - 歌名 %d.mp3", list, n), hash);
        song.NameInList = win32::FormatWide(L"歌手 %d - 歌名 %d", list, n);
        song.GroupKey = list;
        song.Duration = 200000;
        db.InsertSong(song);
      }
    }
    db.EndBatch();
  }
  return {"HOME=" + (root / "home").string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
          "XDG_DOCUMENTS_DIR=" + (root / "docs").string(),
          "XDG_RUNTIME_DIR=" + (root / "runtime").string()};
}

}  // namespace

int main() {
  // Held open throughout: a server whose last client leaves resets and refuses the next one
  // for a moment.
  XSetErrorHandler(IgnoreXErrors);
  HandleStopSignals();
  Display* keep = std::getenv("DISPLAY") != nullptr ? XOpenDisplay(nullptr) : nullptr;
  if (keep == nullptr) {
    std::fprintf(stderr, "startup_bench needs DISPLAY\n");
    return 1;
  }
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const std::string program = (self.parent_path() / "CorvaneTembra").string();
  const std::string anchorProgram = (self.parent_path() / "startup_anchor").string();
  char pattern[] = "/tmp/cvtb-startup-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir(pattern);

  // The first GTK program on a display loads a GL driver to choose its visuals and leaves the
  // answer on the display for the next ones: paid once here, untimed, so neither side pays it.
  Stop(StartAndWaitForMap({anchorProgram}, {}, kAnchorTitle).pid);

  std::vector<double> anchor, empty, songs;
  for (int round = 0; round < kRounds && !StopAsked(); ++round) {
    const Started a = StartAndWaitForMap({anchorProgram}, {}, kAnchorTitle);
    Stop(a.pid);
    anchor.push_back(a.ms);
    // Which of the two comes first alternates: a start right after another's processes were
    // killed pays for their going.
    const auto start = [&](bool withSongs) {
      const Started r =
          StartAndWaitForMap({program, "startup"},
                             Sandbox(dir / (withSongs ? "songs" : "empty"), withSongs), kMainTitle);
      Stop(r.pid);
      return r;
    };
    Started e, s;
    if (round % 2 == 0) {
      e = start(false);
      s = start(true);
    } else {
      s = start(true);
      e = start(false);
    }
    if (StopAsked()) break;
    empty.push_back(e.ms);
    songs.push_back(s.ms);
    std::printf("round %d: anchor %.0f ms, empty %.0f ms, 10 000 songs %.0f ms\n", round, a.ms,
                e.ms, s.ms);
  }
  // Memory: the main process 10 s after the start (its web processes are others).
  long rss = -1;
  if (!StopAsked()) {
    const Started m =
        StartAndWaitForMap({program, "startup"}, Sandbox(dir / "empty", false), kMainTitle);
    SleepUnlessStopped(std::chrono::seconds(10));
    rss = ResidentKb(m.pid);
    Stop(m.pid);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  XCloseDisplay(keep);
  if (StopAsked()) {
    std::fprintf(stderr, "startup_bench stopped by signal %d\n", static_cast<int>(g_stopSignal));
    return 128 + g_stopSignal;
  }

  std::printf("main process resident 10 s after start: %.1f MB\n", rss / 1024.0);
  std::printf("anchor (GTK window 1000 x 700 mapped):   %8.0f ms\n", Median(anchor));
  std::printf("main window mapped, empty data:          %8.0f ms\n", Median(empty));
  std::printf("main window mapped, 10 000 songs:        %8.0f ms (%+.0f ms)\n", Median(songs),
              Median(songs) - Median(empty));
  std::printf("ratio start-up / anchor: %.2f\n", Median(empty) / Median(anchor));
  return 0;
}
