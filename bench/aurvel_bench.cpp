// Detection time for a four-minute stereo 44.1 kHz pair, as a ratio to the audio's duration
// (counter "time_per_audio_second": 0.01 means one second of detection per 100 s of audio).
#include <benchmark/benchmark.h>

#include <chrono>

#include "Aurvel.h"
#include "testsupport/SyntheticAudio.h"

namespace {

constexpr int kRate = 44100;
constexpr double kSeconds = 240.0;

void BM_AurvelDetectFourMinutes(benchmark::State& state) {
  const synth::Track accompaniment = synth::Accompaniment(kRate, kSeconds);
  const synth::Track sung = synth::Mixed(synth::Delayed(accompaniment, kRate / 10),
                                         synth::Melody(kRate, kSeconds, 2000.0));
  const synth::Track reference = synth::Stereo(accompaniment, accompaniment);
  const synth::Track recording = synth::Stereo(sung, sung);
  double seconds = 0.0;
  int answer = 0;
  for (auto _ : state) {
    synth::Track a = reference;  // the detector overwrites its input
    synth::Track b = recording;
    const auto start = std::chrono::steady_clock::now();
    answer = AurvelDetect(a.data(), static_cast<int>(a.size()), kRate, 2, 16, b.data(),
                          static_cast<int>(b.size()), kRate, 2, 16);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    seconds += took.count();
  }
  state.counters["time_per_audio_second"] =
      seconds / static_cast<double>(state.iterations()) / kSeconds;
  state.counters["answer"] = answer;
}

}  // namespace

BENCHMARK(BM_AurvelDetectFourMinutes)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
