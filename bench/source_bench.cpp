// The video-source library's frame costs.
// - BM_Rgb24ToI420: the table converter against libswscale on the same 640 x 480 frames; the
//   counter "table_over_swscale" is the table converter's time over libswscale's (below 1: the
//   table is faster).
// - BM_CameraFrame: one camera picture as the camera path treats it: YUY2 640 x 480 to the
//   camera frame, the colour lift, brightness/contrast, mirror and slimming, then to RGB24;
//   "period_share_15fps" is its cost as a share of the 66.7 ms frame period.
// - BM_HazeRemoval: the effect library's haze removal on one camera frame, as the same share.
// - BM_ComposedFrame: one writer pass as the writer thread runs it: the big-small layout, the
//   live hand-off at 640 x 480, the shared block, the 320 x 240 preview window drawn and a
//   karaoke lyric moving on (its tick advanced between passes, as the UI thread does), after a
//   few passes that make the writer's buffers. /0: still pictures, /1: pictures that change
//   every pass, like a camera, /2: still pictures without a lyric (nothing changes: the last
//   picture stands). "frame_ms" is one pass; "over_goal" is
//   that over the 0.5 ms a pass may take (below 1: met). Its anchor, timed between the passes
//   so that both run on the same machine load: "copy_ms", one composed frame copied, and
//   "over_copy", the pass in such copies.
// - BM_ShrinkPicture: one picture shrunk by the frame scaler as the sources and the inset do it,
//   against libswscale's bilinear on the same picture; /0: the inset (640 x 480 to 240 x 180),
//   /1: a full-HD desktop to 640 x 480, /2: a phone photo (4032 x 3024) to 640 x 480.
//   "shrink_ms" is one picture; "over_swscale" is that over libswscale's time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BaseSource.h"
#include "CamEffectHolder.h"
#include "FrameScaler.h"
#include "LyricParser.h"
#include "SourceFactory.h"
#include "VideoSource.h"
#include "YuvConvert.h"
#include "prismade/Prismade.h"
#include "tonwell/LiveVideo.h"
#include "win32/Path.h"
#include "win32/Window.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

using Seconds = std::chrono::duration<double>;
using Clock = std::chrono::steady_clock;

std::vector<unsigned char> Picture(unsigned seed, size_t bytes = kFrameBytes) {
  std::vector<unsigned char> f(bytes);
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<unsigned char>((i * seed) >> 3);
  return f;
}

void BM_Rgb24ToI420(benchmark::State& state) {
  const std::vector<unsigned char> rgb = Picture(7);
  std::vector<unsigned char> yuv(kFrameWidth * kFrameHeight * 3 / 2);
  SwsContext* ctx =
      sws_getContext(kFrameWidth, kFrameHeight, AV_PIX_FMT_RGB24, kFrameWidth, kFrameHeight,
                     AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  const uint8_t* src[1] = {rgb.data() + (kFrameHeight - 1) * kFrameRowBytes};
  const int srcStride[1] = {-kFrameRowBytes};
  uint8_t* dst[3] = {yuv.data(), yuv.data() + kFrameWidth * kFrameHeight,
                     yuv.data() + kFrameWidth * kFrameHeight * 5 / 4};
  const int dstStride[3] = {kFrameWidth, kFrameWidth / 2, kFrameWidth / 2};
  constexpr int kFrames = 200;
  double table = 0, swscale = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
      InitYuvTables();
      Rgb24ToYuv420(rgb.data(), yuv.data(), kFrameWidth, kFrameHeight);
      benchmark::DoNotOptimize(yuv.data());
    }
    table += Seconds(Clock::now() - start).count();
    start = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
      sws_scale(ctx, src, srcStride, 0, kFrameHeight, dst, dstStride);
      benchmark::DoNotOptimize(yuv.data());
    }
    swscale += Seconds(Clock::now() - start).count();
    state.SetIterationTime(table + swscale);
  }
  sws_freeContext(ctx);
  state.counters["table_ms_per_frame"] = 1000 * table / (state.iterations() * kFrames);
  state.counters["table_over_swscale"] = table / swscale;
}
BENCHMARK(BM_Rgb24ToI420)->UseManualTime()->Iterations(3);

class StillSource : public BaseSource {
 public:
  StillSource(videotype type, bool moving)
      : frames_{Picture(type + 3), Picture(type + 11)}, moving_(moving) {
    type_ = type;
  }
  const unsigned char* GetFrame(int* len, std::int64_t* start, std::int64_t* stop) override {
    *len = kFrameBytes;
    *start = *stop = -1;
    if (moving_) shown_ ^= 1;
    return frames_[shown_].data();
  }

 private:
  std::vector<unsigned char> frames_[2];
  bool moving_;
  int shown_ = 0;
};

bool g_moving = false;

// A song's lyric: lines of four words, one every 4 s.
std::wstring WriteLyric() {
  LyricParser doc;
  for (int i = 0; i < 60; ++i) {
    doc.AddLine(L"我们一起唱这首歌");
    doc.SetLineInfo(i, 2000 + i * 4000, 3600);
    for (int w = 0; w < 4; ++w) doc.CreateUnit(i, w * 2, 2, w * 900, 900, 0);
  }
  doc.SetDuration(250000);
  const auto path = std::filesystem::temp_directory_path() / "cvtb_source_bench.zwl";
  doc.SaveAs(win32::FromPath(path));
  return win32::FromPath(path);
}

// The preview as the main window has it: 320 x 240.
HWND PreviewWindow() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"CvsBenchPreview";
    return RegisterClassW(&wc) != 0;
  }();
  if (!registered) return nullptr;
  return CreateWindowExW(0, L"CvsBenchPreview", L"", WS_POPUP, -2000, -2000, 320, 240, nullptr,
                         nullptr, nullptr, nullptr);
}

void BM_ComposedFrame(benchmark::State& state) {
  g_moving = state.range(0) == 1;
  const bool withLyric = state.range(0) != 2;
  cvsource::SetSourceMaker([](videotype type, CamEffectHolder*) -> BaseSource* {
    return new StillSource(type, g_moving);
  });
  tonwell::SetFps(1);  // the library's own writer stays out of the way
  tonwell::SetLiving(true);
  tonwell::SetCaptureSize(640, 480);
  HWND preview = PreviewWindow();
  const std::vector<unsigned char> anchorFrom = Picture(5);
  std::vector<unsigned char> anchorTo(kFrameBytes);
  double took = 0;
  double copied = 0;
  long passes = 0;
  {
    VideoSource vs(preview);
    vs.SetSourceType(kVideoPicture);
    vs.SetVideoWinNum(2);
    vs.SwitchDiplayMode(false);
    std::wstring lyric = WriteLyric();
    std::vector<AccompanyTime> gaps;
    int offset = 0;
    if (withLyric) vs.ShowLyric(lyric.data(), gaps, offset);
    unsigned long tick = 2000;
    // The writer runs for hours: buffers made at the first passes are not part of a pass.
    for (int i = 0; i < 10; ++i) {
      if (withLyric) vs.LyricChange(tick += 40);
      vs.WriteData2ShareBuffer();
    }
    constexpr int kPasses = 100;
    for (auto _ : state) {
      double t = 0;
      for (int i = 0; i < kPasses; ++i) {
        if (withLyric) vs.LyricChange(tick += 40);
        const auto start = Clock::now();
        vs.WriteData2ShareBuffer();
        const auto passed = Clock::now();
        t += Seconds(passed - start).count();
        std::memcpy(anchorTo.data(), anchorFrom.data(), kFrameBytes);
        benchmark::DoNotOptimize(anchorTo.data());
        copied += Seconds(Clock::now() - passed).count();
      }
      state.SetIterationTime(t);
      took += t;
      passes += kPasses;
    }
  }
  DestroyWindow(preview);
  const double perFrame = took / static_cast<double>(passes);
  state.counters["frame_ms"] = perFrame * 1000;
  state.counters["over_goal"] = perFrame / 0.0005;
  state.counters["copy_ms"] = copied / static_cast<double>(passes) * 1000;
  state.counters["over_copy"] = took / copied;
}

BENCHMARK(BM_ComposedFrame)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(5);

void BM_ShrinkPicture(benchmark::State& state) {
  struct Size {
    int width, height, targetWidth, targetHeight, times;
  } const sizes[] = {
      {640, 480, 240, 180, 100}, {1920, 1080, 640, 480, 20}, {4032, 3024, 640, 480, 5}};
  const Size& s = sizes[state.range(0)];
  const std::vector<unsigned char> picture =
      Picture(9, static_cast<size_t>(s.width) * s.height * 3);
  std::vector<unsigned char> shrunk(static_cast<size_t>(s.targetWidth) * s.targetHeight * 3);
  FrameScaler scaler(ScalerPixels::kRgb24, ScalerPixels::kRgb24, ScalerFilter::kBilinear);
  SwsContext* ctx =
      sws_getContext(s.width, s.height, AV_PIX_FMT_RGB24, s.targetWidth, s.targetHeight,
                     AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  const uint8_t* src[1] = {picture.data()};
  const int srcStride[1] = {s.width * 3};
  uint8_t* dst[1] = {shrunk.data()};
  const int dstStride[1] = {s.targetWidth * 3};
  // The scaler's tables are made at its first picture, as a source's are.
  scaler.Scale(picture.data(), s.width, s.height, s.width * 3, shrunk.data(), s.targetWidth,
               s.targetHeight, s.targetWidth * 3);
  double ours = 0, swscale = 0;
  long pictures = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < s.times; ++i) {
      scaler.Scale(picture.data(), s.width, s.height, s.width * 3, shrunk.data(), s.targetWidth,
                   s.targetHeight, s.targetWidth * 3);
      benchmark::DoNotOptimize(shrunk.data());
    }
    const double t = Seconds(Clock::now() - start).count();
    ours += t;
    start = Clock::now();
    for (int i = 0; i < s.times; ++i) {
      sws_scale(ctx, src, srcStride, 0, s.height, dst, dstStride);
      benchmark::DoNotOptimize(shrunk.data());
    }
    swscale += Seconds(Clock::now() - start).count();
    state.SetIterationTime(t);
    pictures += s.times;
  }
  sws_freeContext(ctx);
  state.counters["shrink_ms"] = 1000 * ours / static_cast<double>(pictures);
  state.counters["over_swscale"] = ours / swscale;
}
BENCHMARK(BM_ShrinkPicture)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(5);

}  // namespace

namespace {

constexpr double kPeriod15 = 1.0 / 15;

// A YUY2 picture whose bytes change along each row.
std::vector<unsigned char> Yuy2Picture() {
  std::vector<unsigned char> f(kFrameWidth * kFrameHeight * 2);
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<unsigned char>(i * 13 >> 2);
  return f;
}

void BM_CameraFrame(benchmark::State& state) {
  const std::vector<unsigned char> yuy2 = Yuy2Picture();
  std::vector<unsigned char> cam(kFrameWidth * kFrameHeight * 4);
  std::vector<unsigned char> out(kFrameBytes);
  FrameScaler in(ScalerPixels::kYuyv, ScalerPixels::kRgba, ScalerFilter::kBilinear);
  FrameScaler back(ScalerPixels::kRgba, ScalerPixels::kBgr24, ScalerFilter::kBilinear);
  CamEffectHolder effects;
  effects.SetRgbValue(0.1, 0.05, 0.0);
  effects.SetBrightContrast(20, 30);
  effects.SetMirror(true);
  effects.SetSlimming(true);
  effects.SetSlimmingDegree(20);
  constexpr int kFrames = 100;
  double perFrame = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
      in.Scale(yuy2.data(), kFrameWidth, kFrameHeight, kFrameWidth * 2, cam.data(), kFrameWidth,
               kFrameHeight, kFrameWidth * 4);
      effects.Apply(cam.data());
      back.Scale(cam.data(), kFrameWidth, kFrameHeight, kFrameWidth * 4, out.data(), kFrameWidth,
                 kFrameHeight, kFrameRowBytes);
    }
    const double elapsed = Seconds(Clock::now() - start).count();
    state.SetIterationTime(elapsed);
    perFrame = elapsed / kFrames;
  }
  state.counters["period_share_15fps"] = perFrame / kPeriod15;
}
BENCHMARK(BM_CameraFrame)->UseManualTime()->Iterations(3);

void BM_HazeRemoval(benchmark::State& state) {
  std::vector<unsigned char> cam(kFrameWidth * kFrameHeight * 4);
  for (size_t i = 0; i < cam.size(); ++i)
    cam[i] = static_cast<unsigned char>(120 + (i * 7 >> 4) % 100);
  IPrismade haze;
  haze.StartHazeRemove();
  constexpr int kFrames = 50;
  double perFrame = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kFrames; ++i)
      haze.AddHazeRemove(cam.data(), kFrameWidth, kFrameHeight, 0.2);
    const double elapsed = Seconds(Clock::now() - start).count();
    state.SetIterationTime(elapsed);
    perFrame = elapsed / kFrames;
  }
  state.counters["period_share_15fps"] = perFrame / kPeriod15;
}
BENCHMARK(BM_HazeRemoval)->UseManualTime()->Iterations(3);

}  // namespace
