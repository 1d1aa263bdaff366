// Time to paint one 640 x 480 lyric frame at a moving play tick, once the line bitmaps are
// cached (the compositor paints one per video frame), next to a plain copy of the same frame.
// Each benchmark repeats; the median of the repetitions is the figure to read. vs_copy is the
// frame time over the copy's; frame_share the frame time over 40 ms (one frame at 25 fps);
// p99_us and worst_us the 99th percentile and the slowest of the repetition's frames (line
// changes included).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "DIBCanvas.h"
#include "KalaOkLayer.h"
#include "MusicRender.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrameMs = 40;
constexpr int kLines = 40;
constexpr int kLineMs = 4000;
double g_copySeconds = 0;  // per copy, from the latest run of the reference

velnor_ui::Lyric* SongLyric() {
  auto* lyric = new velnor_ui::Lyric();
  lyric->ti = L"歌名";
  lyric->ar = L"歌手";
  lyric->by = L"制作";
  const wchar_t* words[] = {L"我们", L"一起", L"唱这", L"首歌 ", L"la la"};
  for (int i = 0; i < kLines; ++i) {
    velnor_ui::LyricLine line;
    line.start = 6000 + i * kLineMs;
    line.duration = kLineMs;
    for (int w = 0; w < 5; ++w) line.words.push_back({w * 700, 700, words[w], 0});
    lyric->endTime = line.start + line.duration;
    lyric->lines.push_back(line);
  }
  return lyric;
}

void CopyFrame(benchmark::State& state) {
  velnor_ui::DIBCanvas canvas(kWidth, kHeight);
  std::vector<unsigned char> frame(static_cast<size_t>(kWidth) * kHeight * 4);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::memcpy(frame.data(), canvas.GetDataBit(), frame.size());
    benchmark::DoNotOptimize(frame.data());
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  if (state.iterations() > 0)
    g_copySeconds = spent.count() / static_cast<double>(state.iterations());
}

void PaintFrame(benchmark::State& state) {
  const auto style = static_cast<velnor_ui::MusicRender::RenderStyle>(state.range(0));
  velnor_ui::MusicRender render(style);
  render.SetPos(kWidth, kHeight);
  render.SetFontTypeface("宋体", SkTypeface::kNormal);
  render.SetFontPlayInfo({0xFFFFFFFF, 0xFF80C0FF}, 32, {0xFFFFE000, 0xFFFF4000}, 40);
  render.SetLyric(SongLyric());
  velnor_ui::DIBCanvas canvas(kWidth, kHeight);
  const int songMs = 6000 + kLines * kLineMs;
  // One pass through the song builds every cached bitmap; the timed frames only draw.
  for (int tick = 0; tick < songMs; tick += 500) {
    render.UpdatePlayTick(tick);
    render.DoPaint(&canvas);
  }
  int tick = 0;
  std::vector<double> frames;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const auto frameStart = std::chrono::steady_clock::now();
    tick = (tick + kFrameMs) % songMs;
    canvas.clear(0);
    render.UpdatePlayTick(tick);
    render.DoPaint(&canvas);
    benchmark::DoNotOptimize(canvas.GetDataBit());
    frames.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - frameStart).count());
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  if (state.iterations() == 0) return;
  const double perFrame = spent.count() / static_cast<double>(state.iterations());
  state.counters["frame_share"] = perFrame / (kFrameMs / 1000.0);
  if (g_copySeconds > 0) state.counters["vs_copy"] = perFrame / g_copySeconds;
  std::sort(frames.begin(), frames.end());
  state.counters["p99_us"] = 1e6 * frames[frames.size() * 99 / 100];
  state.counters["worst_us"] = 1e6 * frames.back();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The reference runs first.
  benchmark::RegisterBenchmark("CopyFrame", CopyFrame)
      ->UseRealTime()
      ->Repetitions(9)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("PaintFrame", PaintFrame)
      ->ArgName("style")
      ->Arg(0)
      ->Arg(1)
      ->UseRealTime()
      ->Repetitions(9)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
