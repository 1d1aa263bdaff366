/*
 * Tests the WGL-shaped GL layer by building a device and context for a window handle, making the
 * context current, loading GLEW and reading back one pixel cleared in a small framebuffer. Fake
 * integer handles go through the lookup hook: only 0x100 maps to a real X11 window, which exists
 * only when DISPLAY is set, and the other fake handles map to no X11 window, so the layer falls
 * back to a surfaceless EGL context. X11 cases skip or shrink without a display. The fixture
 * releases the current context and restores the default lookup after each test, since both are
 * global or per-thread state the layer keeps.
 */
#include <gtest/gtest.h>
// X11's macros (None, Bool) must come after gtest.
// clang-format off
#include <GL/glew.h>
#include <GL/glx.h>
// clang-format on
#include <X11/Xlib.h>

#include "glctx/Wgl.h"
#include "win32/Window.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// A double-buffered RGBA request with 24 colour bits and 32 depth bits, and no alpha or stencil.
const PIXELFORMATDESCRIPTOR kPfd = {sizeof(PIXELFORMATDESCRIPTOR),
                                    1,
                                    PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER,
                                    PFD_TYPE_RGBA,
                                    24,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    32,
                                    0,
                                    0,
                                    PFD_MAIN_PLANE,
                                    0,
                                    0,
                                    0,
                                    0};

// The integer becomes a window handle with no window behind it; the layer only passes it to the
// lookup and compares it in ReleaseDC.
HWND FakeWindow(std::uintptr_t v) { return reinterpret_cast<HWND>(v); }

// A plain X11 window; fake window handles map onto it through the lookup hook.
class X11Window {
 public:
  X11Window() {
    if (std::getenv("DISPLAY") == nullptr) return;
    dpy_ = XOpenDisplay(nullptr);
    if (dpy_ == nullptr) return;
    win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 64, 48, 0, 0, 0);
    // The sync makes the window exist on the server before the layer queries it through its own,
    // separate connection.
    XSync(dpy_, False);
    // The id is stored in a static so that Lookup, a plain function pointer, can reach it.
    s_window = win_;
  }
  ~X11Window() {
    s_window = 0;
    if (dpy_ == nullptr) return;
    XDestroyWindow(dpy_, win_);
    XCloseDisplay(dpy_);
  }
  bool ok() const { return win_ != 0; }
  ::Window id() const { return win_; }
  static unsigned long Lookup(HWND hwnd) {
    // 0x100 maps to the test window; 0x666 maps to an id the server does not know, which exercises
    // the X error trap; every other handle maps to 0 and goes surfaceless.
    return hwnd == FakeWindow(0x100) ? s_window : (hwnd == FakeWindow(0x666) ? 0x7ffffff0 : 0);
  }

 private:
  Display* dpy_ = nullptr;
  ::Window win_ = 0;
  static inline unsigned long s_window = 0;
};

struct Made {
  HDC dc = nullptr;
  HGLRC rc = nullptr;
};

// The function stops at the first step that fails and returns what it has so far, so Free can
// release a half-built pair.
Made MakeContext(HWND hwnd) {
  Made m;
  m.dc = glctx::GetDC(hwnd);
  if (m.dc == nullptr) return m;
  const int format = ChoosePixelFormat(m.dc, &kPfd);
  if (format == 0 || !SetPixelFormat(m.dc, format, &kPfd)) return m;
  m.rc = wglCreateContext(m.dc);
  return m;
}

// The context is deleted before its device is released, the order the header requires.
void Free(HWND hwnd, const Made& m) {
  if (m.rc != nullptr) wglDeleteContext(m.rc);
  if (m.dc != nullptr) glctx::ReleaseDC(hwnd, m.dc);
}

// Clears a small framebuffer object to the colour and reads one pixel back.
std::array<unsigned char, 4> ClearAndRead(float r, float g, float b) {
  GLuint tex = 0, fbo = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  // A 4 by 4 texture serves as the colour attachment, so the result does not depend on a window
  // framebuffer; this is what lets surfaceless contexts run the same check.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  glViewport(0, 0, 4, 4);
  glClearColor(r, g, b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  std::array<unsigned char, 4> px{};
  // Reading as GL_BGRA returns blue, green, red, alpha: a red clear reads back as {0, 0, 255,
  // 255}.
  glReadPixels(1, 1, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &tex);
  return px;
}

class WglTest : public testing::Test {
 protected:
  // Both resets run even when a test fails midway, so no context or lookup leaks into the next
  // test.
  void TearDown() override {
    wglMakeCurrent(nullptr, nullptr);
    glctx::SetNativeWindowLookup(nullptr);
  }
};

TEST_F(WglTest, HeadlessWindowGetsSurfacelessCompatibilityContext) {
  const HWND hwnd = FakeWindow(0x42);
  const Made m = MakeContext(hwnd);
  ASSERT_NE(m.rc, nullptr);
  EXPECT_EQ(glctx::SurfaceOf(m.dc), glctx::Surface::kSurfaceless);
  ASSERT_TRUE(wglMakeCurrent(m.dc, m.rc));
  EXPECT_EQ(wglGetCurrentContext(), m.rc);
  EXPECT_EQ(wglGetCurrentDC(), m.dc);
  // InitGlew has to report success on EGL too, where GLEW's own GLX-display step fails.
  ASSERT_EQ(glctx::InitGlew(), static_cast<unsigned>(GLEW_OK));
  EXPECT_TRUE(GLEW_VERSION_2_0);
  // The legacy calls the beauty filters rely on must be accepted.
  glShadeModel(GL_SMOOTH);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const auto px = ClearAndRead(1.0f, 0.0f, 0.0f);
  EXPECT_EQ(px, (std::array<unsigned char, 4>{0, 0, 255, 255}));
  Free(hwnd, m);
  // Deleting the current context inside Free also clears the thread's current pair.
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

TEST_F(WglTest, X11WindowGetsGlxContextOnItsSurface) {
  // The window is built before the skip check; without DISPLAY, its constructor leaves it empty.
  X11Window win;
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  ASSERT_TRUE(win.ok());
  glctx::SetNativeWindowLookup(&X11Window::Lookup);
  const HWND hwnd = FakeWindow(0x100);
  const Made m = MakeContext(hwnd);
  ASSERT_NE(m.rc, nullptr);
  EXPECT_EQ(glctx::SurfaceOf(m.dc), glctx::Surface::kX11);
  ASSERT_TRUE(wglMakeCurrent(m.dc, m.rc));
  EXPECT_EQ(glXGetCurrentDrawable(), win.id());
  ASSERT_EQ(glctx::InitGlew(), static_cast<unsigned>(GLEW_OK));
  const auto px = ClearAndRead(0.0f, 1.0f, 0.0f);
  EXPECT_EQ(px, (std::array<unsigned char, 4>{0, 255, 0, 255}));
  // Switching to a surfaceless context on the same thread lets go of the GLX one.
  const HWND headless = FakeWindow(0x43);
  const Made e = MakeContext(headless);
  ASSERT_NE(e.rc, nullptr);
  ASSERT_TRUE(wglMakeCurrent(e.dc, e.rc));
  // Making the EGL context current first released the GLX one, so GLX sees no current context.
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
  EXPECT_EQ(ClearAndRead(0.0f, 0.0f, 1.0f), (std::array<unsigned char, 4>{255, 0, 0, 255}));
  ASSERT_TRUE(wglMakeCurrent(m.dc, m.rc));
  // Yellow in BGRA order reads back as {0, 255, 255, 255}.
  EXPECT_EQ(ClearAndRead(1.0f, 1.0f, 0.0f), (std::array<unsigned char, 4>{0, 255, 255, 255}));
  Free(headless, e);
  Free(hwnd, m);
}

// Without a lookup of its own the layer asks the windows layer: a window of the GTK host gets
// GLX on its native window, a window of the off-screen host a surfaceless context.
TEST_F(WglTest, WindowsOfTheWindowsLayerFindTheirSurface) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"GlctxTestWindow";
  RegisterClassW(&wc);
  const HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48,
                                    nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  const bool headless = win32::IsHeadless();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  MSG msg;
  // Messages are pumped for up to 3 seconds until the windows layer reports an X11 id; on a
  // headless host no id is expected, so the loop is skipped.
  while (!headless && win32::GetX11Window(hwnd) == 0 && std::chrono::steady_clock::now() < end) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const Made m = MakeContext(hwnd);
  ASSERT_NE(m.rc, nullptr);
  EXPECT_EQ(glctx::SurfaceOf(m.dc), headless ? glctx::Surface::kSurfaceless : glctx::Surface::kX11);
  ASSERT_TRUE(wglMakeCurrent(m.dc, m.rc));
  if (!headless) {
    EXPECT_EQ(glXGetCurrentDrawable(), win32::GetX11Window(hwnd));
  }
  ASSERT_EQ(glctx::InitGlew(), static_cast<unsigned>(GLEW_OK));
  EXPECT_EQ(ClearAndRead(0.0f, 0.0f, 1.0f), (std::array<unsigned char, 4>{255, 0, 0, 255}));
  Free(hwnd, m);
  DestroyWindow(hwnd);
}

TEST_F(WglTest, RefusesWhatCannotMakeAContext) {
  EXPECT_EQ(glctx::GetDC(nullptr), nullptr);
  EXPECT_EQ(glctx::SurfaceOf(nullptr), glctx::Surface::kNone);
  if (std::getenv("DISPLAY") != nullptr) {
    // A window id the server does not know: no device, and the process survives.
    glctx::SetNativeWindowLookup(&X11Window::Lookup);
    // The unknown id makes XGetWindowAttributes fail; the trap absorbs the X error, so GetDC
    // answers null and the process survives.
    EXPECT_EQ(glctx::GetDC(FakeWindow(0x666)), nullptr);
    glctx::SetNativeWindowLookup(nullptr);
  }
  const HWND hwnd = FakeWindow(0x44);
  const HDC dc = glctx::GetDC(hwnd);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(wglCreateContext(dc), nullptr) << "no pixel format set yet";
  EXPECT_FALSE(SetPixelFormat(dc, 0, &kPfd));
  // A format the device lacks is refused; on a surfaceless device only format 1 is accepted.
  EXPECT_FALSE(SetPixelFormat(dc, 2, &kPfd)) << "not a format of this device";
  EXPECT_EQ(ChoosePixelFormat(dc, nullptr), 0);
  const int format = ChoosePixelFormat(dc, &kPfd);
  ASSERT_TRUE(SetPixelFormat(dc, format, &kPfd));
  const HGLRC rc = wglCreateContext(dc);
  ASSERT_NE(rc, nullptr);
  // A null device with a real context is refused, unlike a null context, which releases the
  // current one.
  EXPECT_FALSE(wglMakeCurrent(nullptr, rc));
  EXPECT_FALSE(wglDeleteContext(nullptr));
  EXPECT_TRUE(wglDeleteContext(rc));
  // The wrong window leaves the device alive, so the release with its own window still succeeds.
  EXPECT_EQ(glctx::ReleaseDC(FakeWindow(0x45), dc), 0) << "another window's device";
  EXPECT_EQ(glctx::ReleaseDC(hwnd, dc), 1);
}

TEST_F(WglTest, ContextsOnTwoThreadsAreCurrentTogether) {
  auto worker = [](std::uintptr_t id, float red, unsigned char* out) {
    const HWND hwnd = FakeWindow(id);
    const Made m = MakeContext(hwnd);
    if (m.rc == nullptr || !wglMakeCurrent(m.dc, m.rc) || glctx::InitGlew() != GLEW_OK) return;
    // Twenty rounds keep both contexts current at the same time; byte 2 of a BGRA pixel is red.
    for (int i = 0; i < 20; ++i) *out = ClearAndRead(red, 0.0f, 0.0f)[2];
    Free(hwnd, m);
  };
  // b starts at 99 so that a worker that bailed out early would show up as a wrong value.
  unsigned char a = 0, b = 99;
  std::thread ta(worker, 0x51, 1.0f, &a);
  std::thread tb(worker, 0x52, 0.0f, &b);
  ta.join();
  tb.join();
  EXPECT_EQ(a, 255);
  EXPECT_EQ(b, 0);
}

}  // namespace
