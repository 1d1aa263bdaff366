/*
 * Finds the offset between the reference and the recording and copies their overlap. AlignTracks
 * turns the first 65536 samples of each track into floats, and CrossCorrelate computes their
 * circular cross-correlation through FFTW real transforms. FindCorrelationPeak picks the largest
 * magnitude and rejects it when a rival peak comes too close. The resulting lag decides which
 * track skips how many samples.
 */
#include "TrackAlignment.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kBins = kCorrelationLength / 2 + 1;

// Starts from zero, so an empty range yields 0; the values it scans are the absolute values
// written by FindCorrelationPeak.
float MaxOver(const float* r, int first, int last) {
  float best = 0.0f;
  for (int i = first; i <= last; ++i) best = std::max(best, r[i]);
  return best;
}

// The first kCorrelationLength samples as floats in [-1, 1), zero past the track's end.
std::vector<float> CorrelationInput(const short* track, int count) {
  std::vector<float> out(kCorrelationLength, 0.0f);
  const int n = std::clamp(count, 0, kCorrelationLength);
  for (int i = 0; i < n; ++i) out[i] = static_cast<float>(track[i]) / 32768.0f;
  return out;
}

}  // namespace

void CrossCorrelate(const float* a, const float* b, float* r) {
  auto* fa = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * kBins));
  auto* fb = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * kBins));
  auto* fc = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * kBins));
  // The planner takes non-const input; estimate-mode plans never write to it.
  fftwf_plan pa =
      fftwf_plan_dft_r2c_1d(kCorrelationLength, const_cast<float*>(a), fa, FFTW_ESTIMATE);
  fftwf_plan pb =
      fftwf_plan_dft_r2c_1d(kCorrelationLength, const_cast<float*>(b), fb, FFTW_ESTIMATE);
  fftwf_plan pc = fftwf_plan_dft_c2r_1d(kCorrelationLength, fc, r, FFTW_ESTIMATE);
  fftwf_execute(pa);
  fftwf_execute(pb);
  const float scale = 65535.0f;
  for (int k = 0; k < kBins; ++k) {
    // Multiplying A by conj(B) makes the inverse a correlation rather than a convolution. FFTW's
    // unnormalised inverse is divided here by 65535.
    fc[k][0] = (fa[k][0] * fb[k][0] + fa[k][1] * fb[k][1]) / scale;
    fc[k][1] = (fa[k][1] * fb[k][0] - fa[k][0] * fb[k][1]) / scale;
  }
  // A complex-to-real execution may overwrite fc, which only serves as scratch space here.
  fftwf_execute(pc);
  // Only our own plans go: a global clean-up would pull FFTW's state from under a host that
  // uses it too.
  fftwf_destroy_plan(pa);
  fftwf_destroy_plan(pb);
  fftwf_destroy_plan(pc);
  fftwf_free(fa);
  fftwf_free(fb);
  fftwf_free(fc);
}

bool FindCorrelationPeak(float* r, int* lag) {
  float peak = std::fabs(r[0]);
  r[0] = peak;
  int index = 0;
  for (int i = 1; i < kCorrelationLength; ++i) {
    r[i] = std::fabs(r[i]);
    if (r[i] > peak) {
      peak = r[i];
      index = i;
    }
  }
  float second;
  // Indices up to half the length are positive lags, and the rest wrap around to negative lags:
  // index 65000 is lag -536.
  if (index <= kCorrelationLength / 2) {
    *lag = index;
    // The rival peak is searched from 1999 to 19999 samples after the peak and in the band of lags
    // from -19999 to -2000; the samples right next to the peak are left out.
    second = std::max(MaxOver(r, index + 1999, index + 19999), MaxOver(r, 45537, 63536));
  } else {
    *lag = index - kCorrelationLength;
    second = std::max(MaxOver(r, index - 20000, index - 2000), MaxOver(r, 2000, 19999));
  }
  // An all-zero correlation gives 0/0, which is NaN, fails the comparison and so makes the
  // alignment fail.
  return second / peak < 0.7f;
}

bool AlignTracks(const short* reference, const short* recording, int referenceCount,
                 int recordingCount, short* alignedReference, short* alignedRecording,
                 int* alignedCount) {
  // Tracks may be shorter than the correlation length: read them into padded copies.
  const std::vector<float> a = CorrelationInput(reference, referenceCount);
  const std::vector<float> b = CorrelationInput(recording, recordingCount);
  std::vector<float> r(kCorrelationLength);
  CrossCorrelate(a.data(), b.data(), r.data());
  int lag = 0;
  if (!FindCorrelationPeak(r.data(), &lag)) return false;

  // r[n] pairs reference sample j + n with recording sample j, so a positive lag skips that many
  // reference samples; a lag of -300 instead skips 300 recording samples.
  const int referenceStart = lag >= 0 ? lag : 0;
  const int recordingStart = lag >= 0 ? 0 : -lag;
  int count = std::min(referenceCount - referenceStart, recordingCount - recordingStart);
  // The count is negative when a skip exceeds a track's length; it is then clamped to 0 and
  // nothing is copied.
  count = std::clamp(count, 0, kAlignedCapacity);
  if (count > 0) {
    std::memcpy(alignedReference, reference + referenceStart, sizeof(short) * count);
    std::memcpy(alignedRecording, recording + recordingStart, sizeof(short) * count);
  }
  *alignedCount = count;
  return true;
}
