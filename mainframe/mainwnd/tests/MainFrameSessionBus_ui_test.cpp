// The program started where no session bus is named (no desktop session, as the run command and
// the start-up benchmark start it): it has no bus started, neither for itself nor for the web
// engine's processes, and nothing of it runs on once it has ended; where the user's session runs
// a bus (in the runtime folder, or one dbus-launch started for the X display), its tray icon goes
// on that bus.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BoboIni.h"
#include "LastExitTime.h"
#include "MainFrameWnd.h"
#include "ShellFunctions.h"
#include "peers/HttpPeer.h"
#include "testsupport/BusLaunches.h"
#include "testsupport/LineServer.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/Sandbox.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/Wait.h"
#include "win32/Strings.h"
#include "win32/Window.h"

// After our headers: X11's macros must not reach them.
#include "testsupport/BusOnDisplay.h"

namespace fs = std::filesystem;

namespace {

constexpr char kPage[] = "/static/default.htm";
constexpr GDBusConnectionFlags kBusClient = static_cast<GDBusConnectionFlags>(
    G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);

// A session bus of the user's, listening on `socket`. It serves nothing else (no accessibility
// bus is started through it).
class UserBus {
 public:
  explicit UserBus(fs::path socket) : socket_(std::move(socket)) {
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
  ~UserBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove(socket_, ec);  // no bus is left in the runtime folder for the tests after this one
  }
  UserBus(const UserBus&) = delete;
  UserBus& operator=(const UserBus&) = delete;

  bool Ok() const { return listening_; }
  pid_t pid() const { return pid_; }
  const std::string& address() const { return address_; }
  // Whether a name of that beginning is owned on the bus now.
  bool HasNameStartingWith(const std::string& prefix) const {
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address_.c_str(), kBusClient,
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

// The desktop's tray on a bus: a StatusNotifierWatcher that notes the items registered with it.
// It answers while a test asks what it has noted.
class Tray {
 public:
  explicit Tray(const std::string& address) : context_(g_main_context_new()) {
    bus_ = g_dbus_connection_new_for_address_sync(address.c_str(), kBusClient, nullptr, nullptr,
                                                  nullptr);
    if (bus_ == nullptr) return;
    node_ = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.kde.StatusNotifierWatcher'>"
        "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
        "</interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
          const gchar* item = nullptr;
          g_variant_get(params, "(&s)", &item);
          static_cast<Tray*>(self)->items_.emplace_back(item);
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    // Its calls come through the tray's own context.
    g_main_context_push_thread_default(context_);
    object_ = g_dbus_connection_register_object(
        bus_, "/StatusNotifierWatcher", node_->interfaces[0], &vtable, this, nullptr, nullptr);
    g_main_context_pop_thread_default(context_);
    GVariant* owned = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, testsupport::kEventLimitMs, nullptr,
        nullptr);
    if (owned != nullptr) {
      guint32 answer = 0;
      g_variant_get(owned, "(u)", &answer);
      up_ = answer == 1;  // the name's owner
      g_variant_unref(owned);
    }
  }
  ~Tray() {
    if (bus_ != nullptr) {
      if (object_ != 0) g_dbus_connection_unregister_object(bus_, object_);
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    if (node_ != nullptr) g_dbus_node_info_unref(node_);
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_unref(context_);
  }
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  bool Ok() const { return up_; }
  // Whether an item whose name begins so has registered with the tray.
  bool HasItemStartingWith(const std::string& prefix) {
    while (g_main_context_iteration(context_, FALSE)) {
    }
    for (const std::string& item : items_)
      if (item.rfind(prefix, 0) == 0) return true;
    return false;
  }

 private:
  GMainContext* context_;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint object_ = 0;
  bool up_ = false;
  std::vector<std::string> items_;
};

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
  }

  // Orphans of the program's processes come to this process, which collects them.
  testsupport::OrphansCollected orphans_;
  peers::HttpPeer peer_;
  // As from a terminal with no desktop session, and with the toolkit's accessibility on.
  testsupport::ScopedEnv noBus_{"DBUS_SESSION_BUS_ADDRESS"};
  testsupport::AccessibilityOn accessibility_;
};

TEST_F(ProgramWithoutSessionBus, StartsNoneAndLeavesNothingRunningAndItsTrayUsesTheUsersBus) {
  enum class Bus { kNone, kRuntimeFolder, kDisplay };
  const struct {
    const char* name;
    Bus bus;
  } cases[] = {{"no bus anywhere", Bus::kNone},
               {"the user's bus in the runtime folder", Bus::kRuntimeFolder},
               {"the bus dbus-launch started for the X display", Bus::kDisplay}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::LaunchRecorder launcher;
    std::optional<UserBus> bus;
    std::optional<testsupport::BusOnDisplay> recorded;
    std::optional<Tray> tray;
    if (c.bus == Bus::kRuntimeFolder) bus.emplace(fs::path(std::getenv("XDG_RUNTIME_DIR")) / "bus");
    ASSERT_TRUE(testsupport::ForgetBusOnDisplay());
    if (c.bus == Bus::kDisplay) {
      if (testsupport::DbusMachineId().empty()) GTEST_SKIP() << "the machine has no id";
      // Where dbus-launch has its bus listen: nowhere near the runtime folder.
      bus.emplace(testsupport::MakeTempDir("dbus") / "socket");
      recorded.emplace(bus->address(), bus->pid());
      ASSERT_TRUE(recorded->Ok());
    }
    if (bus) {
      ASSERT_TRUE(bus->Ok());
      tray.emplace(bus->address());
      ASSERT_TRUE(tray->Ok());
    }
    ClearLastExitTime();
    ProgramRun run(testsupport::ProgramDir() / "CorvaneTembra", {"startup"}, true);
    const HWND main = WaitForMainWindow(run.pid());
    ASSERT_NE(main, nullptr) << run.ErrorOutput();
    const std::string item = "org.kde.StatusNotifierItem-" + std::to_string(run.pid()) + "-";
    if (tray) {
      EXPECT_TRUE(testsupport::WaitUntil([&] { return tray->HasItemStartingWith(item); }))
          << "no icon in the tray";
    }
    // Loaded: the engine's page and network processes have started and asked what they ask.
    const std::string loaded =
        "[" + std::to_string(run.pid()) + "] browser doc complete:" + peer_.Url(kPage);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return LogText().find(loaded) != std::string::npos; },
                                       kProgramLimitMs))
        << run.ErrorOutput();

    PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(run.WaitExit(), 0) << run.ErrorOutput();
    EXPECT_EQ(launcher.Asked(), "") << "asked for a session bus of its own";
    std::vector<std::string> left;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
      left = testsupport::RunningDescendants(bus ? bus->pid() : -1);
      return left.empty();
    })) << ::testing::PrintToString(left);
    if (bus) {
      EXPECT_FALSE(bus->HasNameStartingWith(item));
    }
  }
}

}  // namespace
