/*
 * Implements the small stages held by the reverb engine. Design and DesignBandPass both turn the
 * frequency into w0 through NormalisedFrequency and end with ClearState, so a redesign always
 * restarts a filter. HarmonicShaper turns harmonic weights into a power series by summing
 * Chebyshev polynomials. BandStage owns two biquads, which Reset redesigns as fixed 2200 Hz
 * band-passes at the stored rate. StereoStage recomputes its derived values on every setter.
 */
#include "ReverbStages.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

namespace {
constexpr double kPi = 3.14159265358979323846;

// Keeps w0 strictly inside (0, pi): sin(w0) = 0 would leave the filter without damping.
double NormalisedFrequency(float frequency, float sampleRate) {
  // A zero, negative or NaN rate falls back to 44100, and a non-finite frequency becomes 1000 Hz.
  // For example, 8000 Hz at 44100 Hz gives w0 of about 1.140.
  if (!(sampleRate > 0.0f)) sampleRate = 44100.0f;
  double f = std::isfinite(frequency) ? frequency : 1000.0;
  f = std::clamp(f, 1.0, 0.499 * sampleRate);
  return 2.0 * kPi * f / sampleRate;
}
}  // namespace

ReverbSampleQueue* ReverbSampleQueue::Create(int channels) {
  if (channels <= 0) return nullptr;
  auto* queue = new (std::nothrow) ReverbSampleQueue;
  if (queue == nullptr) return nullptr;
  // Two channels give 2048 floats. The trailing () zero-fills them.
  queue->capacity = channels * kFrames;
  queue->samples = new (std::nothrow) float[static_cast<size_t>(queue->capacity)]();
  // The record is freed if its sample block fails, so a half-built queue is never returned.
  if (queue->samples == nullptr) {
    delete queue;
    return nullptr;
  }
  queue->channels = channels;
  return queue;
}

void ReverbSampleQueue::Destroy(ReverbSampleQueue* queue) {
  if (queue == nullptr) return;
  delete[] queue->samples;
  delete queue;
}

void ReverbBiquad::Design(int type, float gainDb, float frequency, float sampleRate, float q,
                          bool bandwidth) {
  // Peaking and shelf types take A as the square root of the linear gain (dB / 40); the other
  // types use dB / 20. For example, 6 dB on a peak gives A of about 1.41.
  const bool shelfOrPeak = type >= kPeaking && type <= kHighShelf;
  // A non-finite gain counts as 0 dB, which makes A equal 1.
  const double gain = std::isfinite(gainDb) ? gainDb : 0.0;
  const double A = std::pow(10.0, gain / (shelfOrPeak ? 40.0 : 20.0));
  const double w0 = NormalisedFrequency(frequency, sampleRate);
  const double sn = std::sin(w0);
  const double cs = std::cos(w0);
  // Any q below 0.001 or non-finite is raised to 0.001, which keeps every alpha formula away from
  // a division by zero.
  const double qq = (std::isfinite(q) && q > 0.001f) ? q : 0.001;

  double alpha;
  if (type == kLowShelf || type == kHighShelf) {
    // With a slope of 1 the term is exactly 2, giving alpha = sn / 2 x sqrt(2). A steep slope can
    // make the term negative, so it is floored at 0, which makes alpha 0.
    const double shelf = (A + 1.0 / A) * (1.0 / qq - 1.0) + 2.0;
    alpha = sn / 2.0 * std::sqrt(std::max(0.0, shelf));
  } else if (bandwidth) {
    alpha = sn * std::sinh(std::log(2.0) / 2.0 * qq * w0 / sn);
  } else {
    // The engine's low-pass uses this form with Q 1, so alpha = sn / 2.
    alpha = sn / (2.0 * qq);
  }

  // An unknown type keeps these values: b0 = 1, everything else 0, na0 = 1, which is a
  // pass-through.
  double nb0 = 1.0, nb1 = 0.0, nb2 = 0.0, na0 = 1.0, na1 = 0.0, na2 = 0.0;
  const double rootA2alpha = 2.0 * std::sqrt(A) * alpha;
  switch (type) {
    case kLowPass:
      nb0 = (1.0 - cs) / 2.0, nb1 = 1.0 - cs, nb2 = (1.0 - cs) / 2.0;
      na0 = 1.0 + alpha, na1 = -2.0 * cs, na2 = 1.0 - alpha;
      break;
    case kHighPass:
      nb0 = (1.0 + cs) / 2.0, nb1 = -(1.0 + cs), nb2 = (1.0 + cs) / 2.0;
      na0 = 1.0 + alpha, na1 = -2.0 * cs, na2 = 1.0 - alpha;
      break;
    case kBandPass:
      nb0 = alpha, nb1 = 0.0, nb2 = -alpha;
      na0 = 1.0 + alpha, na1 = -2.0 * cs, na2 = 1.0 - alpha;
      break;
    case kNotch:
      nb0 = 1.0, nb1 = -2.0 * cs, nb2 = 1.0;
      na0 = 1.0 + alpha, na1 = -2.0 * cs, na2 = 1.0 - alpha;
      break;
    case kAllPass:
      nb0 = 1.0 - alpha, nb1 = -2.0 * cs, nb2 = 1.0 + alpha;
      na0 = 1.0 + alpha, na1 = -2.0 * cs, na2 = 1.0 - alpha;
      break;
    case kPeaking:
      nb0 = 1.0 + alpha * A, nb1 = -2.0 * cs, nb2 = 1.0 - alpha * A;
      na0 = 1.0 + alpha / A, na1 = -2.0 * cs, na2 = 1.0 - alpha / A;
      break;
    case kLowShelf:
      nb0 = A * ((A + 1.0) - (A - 1.0) * cs + rootA2alpha);
      nb1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cs);
      nb2 = A * ((A + 1.0) - (A - 1.0) * cs - rootA2alpha);
      na0 = (A + 1.0) + (A - 1.0) * cs + rootA2alpha;
      na1 = -2.0 * ((A - 1.0) + (A + 1.0) * cs);
      na2 = (A + 1.0) + (A - 1.0) * cs - rootA2alpha;
      break;
    case kHighShelf:
      nb0 = A * ((A + 1.0) + (A - 1.0) * cs + rootA2alpha);
      nb1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cs);
      nb2 = A * ((A + 1.0) + (A - 1.0) * cs - rootA2alpha);
      na0 = (A + 1.0) - (A - 1.0) * cs + rootA2alpha;
      na1 = 2.0 * ((A - 1.0) - (A + 1.0) * cs);
      na2 = (A + 1.0) - (A - 1.0) * cs - rootA2alpha;
      break;
    default:
      break;
  }
  // Example: the engine's 8000 Hz low-pass at 44100 Hz gives b0 about 0.200, b1 about 0.400, b2
  // about 0.200, a1 about 0.575 and a2 about -0.375. The DC gain (b0 + b1 + b2) / (1 - a1 - a2) is
  // then 0.8 / 0.8 = 1.
  b0 = static_cast<float>(nb0 / na0);
  b1 = static_cast<float>(nb1 / na0);
  b2 = static_cast<float>(nb2 / na0);
  a1 = static_cast<float>(-na1 / na0);
  a2 = static_cast<float>(-na2 / na0);
  ClearState();
}

// The stored a1 and a2 use the same negated form as Design. For a band stage at 44100 Hz with Q
// 0.33, b0 comes to about 0.105, a1 to about 1.297 and a2 to about -0.363.
void ReverbBiquad::DesignBandPass(float frequency, float sampleRate, float q) {
  const double w0 = NormalisedFrequency(frequency, sampleRate);
  const double sn = std::sin(w0);
  const double alpha = sn / (2.0 * q);
  const double na0 = 1.0 + alpha;
  b0 = static_cast<float>(sn / 2.0 / na0);
  b1 = 0.0f;
  b2 = static_cast<float>(-sn / 2.0 / na0);
  a1 = static_cast<float>(2.0 * std::cos(w0) / na0);
  a2 = static_cast<float>(-(1.0 - alpha) / na0);
  ClearState();
}

void ReverbBiquad::ClearState() { std::fill(std::begin(state), std::end(state), 0.0f); }

HarmonicShaper::HarmonicShaper() {
  // Only the fundamental is set, so the coefficients become x alone, sum = 1 and peak = 10000.
  const float first[kHarmonics] = {1.0f};
  Configure(first);
}

void HarmonicShaper::Configure(const float weights[kHarmonics]) {
  double h[kHarmonics + 1] = {};
  double largest = 0.0;
  double sum = 0.0;
  for (int k = 1; k <= kHarmonics; ++k) {
    // A non-finite weight counts as 0 in the polynomial, the peak and the sum.
    h[k] = std::isfinite(weights[k - 1]) ? weights[k - 1] : 0.0;
    largest = std::max(largest, std::fabs(h[k]));
    sum += std::fabs(h[k]);
  }
  // The value is truncated and capped at INT_MAX; a largest weight of 0.25 gives 2500.
  peak = static_cast<int>(std::min(largest * 10000.0, 2147483647.0));
  // Never louder than the input.
  const double scale = sum < 1.0 ? 1.0 : 1.0 / sum;

  // Sum of h_k T_k(x) as a power series, building T_k by T_k+1 = 2x T_k - T_k-1. The constant
  // term c0 is zero, so its half weight adds nothing.
  double previous[kHarmonics + 1] = {1.0};
  // previous starts as T0 = 1 and current as T1 = x. Example: weights 0.5 and 0.5 sum to 1 with
  // scale 1, and give 0.5x + 0.5(2x^2 - 1), so the coefficients are -0.5, 0.5 and 1.0, which sum
  // to 1 at x = 1.
  double current[kHarmonics + 1] = {0.0, 1.0};
  double series[kHarmonics + 1] = {};
  for (int k = 1; k <= kHarmonics; ++k) {
    // Index i is the power of x; the scaled weight of T_k is added to every power at once.
    for (int i = 0; i <= kHarmonics; ++i) series[i] += h[k] * scale * current[i];
    double next[kHarmonics + 1] = {};
    for (int i = 0; i <= kHarmonics; ++i) {
      // Multiplying by 2x shifts each coefficient up one power before T_k-1 is subtracted.
      if (i > 0) next[i] += 2.0 * current[i - 1];
      next[i] -= previous[i];
    }
    // Moves the recurrence one step: previous becomes T_k and current becomes T_k+1.
    std::copy(std::begin(current), std::end(current), std::begin(previous));
    std::copy(std::begin(next), std::end(next), std::begin(current));
  }
  for (int i = 0; i <= kHarmonics; ++i) coefficients[i] = static_cast<float>(series[i]);
  ClearState();
}

void HarmonicShaper::ClearState() { std::fill(std::begin(state), std::end(state), 0.0f); }

BandStage::BandStage() {
  // The defaults give g = 2, inverseG = 0.5, y = 1 and z = 4.
  Set(1.0f, 1.0f, 4.0f);
  Reset();
}

void BandStage::Set(float xValue, float yValue, float zValue) {
  g = xValue + 1.0f;
  // x = -1 makes g zero, and inverseG is then set to 0 instead of dividing by zero.
  inverseG = (g != 0.0f && std::isfinite(g)) ? 1.0f / g : 0.0f;
  y = yValue;
  z = zValue;
}

void BandStage::SetSampleRate(int rate) {
  // The default rate is 44100, so setting 44100 on a new stage neither stores nor resets anything.
  if (rate == sampleRate) return;
  sampleRate = rate;
  Reset();
}

void BandStage::Reset() {
  for (ReverbBiquad& band : bands)
    band.DesignBandPass(kBandFrequency, static_cast<float>(sampleRate), kBandQ);
  state = 0.0f;
  // Reset clears the running state and the gains but keeps g, y and z.
  gains[0] = gains[1] = 1.0f;
}

void StereoStage::SetX(float value) {
  x = value;
  Recompute();
}

void StereoStage::SetY(float value) {
  y = value;
  Recompute();
}

void StereoStage::Recompute() {
  // d is 0.5 for any x up to 0. For example, x = 2 and y = 1 give s = 3, d = 0.25, dy = 0.25 and
  // sd = 0.75. The defaults x = 0 and y = 1 reproduce the member initialisers.
  s = x + 1.0f;
  d = 1.0f / std::max(x + 2.0f, 2.0f);
  dy = d * y;
  sd = s * d;
}

void ReverbHistory::Reset() {
  // Restores every field to its member initialiser; the constructor relies on this.
  coefficient = 0.9999f;
  gains[0] = gains[1] = gains[2] = 1.0f;
  std::fill(std::begin(shortHistory), std::end(shortHistory), 0.0f);
  std::fill(std::begin(longHistory), std::end(longHistory), 0.0f);
  counters[0] = counters[1] = 0;
}
