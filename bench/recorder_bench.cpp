// The MP4 recorder's costs; the encoder's share of a core, the goal (0.1 at most), comes last.
// - BM_Mp4Encode: 10 s of moving 640 x 480 pictures at 15 a second and 44.1 kHz stereo sound
//   through the encoder into a file; "cpu_over_media" is the process CPU seconds spent in the
//   encoder's calls over the 10 media seconds (0.1: a tenth of one core while recording), split
//   into the picture ("video_over_media": conversion, H.264, file) and the sound.
// - BM_RGB24Converter: the recorder's table converter against libswscale's RGB24 to YUV420P on
//   the same frames; "table_over_swscale" is the table's time over libswscale's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "Mp4Encoder.h"
#include "RGB24Converter.h"
#include "win32/Path.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 640, kHeight = 480;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void Moving(std::vector<uint8_t>& frame, int n) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &frame[static_cast<size_t>((y * kWidth + x) * 3)];
      p[0] = static_cast<uint8_t>(x + n * 4);
      p[1] = static_cast<uint8_t>(y - n * 2);
      p[2] = static_cast<uint8_t>((x ^ y) + n);
    }
}

void BM_RGB24Converter(benchmark::State& state) {
  std::vector<uint8_t> rgb(kWidth * kHeight * 3), yuv(kWidth * kHeight * 3 / 2);
  Moving(rgb, 3);
  CRGB24Converter converter(kWidth, kHeight);
  SwsContext* ctx = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR24, kWidth, kHeight,
                                   AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  // Bottom-up rows, as the recorder gets them.
  const uint8_t* src[1] = {rgb.data() + (kHeight - 1) * kWidth * 3};
  const int srcStride[1] = {-kWidth * 3};
  uint8_t* dst[3] = {yuv.data(), yuv.data() + kWidth * kHeight,
                     yuv.data() + kWidth * kHeight * 5 / 4};
  const int dstStride[3] = {kWidth, kWidth / 2, kWidth / 2};
  constexpr int kFrames = 100;
  double table = 0, swscale = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
      converter.Convert(rgb.data(), yuv.data());
      benchmark::DoNotOptimize(yuv.data());
    }
    table += std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
      sws_scale(ctx, src, srcStride, 0, kHeight, dst, dstStride);
      benchmark::DoNotOptimize(yuv.data());
    }
    swscale += std::chrono::duration<double>(Clock::now() - start).count();
  }
  sws_freeContext(ctx);
  state.counters["table_over_swscale"] = table / swscale;
}
BENCHMARK(BM_RGB24Converter)->Unit(benchmark::kMillisecond);

void BM_Mp4Encode(benchmark::State& state) {
  const auto file = std::filesystem::temp_directory_path() / "cvtb_recorder_bench.mp4";
  std::vector<uint8_t> frame(kWidth * kHeight * 3);
  std::vector<int16_t> pcm(2048 * 2);
  // Only the encoder's calls are counted: making the pictures and the sound is the bench's own
  // work, about as costly as the video encoding itself.
  double video = 0, audio = 0, media = 0;
  for (auto _ : state) {
    double before = CpuSeconds();
    auto encoder = std::make_unique<CMp4Encoder>();
    encoder->Open(win32::FromPath(file));
    WAVEFORMATEX wf{1, 2, 44100, 176400, 4, 16, 0};
    encoder->InitAudio(&wf);
    VIDEOINFOHEADER vih{};
    vih.bmiHeader.biWidth = kWidth;
    vih.bmiHeader.biHeight = kHeight;
    vih.bmiHeader.biBitCount = 24;
    encoder->InitVideo(&vih);
    video += CpuSeconds() - before;
    int64_t frames = 0;
    for (int n = 0; n < 150; ++n) {
      Moving(frame, n);
      const int64_t t = n * 666666LL;
      before = CpuSeconds();
      encoder->EncodeVideoBytes(frame.data(), static_cast<int>(frame.size()), t);
      video += CpuSeconds() - before;
      for (; frames * 10000000LL / 44100 < t + 666666; frames += 2048) {
        for (size_t i = 0; i < pcm.size(); ++i)
          pcm[i] = static_cast<int16_t>(
              9000 * std::sin(0.05 * static_cast<double>(frames + static_cast<int64_t>(i / 2))));
        before = CpuSeconds();
        encoder->EncodeAudioBytes(reinterpret_cast<uint8_t*>(pcm.data()),
                                  static_cast<int>(pcm.size() * 2), frames * 10000000LL / 44100);
        audio += CpuSeconds() - before;
      }
    }
    before = CpuSeconds();
    encoder.reset();  // closes the file
    video += CpuSeconds() - before;
    media += 10.0;
  }
  std::filesystem::remove(file);
  state.counters["video_over_media"] = video / media;
  state.counters["audio_over_media"] = audio / media;
  state.counters["cpu_over_media"] = (video + audio) / media;
}
BENCHMARK(BM_Mp4Encode)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
