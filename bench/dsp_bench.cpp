// The music DSP chain on 60 s of 44.1 kHz stereo in the engine's 1024-frame blocks, on one
// core: the whole chain (vocal removal, effect mix, pitch shift) in times real time; the pitch
// shifter alone against SoundTouch (with the chain's sequence, seek window and overlap, and
// with its own defaults) and Rubber Band (real-time mode) shifting the same input by the same
// factor in the same run, as throughput ratios; the pitch error of each on pure tones; and the
// heap allocations the chain makes per block once it has run for a while.
#include <rubberband/RubberBandStretcher.h>
#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "DspChain.h"
#include "tests/ToneTools.h"
#include "testsupport/SyntheticAudio.h"

namespace {

// Counts every allocation made through the replaced operator new below (plain and nothrow; the
// array forms forward to them). The chain run reads it at the end of warm-up and again after its
// last block.
std::atomic<long> g_allocations{0};

}  // namespace

// Every plain new in the program goes through this counter. A zero-byte request is raised to one
// byte so malloc still hands back a usable pointer, and a failed malloc throws as the standard
// form does.
void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Forwards to the plain form, so each array allocation is counted once.
void* operator new[](size_t size) { return operator new(size); }
// Counted like the plain form, but returns null on failure instead of throwing.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
// Every form frees with free, matching the malloc calls above; the sized forms ignore the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;
constexpr int kBlock = 1024;
constexpr float kShift = 1.2f;  // the pitch slider's "+3"

using Shifter = std::function<std::vector<short>(const std::vector<short>&, float)>;

// Each contender runs this many times, and only its fastest run is reported.
constexpr int kRounds = 5;

// Each round times every contender once, so that a busy spell on a shared machine falls on
// all of them alike; each keeps its best round.
std::vector<double> BestSeconds(const std::vector<std::function<void()>>& contenders) {
  // Starts far above any real run, so the first round always replaces it.
  std::vector<double> best(contenders.size(), 1e30);
  for (int round = 0; round < kRounds; ++round) {
    for (size_t i = 0; i < contenders.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      contenders[i]();
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      best[i] = std::min(best[i], took.count());
    }
  }
  return best;
}

// Feeds 1024 stereo frames (2 * kBlock shorts, 4 * kBlock bytes) per call. `bytes` goes in as the
// capacity of area in bytes and comes back as the output length in bytes, hence bytes / 2 shorts.
// A trailing partial block is dropped: 60 s is 2,646,000 frames, which is 2583 full blocks with
// 1008 frames left over.
std::vector<short> Ours(const std::vector<short>& in, float factor) {
  DspChain chain;  // for the pitch stage as the chain sets it up
  e::SoundPitch& pitch = chain.pitch();
  pitch.setPitch(factor);
  std::vector<short> out;
  out.reserve(in.size() + 8 * kBlock);
  // 8192 shorts, passed as a capacity of 16384 bytes.
  std::vector<short> area(4 * kBlock + 4096);
  for (size_t at = 0; at + 2 * kBlock <= in.size(); at += 2 * kBlock) {
    int bytes = static_cast<int>(area.size() * 2);
    pitch.ProcessBlock(in.data() + at, 4 * kBlock, area.data(), &bytes, kRate, 2, 16, 0);
    out.insert(out.end(), area.begin(), area.begin() + bytes / 2);
  }
  return out;
}

// Converts to floats in [-1, 1) by dividing by 32768. putSamples and receiveSamples count frames,
// while `at` steps over interleaved samples; each received frame yields two output shorts.
std::vector<short> WithSoundTouch(const std::vector<short>& in, float factor, bool chainSettings) {
  std::vector<float> floats(in.begin(), in.end());
  for (float& f : floats) f /= 32768.0f;
  soundtouch::SoundTouch st;
  st.setSampleRate(kRate);
  st.setChannels(2);
  st.setPitch(factor);
  if (chainSettings) {
    st.setSetting(SETTING_SEQUENCE_MS, 40);
    st.setSetting(SETTING_SEEKWINDOW_MS, 15);
    st.setSetting(SETTING_OVERLAP_MS, 8);
  }
  std::vector<short> out;
  out.reserve(in.size() + 8 * kBlock);
  std::vector<float> area(4 * kBlock + 4096);
  for (size_t at = 0; at + 2 * kBlock <= floats.size(); at += 2 * kBlock) {
    st.putSamples(floats.data() + at, kBlock);
    // Drains everything SoundTouch has ready before the next block goes in. Asking for area.size()
    // / 2 frames fills the whole float buffer.
    while (unsigned got = st.receiveSamples(area.data(), static_cast<unsigned>(area.size() / 2))) {
      for (unsigned i = 0; i < 2 * got; ++i) out.push_back(synth::Clip(area[i] * 32768.0f));
    }
  }
  return out;
}

// Rubber Band takes separate channel arrays, so the input is de-interleaved first. It is built
// with time ratio 1.0 and `factor` as the pitch scale.
std::vector<short> WithRubberBand(const std::vector<short>& in, float factor) {
  const size_t frames = in.size() / 2;
  std::vector<float> left(frames);
  std::vector<float> right(frames);
  for (size_t i = 0; i < frames; ++i) {
    left[i] = in[2 * i] / 32768.0f;
    right[i] = in[2 * i + 1] / 32768.0f;
  }
  RubberBand::RubberBandStretcher rb(
      kRate, 2, RubberBand::RubberBandStretcher::OptionProcessRealTime, 1.0, factor);
  rb.setMaxProcessSize(kBlock);
  std::vector<short> out;
  out.reserve(in.size() + 8 * kBlock);
  std::vector<float> outL(8 * kBlock);
  std::vector<float> outR(8 * kBlock);
  for (size_t at = 0; at + kBlock <= frames; at += kBlock) {
    const float* blocks[2] = {left.data() + at, right.data() + at};
    rb.process(blocks, kBlock, false);
    // Each retrieve is capped at the 8 * kBlock frames outL holds, so the loop repeats until
    // nothing is left available.
    while (rb.available() > 0) {
      float* outs[2] = {outL.data(), outR.data()};
      const size_t got = rb.retrieve(outs, std::min<size_t>(rb.available(), outL.size()));
      for (size_t i = 0; i < got; ++i) {
        out.push_back(synth::Clip(outL[i] * 32768.0f));
        out.push_back(synth::Clip(outR[i] * 32768.0f));
      }
    }
  }
  return out;
}

// Worst error in cents over pure tones shifted by each of the slider's factors.
double WorstCents(const Shifter& shift) {
  // Covers 7 factors times 3 tones, 21 shifts of a 5 s tone. The first second of output (2 * kRate
  // shorts) is skipped when measuring, and the error is taken against the expected pitch; for
  // example, 440 Hz at 1.2 should read 528 Hz.
  double worst = 0.0;
  for (float factor : {0.7f, 0.8f, 0.9f, 0.95f, 1.05f, 1.2f, 1.3f}) {
    for (double hz : {220.0, 440.0, 1000.0}) {
      const std::vector<short> out = shift(tone::Sine(hz, kRate, 5 * kRate, 2), factor);
      const int frames = static_cast<int>(out.size() / 2) - kRate;
      const double f = tone::Frequency(out.data() + 2 * kRate, frames, 2, kRate);
      worst = std::max(worst, std::abs(tone::Cents(f, hz * factor)));
    }
  }
  return worst;
}

}  // namespace

int main() {
  const int frames = kSeconds * kRate;
  const synth::Track voice = synth::Melody(kRate, kSeconds, 5000.0);
  const std::vector<short> music =
      synth::Stereo(synth::Mixed(synth::Accompaniment(kRate, kSeconds, 1), voice),
                    synth::Mixed(synth::Accompaniment(kRate, kSeconds, 2), voice));
  // Raw 16-bit PCM copied into bytes, the form SetBuffer takes.
  const std::vector<short> effectPcm = tone::Sine(880.0, kRate, frames, 2, 3000.0);
  std::vector<unsigned char> effect(effectPcm.size() * 2);
  std::memcpy(effect.data(), effectPcm.data(), effect.size());

  long chainAllocations = 0;
  long chainBlocks = 0;
  // The warm-up is 20 * 44100 / 1024 = 861 blocks after integer division, so the count covers 2583
  // - 861 = 1722 blocks. BestSeconds runs this lambda every round, so the figures printed are
  // those of the last round.
  const auto chainRun = [&] {
    DspChain dsp;
    dsp.pitch().setPitch(kShift);
    dsp.soundMix().SetBuffer(L"bench", nullptr, effect.data(), static_cast<int>(effect.size()), 2,
                             kRate, 16);
    dsp.m_bVocalRemove = true;
    dsp.m_bSoundMix = true;
    dsp.m_bSoundPitch = true;
    std::vector<short> block(2 * kBlock);
    std::vector<short> area(4 * kBlock + 4096);
    const long warm = 20 * kRate / kBlock;  // the first 20 s may grow buffers
    long allocationsAtWarm = 0;
    long blocks = 0;
    for (size_t at = 0; at + 2 * kBlock <= music.size(); at += 2 * kBlock, ++blocks) {
      if (blocks == warm) allocationsAtWarm = g_allocations.load();
      // Process is handed a copy of each block, never music's own memory, which the later
      // contenders also read.
      std::copy_n(music.data() + at, 2 * kBlock, block.data());
      int bytes = static_cast<int>(area.size() * 2);
      dsp.Process(block.data(), 4 * kBlock, area.data(), &bytes, kRate, 2, 16, 0);
    }
    chainAllocations = g_allocations.load() - allocationsAtWarm;
    chainBlocks = blocks - warm;
  };

  std::vector<short> sink;
  // The order here fixes the indices read below: 0 is the chain, 1 ours, 2 and 3 SoundTouch with
  // and without the chain's settings, and 4 Rubber Band. Each output is assigned to sink so its
  // result is kept outside the lambda.
  const std::vector<double> seconds =
      BestSeconds({chainRun, [&] { sink = Ours(music, kShift); },
                   [&] { sink = WithSoundTouch(music, kShift, true); },
                   [&] { sink = WithSoundTouch(music, kShift, false); },
                   [&] { sink = WithRubberBand(music, kShift); }});
  const double chain = seconds[0];
  const double ours = seconds[1];
  const double stSame = seconds[2];
  const double stDefault = seconds[3];
  const double rubber = seconds[4];

  // The pitch checks run after all timing, so they take no part in the rounds.
  const double oursCents = WorstCents(Ours);
  const double stSameCents =
      WorstCents([](const std::vector<short>& in, float f) { return WithSoundTouch(in, f, true); });
  const double stDefaultCents = WorstCents(
      [](const std::vector<short>& in, float f) { return WithSoundTouch(in, f, false); });
  const double rubberCents = WorstCents(WithRubberBand);

  std::printf("%d s of 44.1 kHz stereo in %d-frame blocks, shift %.2f, best of %d rounds\n",
              kSeconds, kBlock, kShift, kRounds);
  std::printf("whole chain (vocal removal, effect mix, pitch): %.3f s = %.0f x real time\n", chain,
              kSeconds / chain);
  std::printf("chain heap allocations after warm-up: %ld in %ld blocks (%.3f per block)\n",
              chainAllocations, chainBlocks,
              static_cast<double>(chainAllocations) / std::max(chainBlocks, 1L));
  std::printf("%-36s %9s %12s %14s %16s\n", "pitch shifter", "seconds", "x real time",
              "ours / this", "worst error");
  const struct {
    const char* name;
    double seconds;
    double cents;
  } rows[] = {{"ours (16-bit)", ours, oursCents},
              {"SoundTouch, chain's 40/15/8 ms", stSame, stSameCents},
              {"SoundTouch, its defaults", stDefault, stDefaultCents},
              {"Rubber Band, real time", rubber, rubberCents}};
  for (const auto& r : rows) {
    // "x real time" is 60 s over the row's time, so 0.5 s reads 120. The fourth column divides the
    // row's time by ours, so our row reads 1.00 and a slower contender reads above it.
    std::printf("%-36s %9.3f %12.0f %14.2f %12.3f cent\n", r.name, r.seconds, kSeconds / r.seconds,
                r.seconds / ours, r.cents);
  }
  std::printf("whole chain against real time: %.0f x\n", kSeconds / chain);
  return 0;
}
