// The GTK desktop: GTK started once on the main thread, the screen's size and work area, the
// pointer's place, and the hosts and dialogs of the main thread's windows.
#include <mutex>

#include "HostGtk.h"

#include <X11/Xatom.h>

namespace win32::detail {
namespace {

// Both flags below are written once, by the first main-thread call of GtkAvailable, inside
// call_once. Later calls only read g_gtkOk, and a GTK start that failed is never tried again.
std::once_flag g_gtkOnce;
bool g_gtkOk = false;
// Kept only when GTK finds no monitor. Otherwise they are overwritten with the primary monitor's
// geometry, or with monitor 0's when no primary is set.
int g_screenW = 1280, g_screenH = 1024;

bool GtkAvailable() {
  if (!IsMainThread()) return true;  // decided by the main thread's first window
  std::call_once(g_gtkOnce, [] {
    g_gtkOk = gtk_init_check(nullptr, nullptr);
    if (!g_gtkOk) return;
    GdkDisplay* d = gdk_display_get_default();
    if (d != nullptr && GDK_IS_X11_DISPLAY(d)) {
      // An xiOpcode of -1 tells WatchDisplay that the X server lacks the input extension.
      int xiOpcode = -1, event = 0, error = 0;
      if (!XQueryExtension(GDK_DISPLAY_XDISPLAY(d), "XInputExtension", &xiOpcode, &event, &error))
        xiOpcode = -1;
      WatchDisplay(GDK_DISPLAY_XDISPLAY(d), xiOpcode);
    }
    GdkMonitor* m = d != nullptr ? gdk_display_get_primary_monitor(d) : nullptr;
    if (m == nullptr && d != nullptr) m = gdk_display_get_monitor(d, 0);
    if (m != nullptr) {
      GdkRectangle g;
      gdk_monitor_get_geometry(m, &g);
      g_screenW = g.width;
      g_screenH = g.height;
    }
  });
  return g_gtkOk;
}

void GtkScreenSize(int& w, int& h) {
  w = g_screenW;
  h = g_screenH;
}

// The connection is opened on the first call, kept for the process and shared under the mutex.
// With no source window the warp moves the pointer to absolute root coordinates. The flush sends
// it now instead of when the buffer next empties.
bool GtkMoveCursor(POINT pt) {
  static std::mutex m;
  static Display* display = XOpenDisplay(nullptr);
  std::lock_guard lock(m);
  if (display == nullptr) return false;
  XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, pt.x, pt.y);
  XFlush(display);
  return true;
}

}  // namespace

bool GtkCursorPos(POINT& pt) {
  // Read from any thread (screen grabbers do), so through a connection of our own.
  static std::mutex m;
  static Display* display = XOpenDisplay(nullptr);
  std::lock_guard lock(m);
  if (display == nullptr) return false;
  ::Window root, child;
  int rx, ry, wx, wy;
  unsigned int mask;
  // XQueryPointer returns False when the pointer is on another screen of the display. rx and ry
  // are root (screen) coordinates.
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask))
    return false;
  pt = POINT{rx, ry};
  return true;
}

namespace {

bool GtkWorkArea(RECT& area) {
  static std::mutex m;
  static Display* display = XOpenDisplay(nullptr);
  std::lock_guard lock(m);
  if (display == nullptr) return false;
  // Passing True returns None when no client has ever interned the atom, so no work area was
  // published.
  const Atom property = XInternAtom(display, "_NET_WORKAREA", True);
  if (property == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The first desktop's x, y, width, height (CARDINALs, delivered as longs).
  if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 4, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) != Success)
    return false;
  bool ok = false;
  // A reply such as {0, 30, 1920, 1050} gives RECT{0, 30, 1920, 1080}: right is x plus width and
  // bottom is y plus height.
  if (data != nullptr && type == XA_CARDINAL && format == 32 && count >= 4) {
    const auto* v = reinterpret_cast<const long*>(data);
    // An area of zero or negative size is rejected and false is returned.
    if (v[2] > 0 && v[3] > 0) {
      area = RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[0] + v[2]),
                  static_cast<LONG>(v[1] + v[3])};
      ok = true;
    }
  }
  // XGetWindowProperty allocates data even when the checks above fail, so it is freed on both
  // paths.
  if (data != nullptr) XFree(data);
  return ok;
}

// GTK is used only on the main thread: windows of other threads stay off-screen.
class GtkDesktop : public Desktop {
 public:
  bool HasDisplay() const override { return true; }
  std::unique_ptr<Host> CreateHost(HWND hwnd) override {
    // Off the main thread, or when CreateGtkHost returns null, the window gets an off-screen host
    // instead.
    std::unique_ptr<Host> host = IsMainThread() ? CreateGtkHost(hwnd) : nullptr;
    return host ? std::move(host) : CreateOffscreenHost();
  }
  void ScreenSize(int& width, int& height) override { GtkScreenSize(width, height); }
  bool CursorPos(POINT& pt) override { return GtkCursorPos(pt); }
  bool MoveCursor(POINT pt) override { return GtkMoveCursor(pt); }
  bool WorkArea(RECT& area) override { return GtkWorkArea(area); }
  int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption,
                 UINT type) override {
    // Off the main thread no GTK dialog can run, so the box is printed instead.
    return IsMainThread() ? GtkMessageBox(owner, text, caption, type)
                          : PrintMessageBox(text, caption, type);
  }
  void ShowCursor(WORD cursorId) override {
    if (IsMainThread()) GtkShowCursor(cursorId);
  }
  std::vector<std::wstring> ChooseFiles(const FileDialogRequest& request) override {
    // Off the main thread the choosers answer as a cancel would: no files, or no folder.
    if (!IsMainThread()) return {};
    return GtkChooseFiles(request);
  }
  std::optional<std::wstring> ChooseFolder(HWND owner, const std::wstring& title) override {
    if (!IsMainThread()) return std::nullopt;
    return GtkChooseFolder(owner, title);
  }
};

}  // namespace

std::unique_ptr<Desktop> CreateGtkDesktop() {
  // Called off the main thread, GtkAvailable reports true without starting GTK.
  if (!GtkAvailable()) return nullptr;
  return std::make_unique<GtkDesktop>();
}

}  // namespace win32::detail
