#pragma once
// Fast Hartley transform of up to 8192 real values: H[k] = sum x[m] (cos + sin)(2 pi m k / n).
// The input is in bit-reversed order, the output in natural order, unnormalised.
#include <vector>

class Hartley {
 public:
  static constexpr int kMaxSize = 8192;
  // Two signals side by side (left and right), transformed in one pass.
  using Pair = double __attribute__((vector_size(16)));

  Hartley();
  virtual ~Hartley() = default;

  // n: a power of two from 4 to kMaxSize.
  void Transform(double* data, int n);
  void Transform(Pair* data, int n) const;

 private:
  template <class T>
  void Run(T* x, int n) const;
  template <class T>
  void Stage(T* x, int n, int m) const;

  std::vector<double> sine_;  // sin(2 pi i / kMaxSize)
  std::vector<Pair> halves_;  // a single signal's two halves, side by side
};
