// Screen pictures for blits from a "DISPLAY" device context: the X root window, through shared
// memory when the server offers it, else through a plain image request. Own connection, so any
// thread may grab.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "GdiInternal.h"
#include "win32/Window.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace win32::gdi {

namespace {

std::mutex g_grabLock;

Display* GrabDisplay() {
  static Display* display = [] {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && *name != '\0' ? XOpenDisplay(nullptr) : nullptr;
  }();
  return display;
}

XImage* GrabShared(Display* d, Window root, int x, int y, int w, int h, XShmSegmentInfo* shm) {
  if (!XShmQueryExtension(d)) return nullptr;
  const int screen = DefaultScreen(d);
  XImage* image = XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap,
                                  nullptr, shm, static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (image == nullptr) return nullptr;
  shm->shmid =
      shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * h, IPC_CREAT | 0600);
  if (shm->shmid < 0) {
    XDestroyImage(image);
    return nullptr;
  }
  shm->shmaddr = image->data = static_cast<char*>(shmat(shm->shmid, nullptr, 0));
  shm->readOnly = False;
  shmctl(shm->shmid, IPC_RMID, nullptr);  // gone once both sides detach
  if (shm->shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(d, shm)) {
    if (shm->shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm->shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    return nullptr;
  }
  if (!XShmGetImage(d, root, image, x, y, AllPlanes)) {
    XShmDetach(d, shm);
    shmdt(shm->shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    return nullptr;
  }
  return image;
}

// A property's 32-bit items, up to `most`, when it is set with the type wanted (AnyPropertyType
// for any).
std::vector<unsigned long> Items32(Display* d, Window w, Atom property, Atom wanted, long most) {
  std::vector<unsigned long> out;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, most, False, wanted, &type, &format, &count, &after,
                         &data) == Success &&
      type != None && (wanted == AnyPropertyType || type == wanted) && format == 32 &&
      data != nullptr) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    out.assign(items, items + count);
  }
  if (data != nullptr) XFree(data);
  return out;
}

// The window manager's clients, bottom first; empty when no manager keeps the list.
std::vector<Window> ClientStacking(Display* d, Window root) {
  const Atom property = XInternAtom(d, "_NET_CLIENT_LIST_STACKING", True);
  if (property == None) return {};
  return Items32(d, root, property, XA_WINDOW, 65536);
}

// A window's children, bottom first.
std::vector<Window> Children(Display* d, Window w) {
  std::vector<Window> out;
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(d, w, &rootReturn, &parent, &children, &count) && children != nullptr)
    out.assign(children, children + count);
  if (children != nullptr) XFree(children);
  return out;
}

// The client a top-level window of the screen stands for: a window manager's frame holds it
// somewhere inside (the window carrying WM_STATE); any other top-level stands for itself.
Window ClientOf(Display* d, Window top) {
  const Atom state = XInternAtom(d, "WM_STATE", True);
  if (state == None) return top;
  for (std::vector<Window> level{top}; !level.empty();) {
    std::vector<Window> next;
    for (Window w : level) {
      if (!Items32(d, w, state, AnyPropertyType, 1).empty()) return w;
      for (Window child : Children(d, w)) next.push_back(child);
    }
    level = std::move(next);
  }
  return top;
}

// The part of a client's window that shows as the window: a client that draws its own frame
// draws its shadow inside its window too, where a compositing manager lets the desktop show
// through, and names those margins (left, right, top, bottom).
RECT VisiblePart(Display* d, Window w, const RECT& r) {
  const Atom property = XInternAtom(d, "_GTK_FRAME_EXTENTS", True);
  if (property == None) return r;
  const std::vector<unsigned long> m = Items32(d, w, property, XA_CARDINAL, 4);
  if (m.size() != 4) return r;
  const RECT inner{r.left + static_cast<LONG>(m[0]), r.top + static_cast<LONG>(m[2]),
                   r.right - static_cast<LONG>(m[1]), r.bottom - static_cast<LONG>(m[3])};
  return inner.left < inner.right && inner.top < inner.bottom ? inner : r;
}

// A window that vanished between the listing and the question raises an X error: ignored.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool GrabScreen(Bitmap& screen, int x, int y, int w, int h) {
  std::lock_guard<std::mutex> hold(g_grabLock);
  Display* d = GrabDisplay();
  if (d == nullptr || w <= 0 || h <= 0) return false;
  const Window root = DefaultRootWindow(d);
  XSync(d, False);
  XShmSegmentInfo shm{};
  XImage* image = GrabShared(d, root, x, y, w, h, &shm);
  const bool shared = image != nullptr;
  if (image == nullptr)
    image = XGetImage(d, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                      ZPixmap);
  if (image == nullptr) return false;
  for (int row = 0; row < h; ++row) {
    if (y + row < 0 || y + row >= screen.height) continue;
    BYTE* out = screen.Row(y + row);
    for (int col = 0; col < w; ++col) {
      if (x + col < 0 || x + col >= screen.width) continue;
      const unsigned long pixel = XGetPixel(image, col, row);
      BYTE* p = out + 4 * (x + col);
      p[0] = static_cast<BYTE>(pixel & 0xFF);
      p[1] = static_cast<BYTE>((pixel >> 8) & 0xFF);
      p[2] = static_cast<BYTE>((pixel >> 16) & 0xFF);
      p[3] = 0;
    }
  }
  if (shared) {
    XShmDetach(d, &shm);
    shmdt(shm.shmaddr);
    image->data = nullptr;
  }
  XDestroyImage(image);
  return true;
}

bool WithGrabDisplay(const std::function<bool(void* display)>& fn) {
  std::lock_guard<std::mutex> hold(g_grabLock);
  Display* d = GrabDisplay();
  return d != nullptr && fn(d);
}

bool GrabCursorPos(POINT& pt) {
  std::lock_guard<std::mutex> hold(g_grabLock);
  Display* d = GrabDisplay();
  if (d == nullptr) return false;
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
    return false;
  pt = POINT{rootX, rootY};
  return true;
}

bool GrabTopLevelWindows(std::vector<ScreenWindow>& windows) {
  windows.clear();
  std::lock_guard<std::mutex> hold(g_grabLock);
  Display* d = GrabDisplay();
  if (d == nullptr) return false;
  const Window root = DefaultRootWindow(d);
  XSync(d, False);
  XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  // Without the manager's list (none, or one that keeps none while it has a single client), the
  // server's order of the root's children, each frame standing for its client.
  std::vector<Window> stack = ClientStacking(d, root);
  if (stack.empty())
    for (Window top : Children(d, root)) stack.push_back(ClientOf(d, top));
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, *it, &a) || a.c_class != InputOutput) continue;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(d, *it, root, 0, 0, &x, &y, &child)) continue;
    windows.push_back(ScreenWindow{*it, VisiblePart(d, *it, RECT{x, y, x + a.width, y + a.height}),
                                   a.map_state == IsViewable});
  }
  XSync(d, False);
  XSetErrorHandler(previous);
  return true;
}

int ScreenBitsPerPixel() {
  std::lock_guard<std::mutex> hold(g_grabLock);
  Display* d = GrabDisplay();
  if (d == nullptr) return 0;
  const int depth = DefaultDepth(d, DefaultScreen(d));
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(d, &count);
  int bits = depth;
  for (int i = 0; i < count; ++i)
    if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
  if (formats != nullptr) XFree(formats);
  return bits;
}

}  // namespace win32::gdi
