// The video-source library's frame costs.
// - BM_Rgb24ToI420: the table converter against libswscale on the same 640 x 480 frames; the
//   counter "table_over_swscale" is the table converter's time over libswscale's (below 1: the
//   table is faster).
// - BM_ComposedFrame: one frame pass in the big-small layout with the live hand-off at 640 x 480;
//   "period_share_25fps" is its cost as a share of a 40 ms frame period. /0: still pictures (an
//   unchanged inset is not scaled again), /1: pictures that change every pass, like a camera.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "BaseSource.h"
#include "SourceFactory.h"
#include "VideoSource.h"
#include "YuvConvert.h"
#include "tonwell/LiveVideo.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

using Seconds = std::chrono::duration<double>;
using Clock = std::chrono::steady_clock;

std::vector<unsigned char> Picture(unsigned seed) {
  std::vector<unsigned char> f(kFrameBytes);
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

void BM_ComposedFrame(benchmark::State& state) {
  g_moving = state.range(0) != 0;
  cvsource::SetSourceMaker([](videotype type, CamEffectHolder*) -> BaseSource* {
    return new StillSource(type, g_moving);
  });
  tonwell::SetFps(1);  // the library's own writer stays out of the way
  tonwell::SetLiving(true);
  tonwell::SetCaptureSize(640, 480);
  VideoSource vs(nullptr);
  vs.SetSourceType(kVideoPicture);
  vs.SetVideoWinNum(2);
  vs.SwitchDiplayMode(false);
  constexpr int kPasses = 100;
  double took = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kPasses; ++i) vs.WriteData2ShareBuffer();
    const double t = Seconds(Clock::now() - start).count();
    state.SetIterationTime(t);
    took += t;
  }
  const double perFrame = took / (state.iterations() * kPasses);
  state.counters["frame_ms"] = perFrame * 1000;
  state.counters["period_share_25fps"] = perFrame / 0.040;
}
BENCHMARK(BM_ComposedFrame)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3);

}  // namespace
