// Frames per second of 640 x 480 BGRA frames through each chain of the beauty library, next to a
// reference on the same window: upload, a two-pass 9-tap blur and read-back. Each chain's
// "vs_blur_readback" is its rate over the reference's (1: as fast as a blur and read-back).
// With DISPLAY set everything runs on a real window (GLX on its X11 surface); without, on the
// windowless EGL path. The label of every line says which one was measured. On llvmpipe the
// rates follow the machine's load; LP_NUM_THREADS=0 keeps the rasteriser on one thread and
// steadies them.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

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
double g_referenceFps = 0;
HWND g_window = nullptr;
std::string g_path;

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

void BlurReadBack(benchmark::State& state) {
  state.SetLabel(g_path);
  HDC dc = glctx::GetDC(g_window);
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.cColorBits = 24;
  pfd.cDepthBits = 32;
  const int format = ChoosePixelFormat(dc, &pfd);
  HGLRC rc = nullptr;
  if (format == 0 || !SetPixelFormat(dc, format, &pfd) || (rc = wglCreateContext(dc)) == nullptr ||
      !wglMakeCurrent(dc, rc) || glctx::InitGlew() != GLEW_OK) {
    state.SkipWithError("no GL context");
    return;
  }
  const GLuint program = BlurProgram();
  if (program == 0) {
    state.SkipWithError("the blur did not build");
    return;
  }
  std::vector<int> frame = Frame();
  // Upload into the first texture, blur across into the second and down into the third.
  GLuint tex[3], fbo[2];
  for (GLuint& t : tex) t = Texture();
  glGenFramebuffers(2, fbo);
  for (int i = 0; i < 2; ++i) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo[i]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[i + 1], 0);
  }
  const GLfloat quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "image"), 0);
  const GLint step = glGetUniformLocation(program, "step");
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
  glDisable(GL_DEPTH_TEST);
  glViewport(0, 0, kWidth, kHeight);
  glActiveTexture(GL_TEXTURE0);
  for (auto _ : state) {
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
    benchmark::DoNotOptimize(frame.data());
  }
  glDeleteFramebuffers(2, fbo);
  glDeleteTextures(3, tex);
  glDeleteProgram(program);
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
  glctx::ReleaseDC(g_window, dc);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Chain(benchmark::State& state) {
  state.SetLabel(g_path);
  QvBeautyHandle h = qv_beauty_open(g_window, SHEENLAB_CALLER_ID);
  qv_beauty_mode(h, static_cast<int>(state.range(0)));
  const std::vector<int> source = Frame();
  std::vector<int> frame = source;
  const int size = static_cast<int>(frame.size() * sizeof(int));
  if (!qv_beauty_process(h, frame.data(), size, kWidth, kHeight, 0)) {
    state.SkipWithError("the library refused the frame");
    qv_beauty_close(h);
    return;
  }
  for (auto _ : state) {
    frame = source;
    benchmark::DoNotOptimize(qv_beauty_process(h, frame.data(), size, kWidth, kHeight, 0));
  }
  qv_beauty_close(h);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  g_window = BenchWindow();
  if (g_window == nullptr) {
    std::fprintf(stderr, "no window for the benchmark\n");
    return 1;
  }
  g_path = PathOf(g_window);
  std::fprintf(stderr, "sheenlab_bench measures the %s path\n", g_path.c_str());
  // The reference runs first; each chain's rate is then also given as a share of it.
  struct Reporter : benchmark::ConsoleReporter {
    void ReportRuns(const std::vector<Run>& runs) override {
      std::vector<Run> out = runs;
      for (Run& run : out) {
        const auto fps = run.counters.find("fps");
        if (fps == run.counters.end() || run.real_accumulated_time <= 0) continue;
        const double rate = static_cast<double>(run.iterations) / run.real_accumulated_time;
        if (run.run_name.function_name == "BlurReadBack") g_referenceFps = rate;
        if (g_referenceFps > 0) run.counters["vs_blur_readback"] = rate / g_referenceFps;
      }
      ConsoleReporter::ReportRuns(out);
    }
  } reporter;
  benchmark::RegisterBenchmark("BlurReadBack", BlurReadBack)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Chain", Chain)
      ->ArgName("mode")
      ->Arg(1)
      ->Arg(2)
      ->Arg(3)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (std::getenv("DISPLAY") != nullptr) DestroyWindow(g_window);
  return 0;
}
