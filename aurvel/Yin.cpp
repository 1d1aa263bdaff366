/*
 * YIN pitch estimation over one buffer. A difference function, computed either by correlation
 * through FftDouble or directly, becomes the cumulative mean normalised difference. The first dip
 * of that curve under the threshold gives the period, which parabolic interpolation then refines.
 * FftDouble is a small out-of-place radix-2 complex FFT.
 */
#include "Yin.h"

#include <cmath>
#include <numbers>
#include <utility>

// Only half the buffer length is searched as lags, because each lag compares lags samples with
// samples up to lags later.
Yin::Yin(int bufferSize, int sampleRate, double threshold, bool useFft)
    : bufferSize_(bufferSize),
      sampleRate_(sampleRate),
      threshold_(threshold),
      lags_(bufferSize / 2),
      useFft_(useFft) {}

YinResult Yin::getPitch(const double* x) const {
  const int lags = lags_;
  std::vector<double> d(lags);
  if (useFft_) {
    YinDifferenceFft(x, d.data(), lags);
  } else {
    YinDifferenceDirect(x, d.data(), lags);
  }

  // Cumulative mean normalised difference.
  std::vector<double> dn(lags, 1.0);
  double sum = 0.0;
  for (int tau = 1; tau < lags; ++tau) {
    sum += d[tau];
    // dn[0] stays 1, and a zero running sum (silence so far) also gives 1, which keeps silent
    // stretches from looking periodic.
    dn[tau] = sum == 0.0 ? 1.0 : tau * d[tau] / sum;
  }

  int lag = 0;
  if (lags >= 3) {
    // The search starts at lag 2. After the first value under the threshold, it walks down to that
    // dip's local minimum.
    for (int tau = 2; tau < lags; ++tau) {
      if (dn[tau] < threshold_) {
        while (tau + 1 < lags && dn[tau] > dn[tau + 1]) ++tau;
        lag = tau;
        break;
      }
    }
    if (lag == 0) {
      int best = 2;
      for (int tau = 3; tau < lags; ++tau) {
        if (dn[tau] < dn[best]) best = tau;
      }
      // When no dip falls under the threshold, the global minimum is used and flagged by a
      // negative lag, which later becomes a negative pitch.
      lag = -best;
    }
  }

  YinResult result;
  const int m = lag < 0 ? -lag : lag;
  if (lag != 0) {
    double e = m;
    if (m > 0 && m < lags - 1) {
      const float next = static_cast<float>(dn[m + 1]), prev = static_cast<float>(dn[m - 1]),
                  here = static_cast<float>(dn[m]);
      // A parabola is fitted through the three neighbouring values, and its vertex offset is used
      // only when it lies within one lag. A flat triple makes the denominator zero, so delta
      // becomes infinite or NaN and the fabs test rejects it.
      const float delta = (next - prev) / (2.0f * (2.0f * here - next - prev));
      if (std::fabs(delta) <= 1.0f) e += delta;
    }
    // Example: a refined lag of 40 at 8000 Hz gives 200 Hz.
    result.pitch = sampleRate_ / e;
    if (lag < 0) result.pitch = -result.pitch;
    result.probability = 1.0 - dn[m];
  }

  double energy = 0.0;
  // The RMS covers only the first lags samples, not the whole buffer.
  for (int i = 0; i < lags; ++i) energy += x[i] * x[i];
  result.rms = std::sqrt(energy / lags);

  result.periodicity.resize(lags);
  for (int tau = 0; tau < lags; ++tau) {
    result.periodicity[tau] = dn[tau] < 1.0 ? 1.0 - dn[tau] : 0.0;
  }
  return result;
}

void YinDifferenceFft(const double* x, double* d, int lags) {
  const int size = 2 * lags;
  // Energy of x[tau .. tau + lags - 1], sliding.
  std::vector<double> energy(lags);
  double e = 0.0;
  for (int j = 0; j < lags; ++j) e += x[j] * x[j];
  energy[0] = e;
  for (int tau = 1; tau < lags; ++tau) {
    // Sliding sum: drops x[tau-1] and adds x[tau+lags-1], reaching at most x[2·lags-2].
    e = e - x[tau - 1] * x[tau - 1] + x[tau - 1 + lags] * x[tau - 1 + lags];
    energy[tau] = e;
  }

  // Autocorrelation against the time-reversed first half.
  std::vector<double> xr(size), xi(size), y(size, 0.0), yr(size), yi(size);
  // Convolving x with the reversed first half puts the sum of x[i]·x[i+tau] at index tau + lags -
  // 1. Every index used stays below 2·lags, so there is no circular wrap.
  for (int j = 0; j < lags; ++j) y[j] = x[lags - 1 - j];
  FftDouble(size, false, x, nullptr, xr.data(), xi.data());
  FftDouble(size, false, y.data(), nullptr, yr.data(), yi.data());
  std::vector<double> pr(size), pi(size);
  for (int k = 0; k < size; ++k) {
    pr[k] = xr[k] * yr[k] - xi[k] * yi[k];
    pi[k] = xr[k] * yi[k] + xi[k] * yr[k];
  }
  std::vector<double> p(size), unused(size);
  FftDouble(size, true, pr.data(), pi.data(), p.data(), unused.data());

  // Expands the sum of (x[i] - x[i+tau])² into the two window energies minus twice the
  // correlation.
  for (int tau = 0; tau < lags; ++tau) d[tau] = energy[0] + energy[tau] - 2.0 * p[tau + lags - 1];
}

void YinDifferenceDirect(const double* x, double* d, int lags) {
  d[0] = 0.0;
  for (int tau = 1; tau < lags; ++tau) {
    // The compared span moves with tau and stays centred, unlike the fixed x[0..lags-1] of the FFT
    // path; with lags 1024 and tau 1023 it reads up to x[2047].
    const int start = lags / 2 - tau / 2;
    double sum = 0.0;
    for (int j = start; j < start + lags; ++j) {
      const double diff = x[j + tau] - x[j];
      sum += diff * diff;
    }
    d[tau] = sum;
  }
}

void FftDouble(int size, bool inverse, const double* realIn, const double* imagIn, double* realOut,
               double* imagOut) {
  // Returns without writing anything on a null pointer or on a size that is not a power of two.
  if (realIn == nullptr || realOut == nullptr || imagOut == nullptr) return;
  if (size < 2 || (size & (size - 1)) != 0) return;
  // r runs through the bit-reversed indices: adding one at the top bit, carrying downward.
  for (int i = 0, r = 0; i < size; ++i) {
    realOut[r] = realIn[i];
    imagOut[r] = imagIn != nullptr ? imagIn[i] : 0.0;
    int bit = size >> 1;
    while ((r & bit) != 0) {
      r ^= bit;
      bit >>= 1;
    }
    // For size 8, r runs through 0, 4, 2, 6, 1, 5, 3, 7.
    r |= bit;
  }

  const double sign = inverse ? 1.0 : -1.0;
  for (int half = 1; half < size; half *= 2) {
    // The forward transform uses exp(-iπk/half), and the inverse uses the positive sign.
    const double theta = sign * std::numbers::pi / half;
    // w(k + 1) = 2 cos(theta) w(k) - w(k - 1), starting from w(-1) and w(0).
    const double twoCos = 2.0 * std::cos(theta);
    double wrPrev = std::cos(-theta), wiPrev = std::sin(-theta);
    double wr = 1.0, wi = 0.0;
    for (int k = 0; k < half; ++k) {
      for (int i = k; i < size; i += 2 * half) {
        const int j = i + half;
        // Butterfly: point j, half a block away, is rotated by the twiddle and then added to and
        // subtracted from point i.
        const double tr = wr * realOut[j] - wi * imagOut[j];
        const double ti = wr * imagOut[j] + wi * realOut[j];
        realOut[j] = realOut[i] - tr;
        imagOut[j] = imagOut[i] - ti;
        realOut[i] += tr;
        imagOut[i] += ti;
      }
      const double wrNext = twoCos * wr - wrPrev;
      const double wiNext = twoCos * wi - wiPrev;
      wrPrev = wr;
      wiPrev = wi;
      wr = wrNext;
      wi = wiNext;
    }
  }
  if (inverse) {
    for (int i = 0; i < size; ++i) {
      // Only the inverse is scaled, by 1/size.
      realOut[i] /= size;
      imagOut[i] /= size;
    }
  }
}
