// Cost of the reverb network against real time, 44.1 kHz mono in, stereo out, for sound and for
// the long silence after it, for three presets (generic, concert hall, and the modulated
// "dizzy"). The two should stay close: a tail that sinks into subnormal floats slows the silence.
// Each round times every case once, so that a busy spell on a shared machine falls on all of
// them alike; the figure is each case's median round, in the thread's own CPU time (time spent
// waiting for a core on a loaded machine is not the network's). The last line is the slowest
// case: the goal is 600 x real time.
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "EaxReverbState.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 1024;
constexpr int kSeconds = 5;
constexpr int kRounds = 9;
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

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Case {
  const char* name;
  int preset;
  bool silence;
  EaxReverbState reverb;
  std::vector<double> seconds;
};

}  // namespace

int main() {
  const std::vector<float> sound = Noise(kBlock);
  const std::vector<float> quiet(kBlock, 0.0f);
  std::vector<float> out(2 * kBlock);
  std::vector<Case> cases;
  for (int preset : {0, 7, 24}) {
    for (bool silence : {false, true}) {
      Case c{preset == 0   ? "generic"
             : preset == 7 ? "concert hall"
                           : "dizzy (modulated)",
             preset,
             silence,
             EaxReverbState(),
             {}};
      cases.push_back(std::move(c));
    }
  }
  for (Case& c : cases) {
    c.reverb.Setup(kRate, 2, kAngles);
    c.reverb.Update(ReverbPresetRow(c.preset), 1.0f, 1);
    // Ten seconds of sound first: the silence case then measures the tail.
    for (int i = 0; i < 10 * kRate / kBlock; ++i)
      c.reverb.Process(sound.data(), kBlock, out.data());
  }
  const int blocks = kSeconds * kRate / kBlock;
  const double audioSeconds = static_cast<double>(blocks) * kBlock / kRate;
  for (int round = 0; round < kRounds; ++round) {
    for (Case& c : cases) {
      const std::vector<float>& input = c.silence ? quiet : sound;
      if (c.silence) {
        // The same stretch of the tail every round: sound again, then the measured silence.
        c.reverb.Setup(kRate, 2, kAngles);
        c.reverb.Update(ReverbPresetRow(c.preset), 1.0f, 1);
        for (int i = 0; i < 10 * kRate / kBlock; ++i)
          c.reverb.Process(sound.data(), kBlock, out.data());
      }
      const double start = ThreadSeconds();
      for (int i = 0; i < blocks; ++i) c.reverb.Process(input.data(), kBlock, out.data());
      c.seconds.push_back(ThreadSeconds() - start);
    }
  }
  std::printf("%d s of 44.1 kHz in %d-frame blocks, median of %d rounds (thread CPU time)\n",
              kSeconds, kBlock, kRounds);
  std::printf("%-20s %-8s %12s %12s\n", "preset", "input", "ms per s", "x real time");
  double slowest = 0.0;
  const char* slowestName = "";
  for (Case& c : cases) {
    std::sort(c.seconds.begin(), c.seconds.end());
    const double perSecond = c.seconds[c.seconds.size() / 2] / audioSeconds;
    std::printf("%-20s %-8s %12.3f %12.0f\n", c.name, c.silence ? "silence" : "sound",
                1000.0 * perSecond, 1.0 / perSecond);
    if (perSecond > slowest) {
      slowest = perSecond;
      slowestName = c.name;
    }
  }
  std::printf("reverb against real time, slowest case (%s): %.0f x\n", slowestName, 1.0 / slowest);
  return 0;
}
