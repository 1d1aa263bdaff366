// Notification-area icons on a private session bus, with a stand-in tray (the watcher) and a
// stand-in notification server.
#include "win32/NotifyIcon.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "win32/Gdi.h"
#include "win32/Message.h"
#include "win32/Strings.h"

namespace {

// The message the item posts to the callback window; Callbacks() keeps only messages with this id.
constexpr UINT kCallback = 0x8123;

// Keeps the bus variables of the process as they were. A private bus also clears the runtime
// folder's, which must come back at once: the layer's window directory reads it.
class KeepBusEnvironment {
 public:
  // Each variable's value is saved, or its absence as nullopt, before anything changes it.
  KeepBusEnvironment() {
    for (const char* name : kNames) {
      const char* value = getenv(name);
      saved_.emplace_back(name,
                          value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  // Variables absent at construction are unset again rather than set to empty.
  ~KeepBusEnvironment() {
    for (const auto& [name, value] : saved_) Restore(name, value);
  }
  // Index 1 is XDG_RUNTIME_DIR, by the order of kNames.
  void RestoreRuntimeFolder() { Restore(saved_[1].first, saved_[1].second); }

 private:
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  // RestoreRuntimeFolder depends on this order.
  static constexpr const char* kNames[] = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// A session bus of the test's own, down again at the end of the scope; services and clients on it
// must be gone by then.
struct PrivateBus {
  // keep is declared before bus, so it is built first and saves the variables before
  // g_test_dbus_up replaces DBUS_SESSION_BUS_ADDRESS. The runtime folder is put back at once.
  PrivateBus() : bus(g_test_dbus_new(G_TEST_DBUS_NONE)) {
    g_test_dbus_up(bus);
    keep.RestoreRuntimeFolder();
  }
  ~PrivateBus() {
    // The bus goes down in the body, before keep's destructor restores the old variables.
    g_test_dbus_down(bus);
    g_object_unref(bus);
  }
  KeepBusEnvironment keep;
  GTestDBus* bus;
};

// A service on its own connection to the private bus: owns a name, serves one interface and
// records every call.
class FakeService {
 public:
  FakeService(const char* name, const char* path, const char* xml,
              std::function<GVariant*(const std::string&, GVariant*)> answer)
      : answer_(std::move(answer)) {
    // The connection goes to whatever bus the environment names, so a PrivateBus must already be
    // up.
    bus_ = g_dbus_connection_new_for_address_sync(
        getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    node_ = g_dbus_node_info_new_for_xml(xml, nullptr);
    // One static table serves every instance; the user data pointer passed at registration picks
    // the FakeService.
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
           GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
          auto* service = static_cast<FakeService*>(self);
          // params is referenced because the invocation gives up its own reference; the destructor
          // drops this one.
          service->calls.emplace_back(method, g_variant_ref(params));
          // A null answer gives an empty reply, as the watcher's register method expects.
          g_dbus_method_invocation_return_value(invocation, service->answer_(method, params));
        },
        nullptr,
        nullptr,
        {}};
    g_dbus_connection_register_object(bus_, path, node_->interfaces[0], &vtable, this, nullptr,
                                      nullptr);
    // The reply to the name request is only freed; a failed request is not reported.
    GVariant* owned = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name, 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
        nullptr, nullptr);
    if (owned != nullptr) g_variant_unref(owned);
  }
  ~FakeService() {
    for (auto& [method, params] : calls) g_variant_unref(params);
    // Closing the connection drops the owned name, which clients see as the service going away.
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    g_dbus_node_info_unref(node_);
  }

  // Calls in order of arrival: the method name and its parameters, owned until destruction.
  std::vector<std::pair<std::string, GVariant*>> calls;

 private:
  std::function<GVariant*(const std::string&, GVariant*)> answer_;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
};

// The tray's watcher: it accepts item registrations and records the name passed to each.
std::unique_ptr<FakeService> StartWatcher() {
  return std::make_unique<FakeService>(
      "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
      "<node><interface name='org.kde.StatusNotifierWatcher'>"
      "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
      "</interface></node>",
      [](const std::string&, GVariant*) { return static_cast<GVariant*>(nullptr); });
}

// The notification server: each Notify is answered with id 7 and recorded with its eight
// arguments.
std::unique_ptr<FakeService> StartNotifications() {
  return std::make_unique<FakeService>(
      "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "<node><interface name='org.freedesktop.Notifications'><method name='Notify'>"
      "<arg type='s' direction='in'/><arg type='u' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='as' direction='in'/>"
      "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
      "<arg type='u' direction='out'/></method></interface></node>",
      [](const std::string&, GVariant*) { return g_variant_new("(u)", 7u); });
}

// Builds a 2x2, 32-bit, top-down (negative height) colour bitmap filled with one value. TRUE makes
// it an icon, the mask is null, and the bitmap is deleted once the icon is made.
HICON MakeIcon(uint32_t argb) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = -2;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // Four pixels: 2 wide by 2 high.
  for (int i = 0; i < 4; ++i) static_cast<uint32_t*>(bits)[i] = argb;
  ICONINFO icon{TRUE, 0, 0, nullptr, colour};
  HICON made = CreateIconIndirect(&icon);
  DeleteObject(colour);
  return made;
}

class NotifyIconTest : public wintest::HeadlessTest {
 protected:
  void SetUp() override {
    wintest::HeadlessTest::SetUp();
    // Recorded calls are cleared so each test counts from its own first call.
    win32::ClearNotifyIconCalls();
  }
  void TearDown() override {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  // The callback window, made once the environment is settled.
  void MakeWindow() {
    window_ = CreateWindowExW(0, wintest::RecorderClass(), L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, nullptr, nullptr);
    // Take() discards the messages from window creation, so Callbacks() sees only later ones.
    wintest::Recorder::Instance().Take();
  }

  NOTIFYICONDATAW Record(const wchar_t* tip, HICON icon) {
    NOTIFYICONDATAW data{};
    data.cbSize = 956;
    data.hWnd = window_;
    // The icon id 3 is matched by Callbacks() and by IsNotifyIconShown(window_, 3).
    data.uID = 3;
    data.uFlags = NIF_MESSAGE | NIF_TIP | NIF_ICON;
    data.uCallbackMessage = kCallback;
    data.hIcon = icon;
    // At most 127 characters are copied; data was zeroed, so the 128-character szTip stays
    // terminated.
    std::wcsncpy(data.szTip, tip, 127);
    return data;
  }
  std::vector<LPARAM> Callbacks() {
    std::vector<LPARAM> out;
    // Each callback's lParam is the mouse message the item reports; reading drains the recorder.
    for (const auto& seen : wintest::Recorder::Instance().Take())
      if (seen.msg == kCallback && seen.wParam == 3) out.push_back(seen.lParam);
    return out;
  }

  HWND window_ = nullptr;
};

// Calls a method of the item from a client of its own, serving the item meanwhile.
GVariant* CallItem(GDBusConnection* client, const std::string& item, const char* iface,
                   const char* method, GVariant* params) {
  // done lives on this frame; the reply callback fills it while PumpUntil runs the loop.
  struct Done {
    GVariant* result = nullptr;
    bool finished = false;
  } done;
  g_dbus_connection_call(
      client, item.c_str(), "/StatusNotifierItem", iface, method, params, nullptr,
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer out) {
        auto* d = static_cast<Done*>(out);
        // The call times out after 2000 ms; on error or timeout the result is null.
        d->result = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        d->finished = true;
      },
      &done);
  wintest::PumpUntil([&done] { return done.finished; });
  return done.result;
}

// Properties.Get answers with a (v) tuple. The inner value is unboxed and returned owned by the
// caller, or null if the call failed.
GVariant* ItemProperty(GDBusConnection* client, const std::string& item, const char* name) {
  GVariant* answer = CallItem(client, item, "org.freedesktop.DBus.Properties", "Get",
                              g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
  if (answer == nullptr) return nullptr;
  GVariant* boxed = nullptr;
  g_variant_get(answer, "(v)", &boxed);
  g_variant_unref(answer);
  return boxed;
}

// Adds the item and waits for the tray to hear of it: its bus name, empty if it never did.
std::string AddRegistered(NOTIFYICONDATAW& data, FakeService& watcher) {
  // An empty name means either the add failed or the watcher heard nothing before PumpUntil gave
  // up.
  if (!Shell_NotifyIconW(NIM_ADD, &data) ||
      !wintest::PumpUntil([&] { return !watcher.calls.empty(); }))
    return "";
  const gchar* registered = nullptr;
  // "&s" borrows the string from the variant in watcher.calls; it is copied into the returned
  // std::string.
  g_variant_get(watcher.calls[0].second, "(&s)", &registered);
  return registered;
}

// A separate connection, so calls to the item pass through the bus daemon as a tray's would.
GDBusConnection* ConnectClient(GTestDBus* bus) {
  return g_dbus_connection_new_for_address_sync(
      g_test_dbus_get_bus_address(bus),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

TEST_F(NotifyIconTest, AnItemIsRegisteredAnswersForItsIconAndReportsItsClicks) {
  PrivateBus privateBus;
  GTestDBus* bus = privateBus.bus;
  MakeWindow();
  auto watcher = StartWatcher();
  auto notifications = StartNotifications();

  NOTIFYICONDATAW data = Record(L"Corvane Tembra", MakeIcon(0xFF102030));
  const std::string item = AddRegistered(data, *watcher);
  ASSERT_FALSE(item.empty());
  // rfind(prefix, 0) == 0 checks that the name starts with the item prefix, this pid and a dash.
  EXPECT_EQ(item.rfind("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-", 0), 0u);
  EXPECT_TRUE(wintest::PumpUntil([&] { return win32::IsNotifyIconShown(window_, 3); }))
      << "the tray took it";

  GDBusConnection* client = ConnectClient(bus);
  GVariant* tip = ItemProperty(client, item, "ToolTip");
  ASSERT_NE(tip, nullptr);
  const gchar* title = nullptr;
  // Child 2 of the tooltip structure is its title.
  g_variant_get_child(tip, 2, "&s", &title);
  EXPECT_STREQ(title, "Corvane Tembra");
  g_variant_unref(tip);
  GVariant* pixmaps = ItemProperty(client, item, "IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
  gint32 w = 0, h = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &w, &h, &bytes);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
  gsize size = 0;
  // 16 bytes are 2x2 pixels of 4 bytes each; the first pixel reads FF 10 20 30, the value
  // 0xFF102030 in big-endian byte order.
  const auto* argb = static_cast<const guchar*>(g_variant_get_fixed_array(bytes, &size, 1));
  ASSERT_EQ(size, 16u);
  EXPECT_EQ(std::vector<guchar>(argb, argb + 4), (std::vector<guchar>{0xFF, 0x10, 0x20, 0x30}));
  g_variant_unref(bytes);
  g_variant_unref(pixmaps);

  // Two activations in quick succession are a double click; the menu asks press and release.
  for (const char* method : {"Activate", "Activate", "ContextMenu"}) {
    GVariant* answer =
        CallItem(client, item, "org.kde.StatusNotifierItem", method, g_variant_new("(ii)", 5, 6));
    ASSERT_NE(answer, nullptr) << method;
    g_variant_unref(answer);
  }
  // The predicate is never true, so this pumps for 50 ms to deliver the posted callbacks.
  wintest::PumpUntil([] { return false; }, 50);
  // The first Activate reports a press, the second a double click, and ContextMenu both a right
  // press and a right release.
  EXPECT_EQ(Callbacks(),
            (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP}));

  // The tray restarts: the new one learns of the item and the windows hear of a new taskbar.
  watcher.reset();
  EXPECT_TRUE(wintest::PumpUntil([&] { return !win32::IsNotifyIconShown(window_, 3); }))
      << "no tray, nothing shown";
  watcher = StartWatcher();
  const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  // All three must hold together: the new watcher got a registration, the icon is shown again, and
  // the window received TaskbarCreated.
  ASSERT_TRUE(wintest::PumpUntil([&] {
    return !watcher->calls.empty() && win32::IsNotifyIconShown(window_, 3) &&
           !wintest::Recorder::Instance().Messages(window_, {taskbarCreated}).empty();
  }));

  // A balloon is a desktop notification.
  data.uFlags = NIF_INFO;
  std::wcscpy(data.szInfo, L"歌词已锁定");
  std::wcscpy(data.szInfoTitle, L"提示");
  data.uTimeout = 500;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
  ASSERT_TRUE(wintest::PumpUntil([&] { return !notifications->calls.empty(); }));
  const gchar *summary = nullptr, *body = nullptr;
  gint32 timeout = 0;
  // The Notify arguments are app name, replaced id, icon, summary, body, actions, hints and
  // timeout; a null pointer skips a field.
  g_variant_get(notifications->calls[0].second, "(&su&s&s&s@as@a{sv}i)", nullptr, nullptr, nullptr,
                &summary, &body, nullptr, nullptr, &timeout);
  EXPECT_STREQ(summary, "提示");
  EXPECT_STREQ(body, "歌词已锁定");
  EXPECT_EQ(timeout, 500);

  // Deleting gives the name back.
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  // After the delete there is no icon with this id to modify.
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &data));
  // This polls NameHasOwner until the item's name is released. has starts TRUE, so a failed call
  // keeps the polling going.
  ASSERT_TRUE(wintest::PumpUntil([&] {
    GVariant* owner = g_dbus_connection_call_sync(
        client, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", item.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
        nullptr, nullptr);
    gboolean has = TRUE;
    if (owner != nullptr) g_variant_get(owner, "(b)", &has), g_variant_unref(owner);
    return !has;
  }));

  g_dbus_connection_close_sync(client, nullptr, nullptr);
  g_object_unref(client);
}

// The tray timer sends the same tip and a freshly loaded icon every few seconds: a tray hears only
// of what changed, and at once.
TEST_F(NotifyIconTest, ATrayHearsOfAChangedTipOrIconAndNothingOfAnUnchangedOne) {
  PrivateBus privateBus;
  GTestDBus* bus = privateBus.bus;
  MakeWindow();
  auto watcher = StartWatcher();
  NOTIFYICONDATAW data = Record(L"Corvane Tembra", MakeIcon(0xFF102030));
  const std::string item = AddRegistered(data, *watcher);
  ASSERT_FALSE(item.empty());

  GDBusConnection* client = ConnectClient(bus);
  std::vector<std::string> heard;
  // Every signal on the item interface at the item path is recorded, from any sender.
  const guint subscription = g_dbus_connection_signal_subscribe(
      client, nullptr, "org.kde.StatusNotifierItem", nullptr, "/StatusNotifierItem", nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant*,
         gpointer out) { static_cast<std::vector<std::string>*>(out)->push_back(signal); },
      &heard, nullptr);
  // The match rule is in place once the bus has answered a call made after it.
  GVariant* ping = g_dbus_connection_call_sync(
      client, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
      nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  ASSERT_NE(ping, nullptr);
  g_variant_unref(ping);

  // A tip change sends NewToolTip and NewTitle; an icon change sends NewIcon.
  const std::vector<std::string> tipChanged = {"NewToolTip", "NewTitle"};
  const std::vector<std::string> iconChanged = {"NewIcon"};
  const std::vector<std::string> both = {"NewToolTip", "NewTitle", "NewIcon"};
  struct Case {
    UINT flags;
    const wchar_t* tip;
    uint32_t argb;
    std::vector<std::string> expected;
  } const cases[] = {
      {NIF_TIP | NIF_ICON, L"Corvane Tembra", 0xFF102030, {}},
      {NIF_TIP | NIF_ICON, L"您正在Corvane网直播…", 0xFF102030, tipChanged},
      {NIF_TIP | NIF_ICON, L"您正在Corvane网直播…", 0xFF102030, {}},
      {NIF_TIP | NIF_ICON, L"您正在Corvane网直播…", 0xFFC00000, iconChanged},
      {NIF_ICON, L"", 0xFFC00000, {}},
      {NIF_TIP | NIF_ICON, L"Corvane Tembra", 0xFF102030, both},
      // A balloon says the icon again.
      {NIF_INFO | NIF_ICON | NIF_MESSAGE, L"", 0xFF102030, {}},
      {NIF_TIP, L"", 0, tipChanged},
  };
  // Case by case: the added tip and icon again send nothing; a new tip sends tip signals; the same
  // again sends nothing; a new colour sends NewIcon. NIF_ICON alone with that colour sends
  // nothing, because the empty tip is ignored without NIF_TIP. Restoring both sends all three. A
  // balloon with the current icon sends nothing. NIF_TIP with an empty tip is a change.
  for (const Case& c : cases) {
    SCOPED_TRACE(win32::ToUtf8(c.tip) + " " + std::to_string(c.argb));
    heard.clear();
    // An argb of 0 stands for no icon at all.
    data = Record(c.tip, c.argb != 0 ? MakeIcon(c.argb) : nullptr);
    data.uFlags = c.flags;
    if (c.flags & NIF_INFO) std::wcscpy(data.szInfo, L"歌词已锁定");
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
    // The item's signals travel ahead of its answer to a later call.
    GVariant* title = ItemProperty(client, item, "Title");
    ASSERT_NE(title, nullptr);
    g_variant_unref(title);
    // When nothing is expected there is no wait, because the Title reply already came after any
    // signals.
    if (!c.expected.empty()) {
      EXPECT_TRUE(wintest::PumpUntil([&] { return heard.size() >= c.expected.size(); }));
    }
    // Exact equality also catches extra or reordered signals.
    EXPECT_EQ(heard, c.expected);
  }

  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  g_dbus_connection_signal_unsubscribe(client, subscription);
  g_dbus_connection_close_sync(client, nullptr, nullptr);
  g_object_unref(client);
}

// Without a bus the add still succeeds but nothing is shown. A second add of the same id fails,
// and it is still recorded as calls[1], making four calls.
TEST_F(NotifyIconTest, WithoutASessionBusEveryCallIsStillRecorded) {
  // The sandbox's runtime folder holds no bus.
  KeepBusEnvironment keep;
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  MakeWindow();
  NOTIFYICONDATAW data = Record(L"tip", MakeIcon(0x80FFFFFF));
  EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
  EXPECT_FALSE(win32::IsNotifyIconShown(window_, 3)) << "no tray can show it";
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
  data.uFlags = NIF_TIP;
  std::wcscpy(data.szTip, L"changed");
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
  EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  const auto calls = win32::GetNotifyIconCalls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].tip, L"tip");
  EXPECT_EQ(calls[0].iconPixels, std::vector<uint32_t>(4, 0x80FFFFFF));
  EXPECT_EQ(calls[2].tip, L"changed");
  // A modify without NIF_ICON records no pixels.
  EXPECT_TRUE(calls[2].iconPixels.empty());
  EXPECT_EQ(calls[3].message, NIM_DELETE);
}

TEST_F(NotifyIconTest, HoursOfTrayRefreshesKeepOnlyTheNewestCalls) {
  KeepBusEnvironment keep;
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  MakeWindow();
  const HICON icon = MakeIcon(0xFF102030);
  NOTIFYICONDATAW data = Record(L"Corvane Tembra", icon);
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
  // One add plus 3k modifies, where k calls are kept. The oldest kept call is modify 2k + 1, so
  // the add and the first 2k modifies are dropped.
  const size_t modifies = win32::kKeptNotifyIconCalls * 3;
  for (size_t i = 1; i <= modifies; ++i) {
    const std::wstring tip = L"第 " + std::to_wstring(i) + L" 首";
    data = Record(tip.c_str(), icon);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
  }
  const auto calls = win32::GetNotifyIconCalls();
  ASSERT_EQ(calls.size(), win32::kKeptNotifyIconCalls);
  EXPECT_EQ(calls.front().tip,
            L"第 " + std::to_wstring(modifies - win32::kKeptNotifyIconCalls + 1) + L" 首");
  EXPECT_EQ(calls.back().tip, L"第 " + std::to_wstring(modifies) + L" 首");
  // The newest call still carries the 2x2 icon's four pixels.
  EXPECT_EQ(calls.back().iconPixels, std::vector<uint32_t>(4, 0xFF102030));
  EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  // The delete is recorded too, as the newest call.
  EXPECT_EQ(win32::GetNotifyIconCalls().back().message, NIM_DELETE);
}

}  // namespace
