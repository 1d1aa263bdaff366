// Frames per second of 640 x 480 BGRA frames through each chain of the beauty library, next to
// a plain upload and read-back of the same frames on the same kind of context.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Sheenlab.h"
#include "glctx/Wgl.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
double g_referenceFps = 0;

std::vector<int> Frame() {
  std::vector<int> px(kWidth * kHeight);
  std::uint32_t seed = 7;
  for (int& p : px) {
    seed = seed * 1664525u + 1013904223u;
    p = static_cast<int>(seed | 0xFF000000u);
  }
  return px;
}

void PlainReadBack(benchmark::State& state) {
  const HWND window = reinterpret_cast<HWND>(0xB0);
  HDC dc = glctx::GetDC(window);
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
  std::vector<int> frame = Frame();
  GLuint tex = 0, fbo = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  for (auto _ : state) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE,
                    frame.data());
    glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &tex);
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
  glctx::ReleaseDC(window, dc);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Chain(benchmark::State& state) {
  QvBeautyHandle h = qv_beauty_open(reinterpret_cast<HWND>(0xB1), SHEENLAB_CALLER_ID);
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
  // The reference runs first; each chain's rate is then also given as a share of it.
  struct Reporter : benchmark::ConsoleReporter {
    void ReportRuns(const std::vector<Run>& runs) override {
      std::vector<Run> out = runs;
      for (Run& run : out) {
        const auto fps = run.counters.find("fps");
        if (fps == run.counters.end() || run.real_accumulated_time <= 0) continue;
        const double rate = static_cast<double>(run.iterations) / run.real_accumulated_time;
        if (run.run_name.function_name == "PlainReadBack") g_referenceFps = rate;
        if (g_referenceFps > 0) run.counters["vs_readback"] = rate / g_referenceFps;
      }
      ConsoleReporter::ReportRuns(out);
    }
  } reporter;
  benchmark::RegisterBenchmark("PlainReadBack", PlainReadBack)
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
  return 0;
}
