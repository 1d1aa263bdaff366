// Frames per second of 640 x 480 BGRA frames through each chain of the beauty library, next to a
// reference on the same window: upload, a two-pass 9-tap blur and read-back. Each round times
// the reference and the three chains in turn, so that a busy spell on a shared machine falls on
// all of them alike; a chain's share is its rate over the reference's in the same round (1: as
// fast as a blur and read-back), and the figures are the medians of the rounds. The last line
// gives modes 2 and 3, whose goal is 0.5. With DISPLAY set everything runs on a real window (GLX
// on its X11 surface); without, on the windowless EGL path; the first line says which. On
// llvmpipe the rates follow the machine's load; LP_NUM_THREADS=0 keeps the rasteriser on one
// thread and steadies them.
#include <GL/glew.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Sheenlab.h"
#include "glctx/Wgl.h"
#include "win32/Message.h"
#include "win32/Window.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
HWND g_window = nullptr;

std::vector<int> Frame() {
  std::vector<int> px(kWidth * kHeight);
  std::uint32_t seed = 7;
  for (int& p : px) {
    seed = seed * 1664525u + 1013904223u;
    p = static_cast<int>(seed | 0xFF000000u);
  }
  return px;
}

// A real window when there is a display (fake handles never reach the GLX path), else a fake
// handle for the windowless path.
HWND BenchWindow() {
  if (std::getenv("DISPLAY") == nullptr) return reinterpret_cast<HWND>(0xB0);
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"SheenlabBench";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"sheenlab_bench", WS_POPUP | WS_VISIBLE, 0, 0,
                                kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
  // The native window appears once the host has realised it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  MSG msg;
  while (window != nullptr && win32::GetX11Window(window) == 0 &&
         std::chrono::steady_clock::now() < end) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return window;
}

std::string PathOf(HWND window) {
  HDC dc = glctx::GetDC(window);
  const glctx::Surface surface = glctx::SurfaceOf(dc);
  if (dc != nullptr) glctx::ReleaseDC(window, dc);
  switch (surface) {
    case glctx::Surface::kX11:
      return "GLX on an X11 window";
    case glctx::Surface::kSurfaceless:
      return "EGL surfaceless";
    case glctx::Surface::kNone:
      break;
  }
  return "no GL surface";
}

const char* const kBlurVertex =
    "#version 120\n"
    "attribute vec2 position;\n"
    "varying vec2 uv;\n"
    "void main() { uv = position * 0.5 + 0.5; gl_Position = vec4(position, 0.0, 1.0); }\n";
const char* const kBlurFragment =
    "#version 120\n"
    "uniform sampler2D image;\n"
    "uniform vec2 step;\n"
    "varying vec2 uv;\n"
    "void main() {\n"
    "  const float w[5] = float[5](0.2270, 0.1946, 0.1216, 0.0541, 0.0162);\n"
    "  vec4 sum = texture2D(image, uv) * w[0];\n"
    "  for (int i = 1; i < 5; ++i)\n"
    "    sum += (texture2D(image, uv + step * float(i)) + texture2D(image, uv - step * float(i)))"
    " * w[i];\n"
    "  gl_FragColor = sum;\n"
    "}\n";

GLuint BlurProgram() {
  auto shader = [](GLenum kind, const char* text) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
  };
  const GLuint program = glCreateProgram();
  glAttachShader(program, shader(GL_VERTEX_SHADER, kBlurVertex));
  glAttachShader(program, shader(GL_FRAGMENT_SHADER, kBlurFragment));
  glBindAttribLocation(program, 0, "position");
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  return linked != 0 ? program : 0;
}

GLuint Texture() {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  return tex;
}

// The reference's GL objects on a context of its own.
struct Reference {
  HDC dc = nullptr;
  HGLRC rc = nullptr;
  GLuint program = 0;
  GLint step = -1;
  GLuint tex[3] = {};
  GLuint fbo[2] = {};
  std::vector<int> frame = Frame();

  bool Open() {
    dc = glctx::GetDC(g_window);
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 32;
    const int format = ChoosePixelFormat(dc, &pfd);
    if (format == 0 || !SetPixelFormat(dc, format, &pfd) ||
        (rc = wglCreateContext(dc)) == nullptr || !wglMakeCurrent(dc, rc) ||
        glctx::InitGlew() != GLEW_OK)
      return false;
    program = BlurProgram();
    if (program == 0) return false;
    // Upload into the first texture, blur across into the second and down into the third.
    for (GLuint& t : tex) t = Texture();
    glGenFramebuffers(2, fbo);
    for (int i = 0; i < 2; ++i) {
      glBindFramebuffer(GL_FRAMEBUFFER, fbo[i]);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[i + 1], 0);
    }
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "image"), 0);
    step = glGetUniformLocation(program, "step");
    return true;
  }

  void Run(int frames) {
    static const GLfloat quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    wglMakeCurrent(dc, rc);
    glUseProgram(program);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, kWidth, kHeight);
    glActiveTexture(GL_TEXTURE0);
    for (int f = 0; f < frames; ++f) {
      glBindTexture(GL_TEXTURE_2D, tex[0]);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE,
                      frame.data());
      for (int pass = 0; pass < 2; ++pass) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo[pass]);
        glBindTexture(GL_TEXTURE_2D, tex[pass]);
        glUniform2f(step, pass == 0 ? 1.0f / kWidth : 0.0f, pass == 0 ? 0.0f : 1.0f / kHeight);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      }
      glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, frame.data());
    }
  }

  void Close() {
    if (rc != nullptr) {
      wglMakeCurrent(dc, rc);
      glDeleteFramebuffers(2, fbo);
      glDeleteTextures(3, tex);
      if (program != 0) glDeleteProgram(program);
      wglMakeCurrent(nullptr, nullptr);
      wglDeleteContext(rc);
    }
    if (dc != nullptr) glctx::ReleaseDC(g_window, dc);
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  constexpr int kRounds = 7;
  constexpr int kFrames = 8;
  constexpr int kModes[3] = {1, 2, 3};
  g_window = BenchWindow();
  if (g_window == nullptr) {
    std::fprintf(stderr, "no window for the benchmark\n");
    return 1;
  }
  std::printf("sheenlab_bench measures the %s path\n", PathOf(g_window).c_str());
  const std::vector<int> source = Frame();
  std::vector<int> frame = source;
  const int size = static_cast<int>(frame.size() * sizeof(int));
  auto fps = [](auto&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return kFrames / took.count();
  };
  // Each contender runs with no other GL context alive: on llvmpipe every further context
  // slows texture uploads and read-backs. Making the contexts, compiling the programs and
  // filling the caches (two frames) are left out of the timing.
  auto reference = [&]() -> double {
    Reference r;
    double rate = 0;
    if (r.Open()) {
      r.Run(2);
      rate = fps([&] { r.Run(kFrames); });
    }
    r.Close();
    return rate;
  };
  auto chain = [&](int mode) -> double {
    QvBeautyHandle h = qv_beauty_open(g_window, SHEENLAB_CALLER_ID);
    qv_beauty_mode(h, mode);
    auto frames = [&](int n) {
      bool ok = true;
      for (int f = 0; f < n; ++f) {
        frame = source;
        ok = qv_beauty_process(h, frame.data(), size, kWidth, kHeight, 0) && ok;
      }
      return ok;
    };
    double rate = 0;
    if (frames(2)) rate = fps([&] { frames(kFrames); });
    qv_beauty_close(h);
    return rate;
  };

  std::vector<double> referenceFps;
  std::vector<double> chainFps[3], share[3];
  for (int round = 0; round < kRounds; ++round) {
    const double ref = reference();
    if (ref <= 0) {
      std::fprintf(stderr, "no GL context for the reference blur\n");
      return 1;
    }
    referenceFps.push_back(ref);
    for (int i = 0; i < 3; ++i) {
      const double rate = chain(kModes[i]);
      if (rate <= 0) {
        std::fprintf(stderr, "the library refused the frame in mode %d\n", kModes[i]);
        return 1;
      }
      chainFps[i].push_back(rate);
      share[i].push_back(rate / ref);
    }
  }
  if (std::getenv("DISPLAY") != nullptr) DestroyWindow(g_window);

  std::printf("%d rounds of %d frames of %d x %d, medians\n", kRounds, kFrames, kWidth, kHeight);
  std::printf("%-36s %10.1f fps\n", "upload, 2-pass 9-tap blur, read-back", Median(referenceFps));
  for (int i = 0; i < 3; ++i)
    std::printf("mode %d %29s %10.1f fps %8.2f x the reference\n", kModes[i], "",
                Median(chainFps[i]), Median(share[i]));
  std::printf("beauty modes 2 and 3 against upload, blur and read-back: %.2f x, %.2f x\n",
              Median(share[1]), Median(share[2]));
  return 0;
}
