// CPU of the real program while it sits idle: `CorvaneTembra startup` with empty data, nothing
// playing and no camera, left alone for 10 s after its start, then measured over 20 s from
// /proc (user + system time of every thread). Prints each busy thread's share of one core, the
// other processes the program started (the browser engine's), and last the main process's
// share of one core, whose goal is at most 0.01. Needs DISPLAY.
// Beside it, in the same 20 s, runs a floor: a process holding as much anonymous memory as the
// program does whose one thread does nothing but wake as often as the frame writer must (15
// times a second, for the virtual camera). On a virtual machine each wake of a large process
// costs far more than on bare metal, and the floor shows what no change to the program's own
// work can take away.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSettleSeconds = 10;
constexpr int kMeasureSeconds = 20;
constexpr int kWriterWakesPerSecond = 15;

struct Ticks {
  std::string name;
  long long ticks = 0;
};

// The name and utime + stime of one /proc stat file; the name may hold spaces and brackets.
bool ReadStat(const fs::path& path, Ticks& out) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return false;
  const size_t open = line.find('(');
  const size_t close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  out.name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 2));
  std::vector<std::string> fields;
  std::string f;
  while (rest >> f) fields.push_back(f);
  // After the name: state is field 3, utime 14 and stime 15 (1-based over the whole line).
  if (fields.size() < 13) return false;
  out.ticks = std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str());
  return true;
}

// Every thread of the process, by thread id.
std::map<int, Ticks> Threads(pid_t pid) {
  std::map<int, Ticks> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    Ticks t;
    if (ReadStat(entry.path() / "stat", t)) out[std::atoi(entry.path().filename().c_str())] = t;
  }
  return out;
}

// Processes of the group other than its leader (the program's helpers), by process id.
std::map<int, Ticks> Helpers(pid_t group) {
  std::map<int, Ticks> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const int pid = std::atoi(entry.path().filename().c_str());
    if (pid <= 0 || pid == group || getpgid(pid) != group) continue;
    Ticks t;
    if (ReadStat(entry.path() / "stat", t)) out[pid] = t;
  }
  return out;
}

pid_t Start(const std::string& program, const fs::path& root) {
  std::error_code ec;
  fs::remove_all(root, ec);
  for (const char* sub : {"home", "config", "docs", "runtime"}) fs::create_directories(root / sub);
  fs::permissions(root / "runtime", fs::perms::owner_all, ec);
  const std::vector<std::string> env = {"HOME=" + (root / "home").string(),
                                        "XDG_CONFIG_HOME=" + (root / "config").string(),
                                        "XDG_DOCUMENTS_DIR=" + (root / "docs").string(),
                                        "XDG_RUNTIME_DIR=" + (root / "runtime").string()};
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    execl(program.c_str(), program.c_str(), "startup", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// A field of /proc/<pid>/status in kB ("RssAnon"), 0 when absent.
long StatusKb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  return 0;
}

// The floor process: touches `kb` of anonymous memory, then only wakes on time.
pid_t StartFloor(long kb) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const size_t bytes = static_cast<size_t>(kb) * 1024;
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory != MAP_FAILED) {
    madvise(memory, bytes, MADV_NOHUGEPAGE);  // as a heap of small blocks is mapped
    std::memset(memory, 1, bytes);
  }
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (;;) {
    next.tv_nsec += 1000000000L / kWriterWakesPerSecond;
    if (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
}

}  // namespace

int main() {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "idle_bench needs DISPLAY\n");
    return 1;
  }
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const std::string program = (self.parent_path() / "CorvaneTembra").string();
  char pattern[] = "/tmp/cvtb-idle-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir(pattern);
  const pid_t pid = Start(program, dir);
  if (pid < 0) return 1;
  std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
  const long anonKb = StatusKb(pid, "RssAnon");
  const pid_t floor = StartFloor(anonKb);
  // The floor's memory is touched before its measure starts.
  while (floor > 0 && StatusKb(floor, "RssAnon") < anonKb * 9 / 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Ticks whole0, whole1, floor0, floor1;
  const fs::path stat = "/proc/" + std::to_string(pid) + "/stat";
  const fs::path floorStat = "/proc/" + std::to_string(floor) + "/stat";
  ReadStat(floorStat, floor0);
  ReadStat(stat, whole0);
  const auto before = Threads(pid);
  const auto helpersBefore = Helpers(pid);
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
  ReadStat(stat, whole1);
  ReadStat(floorStat, floor1);
  const auto after = Threads(pid);
  const auto helpersAfter = Helpers(pid);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  if (floor > 0) {
    kill(floor, SIGKILL);
    waitpid(floor, nullptr, 0);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (after.empty()) {
    std::fprintf(stderr, "the program did not stay up\n");
    return 1;
  }

  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  auto share = [&](long long ticks) { return static_cast<double>(ticks) / hz / seconds; };
  struct Row {
    std::string name;
    int tid;
    long long ticks;
  };
  std::vector<Row> rows;
  // The process's own figure keeps the time of threads that ended meanwhile.
  const long long total = whole1.ticks - whole0.ticks;
  for (const auto& [tid, t] : after) {
    const auto was = before.find(tid);
    const long long used = t.ticks - (was != before.end() ? was->second.ticks : 0);
    if (used > 0) rows.push_back({t.name, tid, used});
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.ticks > b.ticks; });
  std::printf("%zu threads; busy ones over %.1f s:\n", after.size(), seconds);
  for (const Row& r : rows)
    std::printf("  %-16s %7d  %.4f of a core\n", r.name.c_str(), r.tid, share(r.ticks));
  for (const auto& [hp, t] : helpersAfter) {
    const auto was = helpersBefore.find(hp);
    const long long used = t.ticks - (was != helpersBefore.end() ? was->second.ticks : 0);
    std::printf("helper process %-16s %7d  %.4f of a core\n", t.name.c_str(), hp, share(used));
  }
  std::printf("floor: %ld MB anonymous, %d wakes a second, share of one core: %.4f\n",
              anonKb / 1024, kWriterWakesPerSecond, share(floor1.ticks - floor0.ticks));
  std::printf("main process idle CPU, share of one core: %.4f\n", share(total));
  return 0;
}
