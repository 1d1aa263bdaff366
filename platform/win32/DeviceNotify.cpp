/*
 * Delivers device-interface notices as posted WM_DEVICECHANGE messages.
 * RegisterDeviceNotificationW records a window and a class, and the handle it returns is the
 * record's address. For the camera class it also starts a thread that watches /dev with inotify.
 * When a node whose name begins with "video" appears or disappears, that thread calls
 * NotifyDeviceInterfaceChange. That function posts an arrival or removal to every window
 * registered for the class, with a shared header that is never freed.
 */
#include "win32/DeviceNotify.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "win32/Error.h"
#include "win32/Message.h"
#include "win32/Window.h"

namespace {

// The class a camera node belongs to.
constexpr GUID kCaptureClass = {
    0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// Kept on the heap so its address, which serves as the handle, stays fixed as the vector grows.
struct Registration {
  HWND hwnd;
  GUID deviceClass;
};

// Watches /dev for camera nodes while any window is registered.
class VideoNodeWatcher {
 public:
  ~VideoNodeWatcher() { Stop(); }

  // Calling this again while running does nothing. If any descriptor or the watch cannot be set
  // up, both descriptors are closed and no thread runs, so no camera notices come.
  void Start() {
    if (thread_.joinable()) return;
    inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (inotify_ < 0 || wake_ < 0 ||
        inotify_add_watch(inotify_, "/dev", IN_CREATE | IN_DELETE) < 0) {
      Close();
      return;
    }
    thread_ = std::thread([this] { Run(); });
  }

  // The eventfd write wakes the poll so Run returns; the descriptors are closed only after the
  // join, so the thread never polls a closed descriptor.
  void Stop() {
    if (thread_.joinable()) {
      const uint64_t one = 1;
      (void)!write(wake_, &one, sizeof one);
      thread_.join();
    }
    Close();
  }

 private:
  void Close() {
    if (inotify_ >= 0) close(inotify_);
    if (wake_ >= 0) close(wake_);
    inotify_ = wake_ = -1;
  }

  void Run() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
      // A failed poll, for example one interrupted by a signal, is simply retried.
      if (poll(fds, 2, -1) < 0) continue;
      // The wake is checked first, so any inotify events pending at shutdown are dropped.
      if (fds[1].revents != 0) return;
      const ssize_t got = read(inotify_, buffer, sizeof buffer);
      // Each record is a fixed header followed by len bytes of name; with len 16, the next record
      // starts sizeof(inotify_event) + 16 bytes later.
      for (ssize_t at = 0; got > 0 && at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // IN_CREATE counts as an arrival; anything else under the watch is treated as a removal.
        if (event->len > 0 && std::strncmp(event->name, "video", 5) == 0)
          win32::NotifyDeviceInterfaceChange(kCaptureClass, (event->mask & IN_CREATE) != 0);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  int inotify_ = -1;
  int wake_ = -1;
  std::thread thread_;
};

// Guards g_registrations and g_headers.
std::mutex g_lock;
std::vector<std::unique_ptr<Registration>> g_registrations;
// Headers handed out in lParam live as long as the process: a posted message may outlive any
// registration.
std::list<DEV_BROADCAST_DEVICEINTERFACE_W> g_headers;

// Returns one header per class and reuses it; std::list keeps earlier headers at fixed addresses
// as more are added. The caller must hold g_lock.
const DEV_BROADCAST_DEVICEINTERFACE_W* HeaderLocked(const GUID& deviceClass) {
  for (const auto& header : g_headers)
    if (header.dbcc_classguid == deviceClass) return &header;
  DEV_BROADCAST_DEVICEINTERFACE_W header{};
  header.dbcc_size = sizeof header;
  header.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  header.dbcc_classguid = deviceClass;
  return &g_headers.emplace_back(header);
}

VideoNodeWatcher& Watcher() {
  static VideoNodeWatcher watcher;
  return watcher;
}

}  // namespace

HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags) {
  const auto* header = static_cast<const DEV_BROADCAST_HDR*>(filter);
  // Only window-handle delivery of interface notices is accepted, and the filter must be at least
  // as large as the fields before the name.
  if (recipient == nullptr || header == nullptr || flags != DEVICE_NOTIFY_WINDOW_HANDLE ||
      header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
      header->dbch_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const auto* wanted = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(filter);
  std::lock_guard lock(g_lock);
  // Windows that are gone hear nothing more.
  std::erase_if(g_registrations, [](const auto& r) { return !IsWindow(r->hwnd); });
  g_registrations.push_back(std::make_unique<Registration>(
      Registration{static_cast<HWND>(recipient), wanted->dbcc_classguid}));
  // The watcher starts on the first camera registration and keeps running after unregistration.
  if (wanted->dbcc_classguid == kCaptureClass) Watcher().Start();
  return reinterpret_cast<HDEVNOTIFY>(g_registrations.back().get());
}

// Finds a registration by comparing handles with record addresses; an unknown or already removed
// handle fails with ERROR_INVALID_PARAMETER.
BOOL UnregisterDeviceNotification(HDEVNOTIFY handle) {
  std::lock_guard lock(g_lock);
  for (auto it = g_registrations.begin(); it != g_registrations.end(); ++it) {
    if (reinterpret_cast<HDEVNOTIFY>(it->get()) == handle) {
      g_registrations.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

namespace win32 {

void NotifyDeviceInterfaceChange(const GUID& deviceClass, bool arrival) {
  // The recipients are copied under the lock so that the posts happen with g_lock released.
  std::vector<HWND> windows;
  const DEV_BROADCAST_DEVICEINTERFACE_W* header = nullptr;
  {
    std::lock_guard lock(g_lock);
    for (const auto& registration : g_registrations)
      if (registration->deviceClass == deviceClass) windows.push_back(registration->hwnd);
    // When no window wants this class, no header is created and nothing is posted.
    if (windows.empty()) return;
    header = HeaderLocked(deviceClass);
  }
  const WPARAM event = arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
  for (HWND hwnd : windows)
    PostMessageW(hwnd, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(header));
}

}  // namespace win32
