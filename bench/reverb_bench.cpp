// Cost of the reverb network per second of 44.1 kHz stereo output, for sound and for the long
// silence after it (counter "time_per_audio_second": 0.01 means one second of work per 100 s of
// audio). The two should stay close: a tail that sinks into subnormal floats slows the silence.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "EaxReverbState.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 4096;
const float kAngles[2] = {-1.5707964f, 1.5707964f};

std::vector<float> Noise(size_t frames) {
  std::vector<float> v(frames);
  uint32_t seed = 1;
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
  }
  return v;
}

void Run(benchmark::State& state, bool silence) {
  EaxReverbState reverb;
  reverb.Setup(kRate, 2, kAngles);
  reverb.Update(ReverbPresetRow(static_cast<int>(state.range(0))), 1.0f, 1);
  const std::vector<float> sound = Noise(kBlock);
  const std::vector<float> quiet(kBlock, 0.0f);
  std::vector<float> out(2 * kBlock);
  // Ten seconds of sound, then the measured stretch: sound again, or the silence after it.
  for (int i = 0; i < 10 * kRate / kBlock; ++i) reverb.Process(sound.data(), kBlock, out.data());
  const std::vector<float>& input = silence ? quiet : sound;
  const int blocks = 30 * kRate / kBlock;
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < blocks; ++i) reverb.Process(input.data(), kBlock, out.data());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    seconds += took.count();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["time_per_audio_second"] =
      seconds / (static_cast<double>(state.iterations()) * blocks * kBlock / kRate);
}

void BM_ReverbSound(benchmark::State& state) { Run(state, false); }
void BM_ReverbSilenceAfterSound(benchmark::State& state) { Run(state, true); }

// Generic, concert hall and the longest preset.
BENCHMARK(BM_ReverbSound)->Arg(0)->Arg(7)->Arg(24)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ReverbSilenceAfterSound)->Arg(0)->Arg(7)->Arg(24)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
