#pragma once
// Removes the reference from the recording, frame by frame, with a log-spectral-amplitude
// suppression rule in fixed point; the scaled and smoothed reference spectrum is the estimate of
// what is to be removed.
#include <cstdint>
#include <memory>

#include "FixedFft.h"

// Gain of the log-spectral-amplitude estimator in Q13: entry k is 8192 exp(E1(v) / 2) at
// v = 0.02 + 0.01 k.
constexpr int kLsaGainEntries = 500;
extern const uint16_t kLsaGainTable[kLsaGainEntries];

class ReferenceSuppressor {
 public:
  ReferenceSuppressor();

  // Overwrites the recording with the processed signal, one frame size earlier than it was read;
  // returns how many samples from the start hold output.
  int process(short* recording, const short* reference, int count);

  // The reference's scale in Q10 (1024 = 1.0), settled by the energies seen so far.
  int16_t referenceGain() const { return referenceGain_; }

 private:
  static constexpr int kFrame = 256;
  static constexpr int kHop = 128;
  static constexpr int kBins = kFrame / 2 + 1;

  // Suppresses the reference spectrum y from the recording spectrum x, in place on x.
  void applySpectralGain(FixedComplex* x, const FixedComplex* y);
  // Turns the recording magnitudes into suppressed magnitudes.
  void computeBinGains();

  uint16_t frameSize_ = kFrame;
  uint16_t hop_ = kHop;
  double recordingEnergy_ = 0.0;
  double referenceEnergy_ = 0.0;
  int16_t referenceGain_ = 0;
  std::unique_ptr<FixedFft> fft_;
  FixedComplex recordingFrames_[2 * kFrame];
  FixedComplex referenceFrames_[2 * kFrame];
  int16_t window_[kFrame];
  uint32_t magnitude_[kBins];
  int16_t cosine_[kBins];  // Q14
  int16_t sine_[kBins];    // Q14
  uint32_t smoothedReference_[kBins];
  uint16_t prior_[kBins];  // Q8
};
