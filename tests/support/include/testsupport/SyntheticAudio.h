#pragma once
// Short synthetic tracks for the detector: an accompaniment, a sung melody, and ways to combine
// them, all generated in place of recorded fixtures.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace synth {

using Track = std::vector<short>;

inline short Clip(double v) {
  return static_cast<short>(std::clamp(std::lround(v), -32768L, 32767L));
}

// Noise-like accompaniment: decaying noise hits on a beat over a quiet noise bed, with short
// chord stabs whose notes change from bar to bar. Deterministic for a seed.
inline Track Accompaniment(int rate, double seconds, uint32_t seed = 1) {
  const int n = static_cast<int>(rate * seconds);
  std::mt19937 gen(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  std::vector<double> out(n, 0.0);
  const int beat = rate / 4;
  double low = 0.0;
  for (int i = 0; i < n; ++i) {
    const double w = noise(gen);
    low = 0.9 * low + 0.1 * w;  // some low-frequency weight, like a kick under the hats
    const double sinceBeat = static_cast<double>(i % beat) / rate;
    out[i] = 2500.0 * w * std::exp(-sinceBeat * 30.0) + 6000.0 * low * std::exp(-sinceBeat * 12.0) +
             600.0 * w;
  }
  // Chord stabs: three notes, one bar each, a short decaying burst at the bar's start.
  const double roots[] = {130.8, 146.8, 174.6, 196.0, 110.0, 164.8};
  const int bar = rate;
  for (int b = 0; b * bar < n; ++b) {
    const double root = roots[static_cast<int>(uni(gen) * 6) % 6];
    const double notes[] = {root, root * 1.26, root * 1.498};
    for (int i = b * bar; i < std::min(n, b * bar + bar / 2); ++i) {
      const double t = static_cast<double>(i - b * bar) / rate;
      double v = 0.0;
      for (double f : notes) v += std::sin(2 * std::numbers::pi * f * t);
      out[i] += 1500.0 * v * std::exp(-t * 8.0);
    }
  }
  Track t(n);
  for (int i = 0; i < n; ++i) t[i] = Clip(out[i]);
  return t;
}

// A sung line: harmonic notes between about 200 and 400 Hz with vibrato and short breaths.
inline Track Melody(int rate, double seconds, double level = 4000.0) {
  const int n = static_cast<int>(rate * seconds);
  const double scale[] = {196.0, 220.0, 246.9, 261.6, 293.7, 329.6, 293.7, 246.9, 392.0, 349.2};
  const int note = rate * 2 / 5;
  const int breath = rate / 20;
  Track t(n, 0);
  double phase = 0.0;
  for (int i = 0; i < n; ++i) {
    const int k = i / note;
    const int inNote = i % note;
    const double time = static_cast<double>(i) / rate;
    const double f0 = scale[k % 10] * (1.0 + 0.02 * std::sin(2 * std::numbers::pi * 5.5 * time));
    phase += 2 * std::numbers::pi * f0 / rate;
    if (inNote >= note - breath) continue;
    const double attack = std::min(1.0, inNote / (0.02 * rate));
    double v = 0.0;
    for (int h = 1; h <= 5; ++h) v += std::sin(h * phase) / h;
    t[i] = Clip(level * attack * v);
  }
  return t;
}

inline Track Noise(int count, double level, uint32_t seed = 7) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> noise(0.0, level);
  Track t(count);
  for (auto& s : t) s = Clip(noise(gen));
  return t;
}

// The track as it reaches a later start: `delay` samples of silence, the same length kept.
inline Track Delayed(const Track& track, int delay) {
  Track t(track.size(), 0);
  for (size_t i = static_cast<size_t>(delay); i < track.size(); ++i) t[i] = track[i - delay];
  return t;
}

inline Track Mixed(const Track& a, const Track& b) {
  Track t(a.size());
  for (size_t i = 0; i < a.size(); ++i) t[i] = Clip(a[i] + (i < b.size() ? b[i] : 0));
  return t;
}

// Interleaved stereo from two mono tracks of one length.
inline Track Stereo(const Track& left, const Track& right) {
  Track t(left.size() * 2);
  for (size_t i = 0; i < left.size(); ++i) {
    t[2 * i] = left[i];
    t[2 * i + 1] = right[i];
  }
  return t;
}

inline double Rms(const short* s, int count) {
  double e = 0.0;
  for (int i = 0; i < count; ++i) e += static_cast<double>(s[i]) * s[i];
  return count > 0 ? std::sqrt(e / count) : 0.0;
}

}  // namespace synth
