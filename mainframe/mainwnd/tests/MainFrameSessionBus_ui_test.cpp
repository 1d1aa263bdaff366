// The program started where no session bus is named (no desktop session, as the run command and
// the start-up benchmark start it): it has no bus started, neither for itself nor for the web
// engine's processes, and nothing of it runs on once it has ended; where the user's bus runs in
// the runtime folder, its tray icon goes on that bus.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BoboIni.h"
#include "LastExitTime.h"
#include "MainFrameWnd.h"
#include "ShellFunctions.h"
#include "peers/HttpPeer.h"
#include "testsupport/LineServer.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/Sandbox.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/Wait.h"
#include "win32/Strings.h"
#include "win32/Window.h"

namespace fs = std::filesystem;

namespace {

constexpr char kPage[] = "/static/default.htm";

// A stand-in for dbus-launch, first on the path: it notes who asked it to start a session bus
// (one line each, the asking process first) and starts none.
class LaunchRecorder {
 public:
  LaunchRecorder() : dir_(testsupport::MakeTempDir("launcher")), record_(dir_ / "asked.txt") {
    const fs::path script = dir_ / "dbus-launch";
    testsupport::WriteFile(script,
                           "#!/bin/sh\necho \"$PPID $*\" >> '" + record_.string() + "'\nexit 1\n");
    fs::permissions(script, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    path_.emplace("PATH", dir_.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
  }
  // What the program and the processes it started asked for (the test's own asks aside).
  std::string Asked() const {
    std::ifstream in(record_);
    std::string line, asked;
    const std::string self = std::to_string(getpid()) + " ";
    while (std::getline(in, line))
      if (line.rfind(self, 0) != 0) asked += line + "\n";
    return asked;
  }

 private:
  fs::path dir_, record_;
  std::optional<testsupport::ScopedEnv> path_;
};

// The user's session bus where a desktop session keeps it: "bus" in the runtime folder. It
// serves nothing else (no accessibility bus is started through it).
class RuntimeFolderBus {
 public:
  RuntimeFolderBus() : socket_(fs::path(std::getenv("XDG_RUNTIME_DIR")) / "bus") {
    gchar* escaped = g_dbus_address_escape_value(socket_.c_str());
    address_ = std::string("unix:path=") + escaped;
    g_free(escaped);
    const fs::path config = testsupport::MakeTempDir("bus") / "session.conf";
    // The policy of a desktop's session bus.
    testsupport::WriteFile(config, "<busconfig><type>session</type><listen>" + address_ +
                                       "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                       "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                       "</policy></busconfig>");
    // Listening once it tells its address.
    const testsupport::StartedServer server = testsupport::StartLineServer(
        {"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"}, 1);
    pid_ = server.pid;
    listening_ = !server.line.empty();
  }
  ~RuntimeFolderBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove(socket_, ec);  // the runtime folder has no bus for the tests after this one
  }
  RuntimeFolderBus(const RuntimeFolderBus&) = delete;
  RuntimeFolderBus& operator=(const RuntimeFolderBus&) = delete;

  bool Ok() const { return listening_; }
  pid_t pid() const { return pid_; }
  // Whether a name of that beginning is owned on the bus now.
  bool HasNameStartingWith(const std::string& prefix) const {
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (bus == nullptr) return false;
    bool found = false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
        nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, testsupport::kEventLimitMs,
        nullptr, nullptr);
    if (reply != nullptr) {
      GVariantIter* names = nullptr;
      const gchar* name = nullptr;
      g_variant_get(reply, "(as)", &names);
      while (g_variant_iter_loop(names, "&s", &name))
        found = found || std::string(name).rfind(prefix, 0) == 0;
      g_variant_iter_free(names);
      g_variant_unref(reply);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return found;
  }

 private:
  fs::path socket_;
  std::string address_;
  pid_t pid_ = -1;
  bool listening_ = false;
};

// The processes below this one that still run (an ended one waiting to be collected does not),
// each as its number and command line. This process collects the orphans of those it started
// (see the test), so a bus started for the program and left behind is still found here.
std::vector<std::string> RunningDescendants(pid_t except) {
  struct Proc {
    pid_t parent;
    char state;
  };
  std::map<pid_t, Proc> procs;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    // After the name: the state, then the parent.
    const auto named = text.rfind(')');
    if (named == std::string::npos || named + 4 >= text.size()) continue;
    Proc p{static_cast<pid_t>(std::atoi(text.c_str() + named + 4)), text[named + 2]};
    procs[static_cast<pid_t>(std::stoi(name))] = p;
  }
  std::vector<std::string> found;
  for (const auto& [pid, p] : procs) {
    if (pid == except || p.state == 'Z') continue;
    for (pid_t up = p.parent; up > 1;) {
      if (up == getpid()) {
        std::string line = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
        for (char& c : line)
          if (c == '\0') c = ' ';
        found.push_back(std::to_string(pid) + " " + line);
        break;
      }
      const auto it = procs.find(up);
      if (it == procs.end()) break;
      up = it->second.parent;
    }
  }
  return found;
}

std::string LogText() {
  return testsupport::ReadFile(fs::path(std::getenv("XDG_CONFIG_HOME")) / "CVtembra" / "log.txt");
}

class ProgramWithoutSessionBus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display";
    MakeAppDataFolder();
    SetAppSetting(L"StatHost", L"http://127.0.0.1:9");
    SetAppSetting(L"LinkCounterHost", L"http://127.0.0.1:9");
    // The shown page comes from here: the web engine's processes start for it.
    peers::Resource page;
    page.contentType = "text/html; charset=utf-8";
    page.body =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>伴奏</body></html>";
    peer_.Serve(kPage, page);
    for (const wchar_t* key : {kMusicLibHostKey, kAccompanyHostKey})
      SetAppSetting(key, win32::FromUtf8(peer_.Url("")));
    // Orphans of the program's processes come to this process, which collects them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // In this test alone the toolkit's accessibility bridge runs; the leak suppression for it
    // names its function, which an allocation stack shows only when it is recorded whole (the
    // system libraries have no frame pointers).
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
      wholeStacks_.emplace("ASAN_OPTIONS", std::string(asan) + ":fast_unwind_on_malloc=0");
  }
  void TearDown() override {
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }

  peers::HttpPeer peer_;
  // As from a terminal with no desktop session, and with the toolkit's accessibility on.
  testsupport::ScopedEnv noBus_{"DBUS_SESSION_BUS_ADDRESS"};
  testsupport::ScopedEnv accessibility_{"NO_AT_BRIDGE"};
  std::optional<testsupport::ScopedEnv> wholeStacks_;
};

TEST_F(ProgramWithoutSessionBus, StartsNoneAndLeavesNothingRunningAndItsTrayUsesTheUsersBus) {
  const struct {
    const char* name;
    bool runtimeBus;
  } cases[] = {{"no bus anywhere", false}, {"the user's bus in the runtime folder", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchRecorder launcher;
    std::optional<RuntimeFolderBus> bus;
    if (c.runtimeBus) {
      bus.emplace();
      ASSERT_TRUE(bus->Ok());
    }
    ClearLastExitTime();
    ProgramRun run(testsupport::ProgramDir() / "CorvaneTembra", {"startup"}, true);
    const HWND main = WaitForMainWindow(run.pid());
    ASSERT_NE(main, nullptr) << run.ErrorOutput();
    // Loaded: the engine's page and network processes have started and asked what they ask.
    const std::string loaded =
        "[" + std::to_string(run.pid()) + "] browser doc complete:" + peer_.Url(kPage);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return LogText().find(loaded) != std::string::npos; },
                                       kProgramLimitMs))
        << run.ErrorOutput();
    const std::string item = "org.kde.StatusNotifierItem-" + std::to_string(run.pid()) + "-";
    if (bus) {
      EXPECT_TRUE(testsupport::WaitUntil([&] { return bus->HasNameStartingWith(item); }));
    }

    PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(run.WaitExit(), 0) << run.ErrorOutput();
    EXPECT_EQ(launcher.Asked(), "") << "asked for a session bus of its own";
    std::vector<std::string> left;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
      left = RunningDescendants(bus ? bus->pid() : -1);
      return left.empty();
    })) << ::testing::PrintToString(left);
    if (bus) {
      EXPECT_FALSE(bus->HasNameStartingWith(item));
    }
  }
}

}  // namespace
