#pragma once
// The GL context of a session on the caller's window, its caches, the capability probe and
// the process-wide GL state flags.
#include <atomic>
#include <string>

#include "Buffer.h"
#include "Framebuffer.h"
#include "glctx/Wgl.h"

namespace e {

// A context set-up has failed: no session of the process tries again.
extern std::atomic<bool> g_glInitFailed;
// The last set-up succeeded and no processing has failed since.
extern std::atomic<bool> g_glUsable;
extern std::atomic<bool> g_pboSupported;

// The number behind "#version N core" in every shader.
std::string GlslVersion();
void SetGlslVersion(const std::string& version);
// "4.50" and "4.5.0" give "450", "3.3.0" gives "330"; a text without a number gives "200".
std::string GlslVersionFromText(const char* text);
// Shaders are written for GLSL 3.30 (core) and later.
inline constexpr int kMinGlslVersion = 330;

class GPUImageContext {
 public:
  // A context on the window made current on this thread, or null (and g_glInitFailed set).
  static GPUImageContext* Create(HWND window, int width, int height);
  // Whether the window supports the library; leaves the thread's current context as it was.
  static bool Probe(HWND window);
  // The context current on this thread through MakeCurrent, or null.
  static GPUImageContext* Current();

  virtual ~GPUImageContext();

  bool MakeCurrent();
  GPUImageFramebufferCache* FramebufferCache() const;
  GPUImageBufferCache* BufferCache() const;

 private:
  explicit GPUImageContext(HWND window);
  bool SetUp(int width, int height);

  HWND window_;
  HDC dc_ = nullptr;
  HGLRC rc_ = nullptr;
  GPUImageFramebufferCache* framebuffers_;
  GPUImageBufferCache* buffers_;
};

}  // namespace e
