#pragma once
// Fast Hartley transform of up to 8192 real values: H[k] = sum x[m] (cos + sin)(2 pi m k / n).
// The input is in bit-reversed order, the output in natural order, unnormalised.
#include <vector>

class Hartley {
 public:
  static constexpr int kMaxSize = 8192;

  Hartley();
  virtual ~Hartley() = default;

  // n: a power of two from 4 to kMaxSize.
  void Transform(double* data, int n) const;

 private:
  std::vector<double> sine_;  // sin(2 pi i / kMaxSize)
};
