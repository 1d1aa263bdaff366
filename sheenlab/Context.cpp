/*
 * Creates and tears down per-window WGL contexts for the GPU filters, and probes whether a
 * window's driver can run them at all. Create builds a context and runs SetUp. SetUp picks a pixel
 * format, makes the context current, loads GLEW, checks for OpenGL 2.0 and a new enough GLSL, and
 * sets default GL state; the outcome goes into process-wide flags. Each thread records its current
 * GPUImageContext in t_current, which MakeCurrent, the destructor and Probe keep in step with WGL.
 * The GLSL version string is shared across threads under a mutex.
 */
#include "Context.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "Checks.h"
#include "GLProgram.h"
#include "Log.h"
#include "Shaders.h"

namespace e {

// Sticky: set by any failed Create and never cleared here.
std::atomic<bool> g_glInitFailed{false};
// Reflects only the most recent Create.
std::atomic<bool> g_glUsable{false};
// Set once any context finds the pixel-buffer extension.
std::atomic<bool> g_pboSupported{false};

namespace {

std::mutex g_glslMutex;
// Holds digits such as "330"; "200" stands until a driver reports its version.
std::string g_glslVersion = "200";  // under g_glslMutex

thread_local GPUImageContext* t_current = nullptr;

// Asks for a double-buffered RGBA window format with 24 colour bits and a 32-bit depth buffer.
const PIXELFORMATDESCRIPTOR kPixelFormat = {
    sizeof(PIXELFORMATDESCRIPTOR),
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

bool SetWindowPixelFormat(HDC dc) {
  const int format = ChoosePixelFormat(dc, &kPixelFormat);
  return format != 0 && SetPixelFormat(dc, format, &kPixelFormat);
}

// GLEW's entry points are process-wide; two threads setting up at once load them in turn.
unsigned InitGlewLocked() {
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  // GLEW loading needs a context current on the calling thread, which both callers make sure of
  // first.
  return glctx::InitGlew();
}

const char* GLText(GLenum name) {
  const GLubyte* s = glGetString(name);
  // An unreported string becomes "", so logging and parsing never see null.
  return s != nullptr ? reinterpret_cast<const char*>(s) : "";
}

// Sets the shader version from the driver's GLSL version; false when it is too old.
bool TakeGlslVersion() {
  const std::string version = GlslVersionFromText(GLText(GL_SHADING_LANGUAGE_VERSION));
  SetGlslVersion(version);
  // The version is stored even when it is too old, so a failed check still updates the shared
  // text.
  return std::atoi(version.c_str()) >= kMinGlslVersion;
}

}  // namespace

std::string GlslVersion() {
  std::lock_guard<std::mutex> lock(g_glslMutex);
  return g_glslVersion;
}

void SetGlslVersion(const std::string& version) {
  std::lock_guard<std::mutex> lock(g_glslMutex);
  // Capped at 31 characters.
  g_glslVersion = version.substr(0, 31);
}

std::string GlslVersionFromText(const char* text) {
  int n[3] = {0, 0, 0};
  // Worked cases: "3.30" reads 3 and 30, and since 30 >= 10 gives "330"; "4.5 (Compatibility
  // Profile)" gives "450"; "1.2.0" reads three numbers and gives "120"; "2" gives "200"; text
  // without a leading number falls back to "200".
  const int read = text != nullptr ? std::sscanf(text, "%d.%d.%d", &n[0], &n[1], &n[2]) : 0;
  char out[32];
  if (read == 3)
    std::snprintf(out, sizeof out, "%d%d%d", n[0], n[1], n[2]);
  else if (read == 2 && n[1] >= 10)  // a GLSL text such as "4.50"
    std::snprintf(out, sizeof out, "%d%d", n[0], n[1]);
  else if (read == 2)  // a version text such as "4.5 (Compatibility Profile)"
    std::snprintf(out, sizeof out, "%d%d0", n[0], n[1]);
  else if (read == 1)
    std::snprintf(out, sizeof out, "%d00", n[0]);
  else
    return "200";
  return out;
}

GPUImageContext* GPUImageContext::Current() { return t_current; }

GPUImageContext::GPUImageContext(HWND window)
    : window_(window),
      framebuffers_(new GPUImageFramebufferCache),
      buffers_(new GPUImageBufferCache) {
  // The context holds one reference to each cache and drops it in the destructor.
  framebuffers_->AddRef();
  buffers_->AddRef();
}

GPUImageContext* GPUImageContext::Create(HWND window, int width, int height) {
  auto* context = new GPUImageContext(window);
  const bool ok = context->SetUp(width, height);
  // Overwritten by every call, so it tells only whether the latest context came up.
  g_glUsable = ok;
  if (ok) return context;
  g_glInitFailed = true;
  // The destructor releases whatever DC and rendering context SetUp obtained before failing.
  delete context;
  return nullptr;
}

bool GPUImageContext::SetUp(int width, int height) {
  dc_ = glctx::GetDC(window_);
  if (dc_ == nullptr) return false;
  if (!SetWindowPixelFormat(dc_)) {
    LogPrint(kLogError, "OpenGL setup pixel format failed!!!");
    return false;
  }
  rc_ = wglCreateContext(dc_);
  // MakeCurrent also records this context in t_current, which later GL work on this thread relies
  // on.
  if (rc_ == nullptr || !MakeCurrent()) return false;
  if (InitGlewLocked() != GLEW_OK) {
    LogPrint(kLogError, "OpenGL glew initialize failed!!!");
    return false;
  }
  if (!GLEW_VERSION_2_0 || !TakeGlslVersion()) {
    LogPrint(kLogError, "OpenGL not supported shader failed!");
    LogPrint(kLogDebug, "OpenGL version : %s", GLText(GL_VERSION));
    return false;
  }
  if (GLEW_ARB_pixel_buffer_object)
    g_pboSupported = true;
  else
    LogPrint(kLogDebug, "OpenGL extension : %s", GLText(GL_EXTENSIONS));
  glShadeModel(GL_SMOOTH);
  // Pixel rows sent and read back are taken as padded to 4 bytes.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glViewport(0, 0, width, height);
  LogPrint(kLogInfo, "OpenGL init context ok : %s, %d x %d, %s", GLText(GL_VERSION), width, height,
           GLText(GL_EXTENSIONS));
  return true;
}

GPUImageContext::~GPUImageContext() {
  // The caches delete GL objects of this context, so it must be current while they go.
  const bool current = rc_ != nullptr && MakeCurrent();
  // With no context current, the caches' deletions cannot reach another context's objects.
  if (!current) wglMakeCurrent(nullptr, nullptr);
  framebuffers_->Release();
  buffers_->Release();
  wglMakeCurrent(nullptr, nullptr);
  // Cleared unconditionally, even if another context was current here before.
  t_current = nullptr;
  if (rc_ != nullptr) wglDeleteContext(rc_);
  if (dc_ != nullptr) glctx::ReleaseDC(window_, dc_);
}

bool GPUImageContext::MakeCurrent() {
  if (rc_ == nullptr || !wglMakeCurrent(dc_, rc_)) {
    // Drops the record only when it points at this context, so a failed call leaves another
    // context's entry alone.
    if (t_current == this) t_current = nullptr;
    return false;
  }
  t_current = this;
  return true;
}

GPUImageFramebufferCache* GPUImageContext::FramebufferCache() const {
  SL_ASSERT(framebuffers_ != nullptr);
  return framebuffers_;
}

GPUImageBufferCache* GPUImageContext::BufferCache() const {
  SL_ASSERT(buffers_ != nullptr);
  return buffers_;
}

bool GPUImageContext::Probe(HWND window) {
  HDC dc = glctx::GetDC(window);
  if (dc == nullptr) {
    LogPrint(kLogError, "OpenGL Check GetDC failed!");
    return false;
  }
  const HDC previousDc = wglGetCurrentDC();
  const HGLRC previousRc = wglGetCurrentContext();
  // Saved so the probe can restore whatever the calling thread had current.
  GPUImageContext* const previous = t_current;
  HGLRC rc = nullptr;
  bool supported = false;
  if (!SetWindowPixelFormat(dc)) {
    LogPrint(kLogError, "OpenGL setup pixel format failed!!!");
  } else if ((rc = wglCreateContext(dc)) != nullptr && wglMakeCurrent(dc, rc)) {
    // The throwaway context is now current, so no GPUImageContext counts as current during the
    // probe.
    t_current = nullptr;
    if (InitGlewLocked() != GLEW_OK) {
      LogPrint(kLogError, "OpenGL glew initialize failed!");
    } else if (!GLEW_VERSION_2_0) {
      LogPrint(kLogDebug, "OpenGL not supported GLSL, version: %s", GLText(GL_VERSION));
    } else {
      const char* glsl = GLText(GL_SHADING_LANGUAGE_VERSION);
      int major = 0;
      // Only logged; TakeGlslVersion then falls back to "200" for such text.
      if (std::sscanf(glsl, "%d", &major) != 1)
        LogPrint(kLogDebug, "OpenGL unknown version, make default 2.0.0");
      if (!TakeGlslVersion()) {
        LogPrint(kLogDebug, "OpenGL not supported GLSL, version: %s", GLText(GL_VERSION));
      } else {
        AutoPtr<GLProgram> program(new GLProgram(kDefaultVertexShader, kPassthroughFragmentShader));
        program->AddAttribute("position");
        program->AddAttribute("inputTextureCoordinate");
        // Compiling and linking a passthrough program is the final check that shaders work on this
        // driver.
        supported = program->Built() && program->Link();
        if (!supported) LogPrint(kLogError, "OpenGL can't complie GLSL");
      }
    }
  }
  // Unbinds the throwaway context before it is deleted.
  wglMakeCurrent(nullptr, nullptr);
  if (rc != nullptr) wglDeleteContext(rc);
  glctx::ReleaseDC(window, dc);
  // A session on this thread keeps its context current.
  if (previousRc != nullptr && wglMakeCurrent(previousDc, previousRc)) t_current = previous;
  return supported;
}

}  // namespace e
