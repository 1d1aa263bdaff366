// The desktop folder and the file manager's "show items", over GIO's session bus.
#include "com/ShellFolder.h"

#include <gio/gio.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "win32/Error.h"
#include "win32/Path.h"
#include "win32/Process.h"
#include "win32/Strings.h"
#include "win32/Window.h"

namespace {

namespace fs = std::filesystem;

// Guards g_showItems, the hook set by SetFileManagerForTest; an empty hook means the session bus
// is asked instead.
std::mutex g_hookMutex;
com::FileManagerShowItems g_showItems;

// The desktop has no state of its own: one object serves every caller.
class DesktopFolder final : public IShellFolder {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    // Only IUnknown is answered, and no reference is added because the counts are fixed.
    if (!IsEqualIID(iid, IID_IUnknown)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IUnknown*>(this);
    return S_OK;
  }
  // Both counts are fixed at 1, so the static object is never deleted and references need no
  // tracking.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  HRESULT ParseDisplayName(HWND, void*, LPWSTR displayName, ULONG* eaten, PIDLIST_RELATIVE* pidl,
                           ULONG* attributes) override {
    if (pidl == nullptr) return E_POINTER;
    *pidl = nullptr;
    if (displayName == nullptr || *displayName == L'\0') return E_INVALIDARG;
    // Normalized lexically, so ".." segments are resolved before the absolute-path and existence
    // checks; a relative name fails as not found.
    const fs::path path = win32::ToPath(displayName).lexically_normal();
    std::error_code ec;
    if (!path.is_absolute() || !fs::exists(path, ec))
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    *pidl = win32::MakeItemList(win32::FromPath(path));
    if (*pidl == nullptr) return E_OUTOFMEMORY;
    // The whole display name is reported as consumed, and no attributes are set.
    if (eaten != nullptr) *eaten = static_cast<ULONG>(std::wcslen(displayName));
    if (attributes != nullptr) *attributes = 0;
    return S_OK;
  }
};

bool HasSessionBus() {
  // Without an address GIO would try to launch a bus of its own; not for a file manager.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return true;
  // Failing the variable, a socket file at $XDG_RUNTIME_DIR/bus counts as a reachable session bus.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  return runtime != nullptr && fs::exists(fs::path(runtime) / "bus", ec);
}

bool ShowItemsOnBus(const std::vector<std::string>& uris) {
  if (!HasSessionBus()) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const auto& uri : uris) g_variant_builder_add(&list, "s", uri.c_str());
  // A bounded wait: the UI thread asks, and a missing file manager must not hold it.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &list, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  // Success means only that a reply arrived within the 2000 ms timeout; its contents are not read.
  const bool ok = reply != nullptr;
  if (reply != nullptr) g_variant_unref(reply);
  g_clear_error(&error);
  g_object_unref(bus);
  return ok;
}

std::string FileUri(const fs::path& path) {
  // A path GLib cannot convert becomes an empty string.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri != nullptr ? uri : "";
  g_free(uri);
  return out;
}

}  // namespace

HRESULT SHGetDesktopFolder(IShellFolder** folder) {
  if (folder == nullptr) return E_POINTER;
  // Every caller gets the same static object, which Release never frees.
  static DesktopFolder desktop;
  *folder = &desktop;
  return S_OK;
}

HRESULT SHOpenFolderAndSelectItems(PCIDLIST_ABSOLUTE folder, UINT count,
                                   PCUITEMID_CHILD_ARRAY items, DWORD) {
  if (folder == nullptr || (count > 0 && items == nullptr)) return E_INVALIDARG;
  std::vector<std::string> uris;
  for (UINT i = 0; i < count; ++i) {
    // Only the folder's own entries can be selected in its view.
    if (items[i] == nullptr) continue;
    // Only direct children pass: with folder /home/u, the item /home/u/docs/a.txt is dropped
    // because its parent is /home/u/docs.
    const fs::path item = win32::ToPath(win32::ItemListPath(items[i]));
    if (item.parent_path() == win32::ToPath(win32::ItemListPath(folder)))
      uris.push_back(FileUri(item));
  }
  if (!uris.empty()) {
    com::FileManagerShowItems show;
    {
      std::lock_guard lock(g_hookMutex);
      // The hook is copied under the lock and called outside it, so a slow call does not block
      // SetFileManagerForTest.
      show = g_showItems;
    }
    // When nothing selectable remains, or showing the items fails, control falls through to
    // opening the folder itself.
    if (show ? show(uris) : ShowItemsOnBus(uris)) return S_OK;
  }
  const std::wstring path = win32::ItemListPath(folder);
  const auto result = reinterpret_cast<std::intptr_t>(
      ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW results above 32 mean success; smaller values are error codes.
  return result > 32 ? S_OK : E_FAIL;
}

void com::SetFileManagerForTest(FileManagerShowItems show) {
  std::lock_guard lock(g_hookMutex);
  g_showItems = std::move(show);
}
