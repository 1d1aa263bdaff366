#pragma once
// Fixed-point complex FFT (split radix, decimation in frequency) and the two-real-signals-at-once
// transforms built on it.
#include <cstdint>
#include <vector>

struct FixedComplex {
  int32_t re = 0;
  int32_t im = 0;
};

class FixedFft {
 public:
  explicit FixedFft(int size);  // size: a power of two, at least 4

  int size() const { return n_; }

  // In place; no scaling between stages, so the output grows by up to the size.
  void transform(FixedComplex* data) const;

  // x and y hold two real sequences in their real parts; both become their spectra.
  void forwardPair(FixedComplex* x, FixedComplex* y);
  // X and Y hold the spectra of two real signals; both become the signals, in the real parts.
  void inversePair(FixedComplex* x, FixedComplex* y);

 private:
  int n_;
  std::vector<int32_t> cos_;  // Q30
  std::vector<int32_t> sin_;  // Q30
  std::vector<int> bitReverse_;
  std::vector<FixedComplex> work_;
};
