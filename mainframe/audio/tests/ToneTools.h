#pragma once
// Pure tones and the measures the DSP tests judge them by: frequency from interpolated zero
// crossings, and a power spectrum from the program's own transform.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "SpectrumTransform.h"

namespace tone {

// Interleaved 16-bit frames of a sine on every channel.
inline std::vector<short> Sine(double freq, int rate, int frames, int channels,
                               double amplitude = 12000.0) {
  std::vector<short> s(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<short>(
        std::lround(amplitude * std::sin(2.0 * std::numbers::pi * freq * i / rate)));
    for (int c = 0; c < channels; ++c) s[static_cast<size_t>(i) * channels + c] = v;
  }
  return s;
}

inline double Cents(double measured, double target) {
  return 1200.0 * std::log2(measured / target);
}

// Mean frequency of one channel between its first and last rising zero crossing.
inline double Frequency(const short* s, int frames, int channels, int rate, int channel = 0) {
  double first = -1.0;
  double last = -1.0;
  int crossings = 0;
  for (int i = 1; i < frames; ++i) {
    const double a = s[static_cast<size_t>(i - 1) * channels + channel];
    const double b = s[static_cast<size_t>(i) * channels + channel];
    if (a < 0.0 && b >= 0.0) {
      const double t = (i - 1) + a / (a - b);
      if (first < 0.0) first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

// Hann-windowed power per bin (0 .. n/2) of n = 8192 frames of one channel.
inline std::vector<double> Power(const short* s, int channels, int channel = 0) {
  constexpr int n = SpectrumTransform::kSize;
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n);
    x[i] = w * s[static_cast<size_t>(i) * channels + channel];
  }
  std::vector<SpectrumTransform::Bin> bins(SpectrumTransform::kBins);
  SpectrumTransform().Forward(x.data(), bins.data());
  std::vector<double> p(bins.size());
  for (size_t k = 0; k < bins.size(); ++k) p[k] = std::norm(bins[k]);
  return p;
}

// Decibels of everything further than `guard` bins from the strongest bin, against that peak.
inline double SpurLevelDb(const std::vector<double>& power, int guard) {
  size_t peak = 1;
  for (size_t k = 1; k < power.size(); ++k) {
    if (power[k] > power[peak]) peak = k;
  }
  double near = 0.0;
  double far = 0.0;
  for (size_t k = 1; k < power.size(); ++k) {
    const auto d = static_cast<long>(k) - static_cast<long>(peak);
    (std::labs(d) <= guard ? near : far) += power[k];
  }
  return 10.0 * std::log10(far / near);
}

}  // namespace tone
