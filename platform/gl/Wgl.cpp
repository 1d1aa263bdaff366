// clang-format off
#include <GL/glew.h>
#include <GL/glx.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>
// clang-format on
#include "glctx/Wgl.h"
#include "win32/Window.h"

#include <X11/Xlib.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>
#endif

namespace {

std::atomic<glctx::NativeWindowLookup> g_lookup{nullptr};

// One X connection per device, so threads never share one and Xlib needs no thread set-up.
using XDisplay = std::shared_ptr<Display>;

// X errors from our own requests are expected (a window that is gone); the default handler
// would end the process. Errors of other connections go to the handler that was there.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* dpy) : lock_(Mutex()), dpy_(dpy) {
    XSync(dpy_, False);
    trapped_ = dpy_;
    failed_ = false;
    previous_ = XSetErrorHandler(&XErrorTrap::Handle);
  }
  ~XErrorTrap() {
    XSync(dpy_, False);
    XSetErrorHandler(previous_);
    trapped_ = nullptr;
  }
  bool Failed() {
    XSync(dpy_, False);
    return failed_;
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static int Handle(Display* dpy, XErrorEvent* ev) {
    if (dpy == trapped_) {
      failed_ = true;
      return 0;
    }
    return previous_ ? previous_(dpy, ev) : 0;
  }
  std::lock_guard<std::mutex> lock_;
  Display* dpy_;
  static inline Display* trapped_ = nullptr;
  static inline bool failed_ = false;
  static inline int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

EGLDisplay SurfacelessDisplay() {
  static const EGLDisplay dpy = [] {
    EGLDisplay d =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(d, &major, &minor)) return EGL_NO_DISPLAY;
    return d;
  }();
  return dpy;
}

// Under the leak check a GL driver, once loaded, stays loaded to the end of the process: Mesa
// unloads it with the last display that uses it, and with it the globals that hold the driver's
// own heap, which the check at exit would then report lost, in a module it can no longer name.
void KeepGlDriversLoaded() {
#if defined(__SANITIZE_ADDRESS__)
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "_dri.so") != nullptr)
          static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
        return 0;
      },
      &drivers);
  for (const std::string& driver : drivers)
    dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

struct Device {
  HWND hwnd = nullptr;
  glctx::Surface surface = glctx::Surface::kNone;
  // X11 surface
  XDisplay xdpy;
  ::Window xid = 0;
  VisualID visual = 0;
  GLXFBConfig* configs = nullptr;
  int configCount = 0;
  // EGL surfaceless
  EGLConfig eglConfig = nullptr;
  int format = 0;
};

struct Context {
  glctx::Surface surface = glctx::Surface::kNone;
  XDisplay xdpy;
  GLXContext glx = nullptr;
  EGLContext egl = EGL_NO_CONTEXT;
};

struct Current {
  Device* dc = nullptr;
  Context* rc = nullptr;
};
thread_local Current t_current;

Device* AsDevice(HDC hdc) { return reinterpret_cast<Device*>(hdc); }
Context* AsContext(HGLRC hglrc) { return reinterpret_cast<Context*>(hglrc); }

int GlxAttrib(Display* dpy, GLXFBConfig cfg, int attr) {
  int v = 0;
  glXGetFBConfigAttrib(dpy, cfg, attr, &v);
  return v;
}

// Lower is nearer: the requested flags first, then the bit depths.
int GlxDistance(Display* dpy, GLXFBConfig cfg, const PIXELFORMATDESCRIPTOR& pfd) {
  const bool wantDouble = (pfd.dwFlags & PFD_DOUBLEBUFFER) != 0;
  int d = 0;
  if ((GlxAttrib(dpy, cfg, GLX_DOUBLEBUFFER) != 0) != wantDouble) d += 10000;
  if (GlxAttrib(dpy, cfg, GLX_CONFIG_CAVEAT) == GLX_SLOW_CONFIG) d += 5000;
  const int colour = GlxAttrib(dpy, cfg, GLX_RED_SIZE) + GlxAttrib(dpy, cfg, GLX_GREEN_SIZE) +
                     GlxAttrib(dpy, cfg, GLX_BLUE_SIZE);
  d += 10 * std::abs(colour - pfd.cColorBits);
  d += 10 * std::abs(GlxAttrib(dpy, cfg, GLX_DEPTH_SIZE) - pfd.cDepthBits);
  d += std::abs(GlxAttrib(dpy, cfg, GLX_ALPHA_SIZE) - pfd.cAlphaBits);
  d += std::abs(GlxAttrib(dpy, cfg, GLX_STENCIL_SIZE) - pfd.cStencilBits);
  return d;
}

bool GlxUsable(Display* dpy, GLXFBConfig cfg, VisualID visual) {
  return (GlxAttrib(dpy, cfg, GLX_RENDER_TYPE) & GLX_RGBA_BIT) != 0 &&
         (GlxAttrib(dpy, cfg, GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) != 0 &&
         static_cast<VisualID>(GlxAttrib(dpy, cfg, GLX_VISUAL_ID)) == visual;
}

void ReleaseCurrent() {
  Current& cur = t_current;
  if (cur.rc != nullptr) {
    if (cur.rc->surface == glctx::Surface::kX11)
      glXMakeCurrent(cur.rc->xdpy.get(), 0, nullptr);
    else
      eglMakeCurrent(SurfacelessDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  cur = Current{};
}

}  // namespace

namespace glctx {

void SetNativeWindowLookup(NativeWindowLookup lookup) { g_lookup.store(lookup); }

HDC GetDC(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  auto dev = std::make_unique<Device>();
  dev->hwnd = hwnd;
  const NativeWindowLookup lookup = g_lookup.load();
  const unsigned long xid = lookup != nullptr ? lookup(hwnd) : win32::GetX11Window(hwnd);
  if (xid == 0) {
    if (SurfacelessDisplay() == EGL_NO_DISPLAY) return nullptr;
    dev->surface = Surface::kSurfaceless;
    return reinterpret_cast<HDC>(dev.release());
  }
  Display* raw = XOpenDisplay(nullptr);
  if (raw == nullptr) return nullptr;
  dev->xdpy = XDisplay(raw, XCloseDisplay);
  dev->xid = xid;
  XWindowAttributes attrs{};
  {
    XErrorTrap trap(raw);
    const Status ok = XGetWindowAttributes(raw, xid, &attrs);
    if (trap.Failed() || ok == 0 || attrs.visual == nullptr) return nullptr;
  }
  dev->visual = XVisualIDFromVisual(attrs.visual);
  dev->configs = glXGetFBConfigs(raw, XScreenNumberOfScreen(attrs.screen), &dev->configCount);
  if (dev->configs == nullptr) return nullptr;
  KeepGlDriversLoaded();  // loaded for the display by now
  dev->surface = Surface::kX11;
  return reinterpret_cast<HDC>(dev.release());
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  Device* dev = AsDevice(hdc);
  if (dev == nullptr || dev->hwnd != hwnd) return 0;
  if (t_current.dc == dev) t_current.dc = nullptr;
  if (dev->configs != nullptr) XFree(dev->configs);
  delete dev;
  return 1;
}

Surface SurfaceOf(HDC hdc) { return hdc == nullptr ? Surface::kNone : AsDevice(hdc)->surface; }

unsigned InitGlew() {
  const GLenum r = glewInit();
  // GLEW built for GLX loads the GL entry points first and only then looks for a GLX display:
  // under an EGL context that last step is the one that fails.
  if (r == GLEW_ERROR_NO_GLX_DISPLAY && t_current.rc != nullptr &&
      t_current.rc->surface == Surface::kSurfaceless)
    return GLEW_OK;
  return r;
}

}  // namespace glctx

int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* pfd) {
  Device* dev = AsDevice(hdc);
  if (dev == nullptr || pfd == nullptr) return 0;
  if (dev->surface == glctx::Surface::kSurfaceless) {
    const EGLDisplay dpy = SurfacelessDisplay();
    const EGLint depth = pfd->cDepthBits;
    // Nearest: ask for the depth buffer first, then take any GL-capable config. The surface
    // type must be named: the default (window) matches nothing without a display.
    const EGLint full[] = {EGL_SURFACE_TYPE,
                           EGL_PBUFFER_BIT,
                           EGL_RENDERABLE_TYPE,
                           EGL_OPENGL_BIT,
                           EGL_RED_SIZE,
                           8,
                           EGL_GREEN_SIZE,
                           8,
                           EGL_BLUE_SIZE,
                           8,
                           EGL_DEPTH_SIZE,
                           depth,
                           EGL_NONE};
    const EGLint any[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig cfg = nullptr;
    EGLint n = 0;
    if (!eglChooseConfig(dpy, full, &cfg, 1, &n) || n < 1) {
      if (!eglChooseConfig(dpy, any, &cfg, 1, &n) || n < 1) return 0;
    }
    dev->eglConfig = cfg;
    return 1;
  }
  Display* dpy = dev->xdpy.get();
  int best = -1;
  int bestDistance = INT_MAX;
  for (int i = 0; i < dev->configCount; ++i) {
    if (!GlxUsable(dpy, dev->configs[i], dev->visual)) continue;
    const int d = GlxDistance(dpy, dev->configs[i], *pfd);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best + 1;
}

BOOL SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR*) {
  Device* dev = AsDevice(hdc);
  if (dev == nullptr || format < 1) return FALSE;
  if (dev->surface == glctx::Surface::kSurfaceless) {
    if (format != 1 || dev->eglConfig == nullptr) return FALSE;
  } else {
    if (format > dev->configCount ||
        !GlxUsable(dev->xdpy.get(), dev->configs[format - 1], dev->visual))
      return FALSE;
  }
  // A window keeps its first format, as on Windows.
  if (dev->format != 0 && dev->format != format) return FALSE;
  dev->format = format;
  return TRUE;
}

HGLRC wglCreateContext(HDC hdc) {
  Device* dev = AsDevice(hdc);
  if (dev == nullptr || dev->format == 0) return nullptr;
  auto ctx = std::make_unique<Context>();
  ctx->surface = dev->surface;
  if (dev->surface == glctx::Surface::kSurfaceless) {
    if (!eglBindAPI(EGL_OPENGL_API)) return nullptr;
    ctx->egl = eglCreateContext(SurfacelessDisplay(), dev->eglConfig, EGL_NO_CONTEXT, nullptr);
    if (ctx->egl == EGL_NO_CONTEXT) return nullptr;
  } else {
    ctx->xdpy = dev->xdpy;
    XErrorTrap trap(dev->xdpy.get());
    ctx->glx = glXCreateNewContext(dev->xdpy.get(), dev->configs[dev->format - 1], GLX_RGBA_TYPE,
                                   nullptr, True);
    if (trap.Failed() || ctx->glx == nullptr) {
      if (ctx->glx != nullptr) glXDestroyContext(dev->xdpy.get(), ctx->glx);
      return nullptr;
    }
  }
  return reinterpret_cast<HGLRC>(ctx.release());
}

BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc) {
  Context* ctx = AsContext(hglrc);
  if (ctx == nullptr) {
    ReleaseCurrent();
    return TRUE;
  }
  Device* dev = AsDevice(hdc);
  if (dev == nullptr || dev->surface != ctx->surface || dev->format == 0) return FALSE;
  if (t_current.rc == ctx && t_current.dc == dev) return TRUE;
  // A thread holds one current context across GLX and EGL: let go of the old one first.
  ReleaseCurrent();
  bool ok = false;
  if (ctx->surface == glctx::Surface::kSurfaceless) {
    eglBindAPI(EGL_OPENGL_API);
    ok = eglMakeCurrent(SurfacelessDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, ctx->egl) == EGL_TRUE;
  } else {
    XErrorTrap trap(dev->xdpy.get());
    ok = glXMakeCurrent(dev->xdpy.get(), dev->xid, ctx->glx) == True;
    if (trap.Failed()) {
      if (ok) glXMakeCurrent(dev->xdpy.get(), 0, nullptr);
      ok = false;
    }
  }
  if (!ok) return FALSE;
  t_current = Current{dev, ctx};
  return TRUE;
}

BOOL wglDeleteContext(HGLRC hglrc) {
  Context* ctx = AsContext(hglrc);
  if (ctx == nullptr) return FALSE;
  if (t_current.rc == ctx) ReleaseCurrent();
  if (ctx->surface == glctx::Surface::kSurfaceless)
    eglDestroyContext(SurfacelessDisplay(), ctx->egl);
  else
    glXDestroyContext(ctx->xdpy.get(), ctx->glx);
  delete ctx;
  return TRUE;
}

HGLRC wglGetCurrentContext() { return reinterpret_cast<HGLRC>(t_current.rc); }
HDC wglGetCurrentDC() { return reinterpret_cast<HDC>(t_current.dc); }
