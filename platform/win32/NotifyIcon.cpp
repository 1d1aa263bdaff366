// Notification-area icons as StatusNotifierItems over the session bus (GDBus), with the newest
// calls recorded. The items live on the thread that adds them: their method calls arrive through
// that thread's message loop.
#include "win32/NotifyIcon.h"

#include <gio/gio.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "SessionBus.h"
#include "WindowInternal.h"
#include "win32/Gdi.h"
#include "win32/Message.h"
#include "win32/Strings.h"
#include "win32/Time.h"
#include "win32/Window.h"

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// Two Activate calls less than this many milliseconds apart make the second a double click.
constexpr DWORD kDoubleClickMs = 300;

// Introspection data for the exported item: read-only properties, four methods and three change
// signals. Only Activate and ContextMenu lead to messages; the other methods get an empty reply.
constexpr const char* kItemXml =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='Category' type='s' access='read'/>"
    "<property name='Id' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='WindowId' type='i' access='read'/>"
    "<property name='IconName' type='s' access='read'/>"
    "<property name='IconPixmap' type='a(iiay)' access='read'/>"
    "<property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "<property name='ItemIsMenu' type='b' access='read'/>"
    "<method name='Activate'><arg name='x' type='i' direction='in'/>"
    "<arg name='y' type='i' direction='in'/></method>"
    "<method name='SecondaryActivate'><arg name='x' type='i' direction='in'/>"
    "<arg name='y' type='i' direction='in'/></method>"
    "<method name='ContextMenu'><arg name='x' type='i' direction='in'/>"
    "<arg name='y' type='i' direction='in'/></method>"
    "<method name='Scroll'><arg name='delta' type='i' direction='in'/>"
    "<arg name='orientation' type='s' direction='in'/></method>"
    "<signal name='NewTitle'/><signal name='NewIcon'/><signal name='NewToolTip'/>"
    "</interface></node>";

// One notification icon, keyed by window and id. Everything in it is read and written only under
// State::m, including the bus fields set by Export and the GDBus callbacks.
struct Item {
  HWND hwnd = nullptr;
  UINT id = 0;
  UINT callbackMessage = 0;
  std::wstring tip;
  int iconWidth = 0;
  int iconHeight = 0;
  std::vector<uint32_t> icon;
  // On the bus.
  GDBusConnection* bus = nullptr;
  std::string name;
  guint object = 0;
  guint owner = 0;
  guint watch = 0;
  // nameOwned and watcherUp must both be true before the item is registered with the watcher.
  // watcherWasDown records a vanish, so the next appearance is treated as a restart.
  bool nameOwned = false;
  bool watcherUp = false;
  bool watcherWasDown = false;
  bool taken = false;  // the running watcher accepted the item: the icon is on show
  // Tick of the last Activate, and whether that Activate may pair with the next one into a double
  // click.
  DWORD lastActivate = 0;
  bool activatedOnce = false;
};

// m guards every other member; Shell_NotifyIconW, the queries and every GDBus callback take it
// before touching them.
struct State {
  std::mutex m;
  // The newest calls, at most win32::kKeptNotifyIconCalls of them.
  std::deque<win32::NotifyIconCall> calls;
  std::map<std::pair<HWND, UINT>, std::unique_ptr<Item>> items;
  // The cached connection and the address it was opened for; OpenBus reconnects when the address
  // changes or the connection has closed.
  GDBusConnection* bus = nullptr;
  std::string busAddress;
  unsigned counter = 0;
};

State& Shared() {
  static State* state = new State;  // items may still be called while the process ends
  return *state;
}

// The bus the environment names, else the one in the runtime folder; empty when none runs there.
std::string SessionBusAddress() {
  if (const char* address = getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address)
    return address;
  return win32::detail::RuntimeFolderBusAddress();
}

// The session bus for a new item; null when there is none.
GDBusConnection* OpenBus(State& state) {
  const std::string address = SessionBusAddress();
  // Reused while the address is unchanged and the connection is open; otherwise this reference is
  // dropped and a new connection is made.
  if (state.bus != nullptr && address == state.busAddress &&
      !g_dbus_connection_is_closed(state.bus))
    return state.bus;
  if (state.bus != nullptr) {
    g_object_unref(state.bus);
    state.bus = nullptr;
  }
  if (address.empty()) return nullptr;
  GError* error = nullptr;
  state.bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  // The error text is discarded; a failed connect leaves bus null and the item stays off the bus.
  if (error != nullptr) g_error_free(error);
  state.busAddress = address;
  // A closing connection then only closes, without ending the process.
  if (state.bus != nullptr) g_dbus_connection_set_exit_on_close(state.bus, FALSE);
  return state.bus;
}

GDBusInterfaceInfo* ItemInterface() {
  // Parsed once. When parsing fails this is null, and Export leaves every item off the bus.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  return node != nullptr ? node->interfaces[0] : nullptr;
}

// Items are looked up by key on every call: one deleted meanwhile is simply gone.
using ItemKey = std::pair<HWND, UINT>;

Item* FindItem(const ItemKey& key) {
  auto& items = Shared().items;
  auto it = items.find(key);
  return it == items.end() ? nullptr : it->second.get();
}

// Example: the pixel 0xFF102030 becomes the bytes FF 10 20 30. An empty icon gives an empty array,
// not a zero-sized pixmap.
GVariant* PixmapArray(const Item& item) {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  if (!item.icon.empty()) {
    // ARGB32 in network byte order.
    std::vector<guchar> bytes;
    bytes.reserve(item.icon.size() * 4);
    for (uint32_t p : item.icon)
      for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<guchar>(p >> shift));
    GVariant* data =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), sizeof(guchar));
    g_variant_builder_add(&pixmaps, "(ii@ay)", item.iconWidth, item.iconHeight, data);
  }
  return g_variant_builder_end(&pixmaps);
}

// The key is the ItemKey given at registration. The item is looked up under the lock on each read,
// so a deleted item answers with an error.
GVariant* GetItemProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* property, GError** error, gpointer key) {
  std::lock_guard lock(Shared().m);
  Item* item = FindItem(*static_cast<ItemKey*>(key));
  if (item == nullptr) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "no such item");
    return nullptr;
  }
  const std::string name = property;
  const std::string tip = win32::ToUtf8(item->tip);
  // All values but tip and icon are fixed. The tip serves as both title and tooltip text, and the
  // tooltip carries an empty pixmap list.
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(g_get_prgname() != nullptr ? g_get_prgname() : "");
  if (name == "Title") return g_variant_new_string(tip.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconName") return g_variant_new_string("");
  if (name == "IconPixmap") return PixmapArray(*item);
  if (name == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "", PixmapArray(Item{}), tip.c_str(), "");
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
  return nullptr;
}

// Mouse messages are chosen under the lock and posted after it is released. A missing item leaves
// the list empty, and the call still gets an empty reply.
void CallItemMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant*, GDBusMethodInvocation* invocation, gpointer key) {
  HWND hwnd = nullptr;
  UINT id = 0, callback = 0;
  std::vector<UINT> mouse;
  {
    std::lock_guard lock(Shared().m);
    if (Item* item = FindItem(*static_cast<ItemKey*>(key))) {
      hwnd = item->hwnd;
      id = item->id;
      callback = item->callbackMessage;
      const std::string name = method;
      if (name == "Activate") {
        const DWORD now = GetTickCount();
        // Unsigned subtraction keeps the interval right across a tick-counter wrap. Example:
        // Activate at 1000 gives WM_LBUTTONDOWN, at 1200 WM_LBUTTONDBLCLK, and at 1250
        // WM_LBUTTONDOWN again, because the double click cleared activatedOnce.
        const bool second = item->activatedOnce && now - item->lastActivate < kDoubleClickMs;
        mouse.push_back(second ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN);
        item->activatedOnce = !second;
        item->lastActivate = now;
      } else if (name == "ContextMenu") {
        // A context-menu request is delivered as a full right click.
        mouse = {WM_RBUTTONDOWN, WM_RBUTTONUP};
      }
    }
  }
  // As in the tray callback convention, wParam is the icon id and lParam the mouse message.
  for (UINT m : mouse) PostMessageW(hwnd, callback, id, static_cast<LPARAM>(m));
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// No property setter, so every property is read-only.
const GDBusInterfaceVTable kItemVTable = {CallItemMethod, GetItemProperty, nullptr, {}};

// Broadcast with no destination. Nothing is sent before Export has registered the object.
void EmitItemSignal(Item& item, const char* signal) {
  if (item.bus == nullptr || item.object == 0) return;
  g_dbus_connection_emit_signal(item.bus, nullptr, kItemPath, kItemInterface, signal, nullptr,
                                nullptr);
}

// Once the name is ours and a watcher runs.
void OnRegistered(GObject* bus, GAsyncResult* result, gpointer key) {
  // Takes ownership of the key allocated by RegisterWithWatcher, so it is freed on every path.
  const std::unique_ptr<ItemKey> owned(static_cast<ItemKey*>(key));
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  if (answer != nullptr) g_variant_unref(answer);
  std::lock_guard lock(Shared().m);
  // taken is set only when the watcher accepted the call and is still up when the reply arrives; a
  // vanish in between leaves it false.
  if (Item* item = FindItem(*owned)) item->taken = answer != nullptr && item->watcherUp;
}

void RegisterWithWatcher(Item& item) {
  // Called from both OnNameAcquired and OnWatcherAppeared, so registration happens when the later
  // of the two arrives, and again after each restart of the watcher.
  if (!item.nameOwned || !item.watcherUp) return;
  g_dbus_connection_call(item.bus, kWatcherName, kWatcherPath, kWatcherName,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", item.name.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, OnRegistered,
                         new ItemKey{item.hwnd, item.id});
}

void OnNameAcquired(GDBusConnection*, const gchar*, gpointer key) {
  std::lock_guard lock(Shared().m);
  if (Item* item = FindItem(*static_cast<ItemKey*>(key))) {
    item->nameOwned = true;
    RegisterWithWatcher(*item);
  }
}

void OnWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer key) {
  bool restarted = false;
  {
    std::lock_guard lock(Shared().m);
    Item* item = FindItem(*static_cast<ItemKey*>(key));
    if (item == nullptr) return;
    item->watcherUp = true;
    restarted = item->watcherWasDown;
    item->watcherWasDown = false;
    RegisterWithWatcher(*item);
  }
  // GDBus reports an absent name as vanished when a watch starts. A watcher that was not running
  // at Export and appears later therefore also counts as restarted.
  if (!restarted) return;
  // A tray that starts after the icon was added: as when the taskbar is re-created.
  const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  std::vector<HWND> windows;
  {
    // The window list is copied under its own lock, and the posts go out after both locks are
    // released.
    std::lock_guard lock(win32::detail::WindowsMutex());
    windows = win32::detail::TopLevelWindowsLocked();
  }
  for (HWND hwnd : windows) PostMessageW(hwnd, taskbarCreated, 0, 0);
}

// The icon is not on show again until a watcher takes it anew.
void OnWatcherVanished(GDBusConnection*, const gchar*, gpointer key) {
  std::lock_guard lock(Shared().m);
  if (Item* item = FindItem(*static_cast<ItemKey*>(key))) {
    item->watcherUp = false;
    item->watcherWasDown = true;
    item->taken = false;
  }
}

// Frees each heap ItemKey when GDBus drops the registration, name ownership or watch it was given
// to.
void DeleteKey(gpointer key) { delete static_cast<ItemKey*>(key); }

// Puts the item on the bus: an exported object, a bus name of its own and a watch on the watcher,
// each with its own copy of the key. With no bus or no interface data it does nothing, and the
// item stays local.
void Export(State& state, Item& item) {
  item.bus = OpenBus(state);
  if (item.bus == nullptr || ItemInterface() == nullptr) return;
  // The item holds its own reference, so OpenBus replacing the cached connection does not free one
  // an item still uses; Withdraw drops it.
  g_object_ref(item.bus);
  // The item's calls come through this thread's message loop.
  win32::detail::EnsureThreadContext();
  const ItemKey key{item.hwnd, item.id};
  // Example: the third item added by process 4242 is named org.kde.StatusNotifierItem-4242-3.
  item.name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
              std::to_string(++state.counter);
  item.object = g_dbus_connection_register_object(
      item.bus, kItemPath, ItemInterface(), &kItemVTable, new ItemKey(key), DeleteKey, nullptr);
  item.owner =
      g_bus_own_name_on_connection(item.bus, item.name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                   OnNameAcquired, nullptr, new ItemKey(key), DeleteKey);
  item.watch = g_bus_watch_name_on_connection(item.bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                              OnWatcherAppeared, OnWatcherVanished,
                                              new ItemKey(key), DeleteKey);
}

// Undoes Export in reverse order; an item that never got a bus has nothing to undo.
void Withdraw(Item& item) {
  if (item.bus == nullptr) return;
  if (item.watch != 0) g_bus_unwatch_name(item.watch);
  if (item.owner != 0) g_bus_unown_name(item.owner);
  if (item.object != 0) g_dbus_connection_unregister_object(item.bus, item.object);
  g_object_unref(item.bus);
  item.bus = nullptr;
}

// Sends a desktop notification with replaces_id 0, no icon, no actions or hints, and the timeout
// in milliseconds. The reply is neither awaited nor checked.
void ShowBalloon(const Item& item, const std::wstring& title, const std::wstring& text,
                 UINT timeoutMs) {
  if (item.bus == nullptr) return;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  const std::string app = g_get_prgname() != nullptr ? g_get_prgname() : "";
  g_dbus_connection_call(
      item.bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", app.c_str(), 0u, "", win32::ToUtf8(title).c_str(),
                    win32::ToUtf8(text).c_str(), &actions, &hints, static_cast<gint32>(timeoutMs)),
      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

// Copies up to the first NUL or capacity - 1 characters, so an unterminated 128-character szTip
// yields 127.
std::wstring Field(const WCHAR* text, size_t capacity) {
  size_t n = 0;
  while (n + 1 < capacity && text[n] != 0) ++n;
  return std::wstring(text, n);
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data) {
  // Messages above NIM_DELETE fail; only add, modify and delete are handled.
  if (data == nullptr || message > NIM_DELETE) return FALSE;
  win32::NotifyIconCall call;
  call.message = message;
  call.cbSize = data->cbSize;
  call.hwnd = data->hWnd;
  call.id = data->uID;
  call.flags = data->uFlags;
  call.callbackMessage = data->uCallbackMessage;
  if (data->uFlags & NIF_TIP) call.tip = Field(data->szTip, 128);
  if ((data->uFlags & NIF_ICON) && data->hIcon != nullptr)
    win32::ReadIconPixels(data->hIcon, call.iconWidth, call.iconHeight, call.iconPixels);
  if (data->uFlags & NIF_INFO) {
    call.balloonText = Field(data->szInfo, 256);
    call.balloonTitle = Field(data->szInfoTitle, 64);
    call.balloonTimeout = data->uTimeout;
    call.balloonFlags = data->dwInfoFlags;
  }

  State& state = Shared();
  // Declared before the lock, so a deleted item is freed only after the lock is released.
  std::unique_ptr<Item> gone;
  std::lock_guard lock(state.m);
  // Every call that gets this far is recorded, including an add or modify that then fails.
  state.calls.push_back(call);
  // The tray is refreshed every few seconds for as long as the program runs.
  if (state.calls.size() > win32::kKeptNotifyIconCalls) state.calls.pop_front();
  const ItemKey key{data->hWnd, data->uID};
  Item* item = FindItem(key);
  switch (message) {
    case NIM_ADD: {
      // Adding a key twice fails and leaves the existing item untouched.
      if (item != nullptr) return FALSE;
      auto added = std::make_unique<Item>();
      item = added.get();
      item->hwnd = data->hWnd;
      item->id = data->uID;
      state.items[key] = std::move(added);
      break;
    }
    case NIM_MODIFY:
      if (item == nullptr) return FALSE;
      break;
    // The remaining message is NIM_DELETE: the item leaves the map and the bus at once.
    default: {
      if (item == nullptr) return FALSE;
      auto it = state.items.find(key);
      gone = std::move(it->second);
      state.items.erase(it);
      Withdraw(*gone);
      return TRUE;
    }
  }
  if (call.flags & NIF_MESSAGE) item->callbackMessage = call.callbackMessage;
  // The same tip and icon are sent again and again: a tray hears only of a change.
  if ((call.flags & NIF_TIP) && item->tip != call.tip) {
    item->tip = call.tip;
    EmitItemSignal(*item, "NewToolTip");
    EmitItemSignal(*item, "NewTitle");
  }
  if ((call.flags & NIF_ICON) &&
      (item->iconWidth != call.iconWidth || item->iconHeight != call.iconHeight ||
       item->icon != call.iconPixels)) {
    item->iconWidth = call.iconWidth;
    item->iconHeight = call.iconHeight;
    item->icon = call.iconPixels;
    EmitItemSignal(*item, "NewIcon");
  }
  // Exported after tip and icon are stored, so the first property reads already see them. The
  // change signals above are not sent for a new item, since it has no bus yet.
  if (message == NIM_ADD) Export(state, *item);
  // A balloon needs non-empty text and an item on the bus.
  if ((call.flags & NIF_INFO) && !call.balloonText.empty())
    ShowBalloon(*item, call.balloonTitle, call.balloonText, call.balloonTimeout);
  return TRUE;
}

namespace win32 {

// A copy, oldest call first.
std::vector<NotifyIconCall> GetNotifyIconCalls() {
  std::lock_guard lock(Shared().m);
  return {Shared().calls.begin(), Shared().calls.end()};
}

// True only after a running watcher accepted the item; an added icon with no tray reads false.
bool IsNotifyIconShown(HWND hwnd, UINT id) {
  std::lock_guard lock(Shared().m);
  const Item* item = FindItem(ItemKey{hwnd, id});
  return item != nullptr && item->taken;
}

void ClearNotifyIconCalls() {
  std::lock_guard lock(Shared().m);
  Shared().calls.clear();
}

}  // namespace win32
