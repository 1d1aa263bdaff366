// Screen pictures for blits from a "DISPLAY" device context: the X root window, through shared
// memory when the server offers it, else through a plain image request. Own connection, so any
// thread may grab.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

#include "GdiInternal.h"
#include "win32/Window.h"

// Last: Xlib's macros would clash with the names above.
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

}  // namespace win32::gdi
