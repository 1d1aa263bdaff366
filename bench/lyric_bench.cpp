// Time to paint one 640 x 480 lyric frame at a moving play tick, once the line bitmaps are
// cached (the compositor paints one per video frame), against a plain copy of the same frame:
// each timed step copies the frame once and paints it once, so both see the same machine.
// Each benchmark repeats; the median of the repetitions is the figure to read. vs_copy is the
// frame time over the copy's; frame_share the frame time over 40 ms (one frame at 25 fps);
// p99_us and worst_us the 99th percentile and the slowest of the repetition's frames (line
// changes included). The last line printed is style 0's median vs_copy (goal: at most 1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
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
std::map<int, std::vector<double>> g_ratios;  // each repetition's vs_copy, by style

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
    lyric->endTime = line.End();
    lyric->lines.push_back(line);
  }
  return lyric;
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
  std::vector<unsigned char> copy(static_cast<size_t>(kWidth) * kHeight * 4);
  int tick = 0;
  std::vector<double> frames;
  double copying = 0;
  for (auto _ : state) {
    const auto copyStart = std::chrono::steady_clock::now();
    std::memcpy(copy.data(), canvas.GetDataBit(), copy.size());
    benchmark::DoNotOptimize(copy.data());
    const auto frameStart = std::chrono::steady_clock::now();
    tick = (tick + kFrameMs) % songMs;
    canvas.ClearDrawn();  // undoes the last frame, as the overlay does
    render.UpdatePlayTick(tick);
    render.DoPaint(&canvas);
    benchmark::DoNotOptimize(canvas.GetDataBit());
    const auto frameEnd = std::chrono::steady_clock::now();
    copying += std::chrono::duration<double>(frameStart - copyStart).count();
    frames.push_back(std::chrono::duration<double>(frameEnd - frameStart).count());
    state.SetIterationTime(frames.back());
  }
  if (state.iterations() == 0) return;
  double painting = 0;
  for (double f : frames) painting += f;
  const double perFrame = painting / static_cast<double>(state.iterations());
  state.counters["frame_share"] = perFrame / (kFrameMs / 1000.0);
  state.counters["copy_us"] = 1e6 * copying / static_cast<double>(state.iterations());
  state.counters["vs_copy"] = painting / copying;
  g_ratios[static_cast<int>(state.range(0))].push_back(painting / copying);
  std::sort(frames.begin(), frames.end());
  state.counters["p99_us"] = 1e6 * frames[frames.size() * 99 / 100];
  state.counters["worst_us"] = 1e6 * frames.back();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("PaintFrame", PaintFrame)
      ->ArgName("style")
      ->Arg(0)
      ->Arg(1)
      ->UseManualTime()
      ->Iterations(2000)
      ->Repetitions(9)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::vector<double>& style0 = g_ratios[0];
  if (style0.empty()) return 0;
  std::sort(style0.begin(), style0.end());
  std::printf("ratio style 0 frame / copy of the frame (median of %zu): %.2f\n", style0.size(),
              style0[style0.size() / 2]);
  return 0;
}
