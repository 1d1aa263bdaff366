/*
 * Integer FFT used by the suppressor. The constructor tabulates Q30 twiddles and the bit-reversal
 * permutation for one size. transform runs split-radix decimation-in-frequency butterflies in
 * place and then reorders the output. forwardPair and inversePair pack two real signals into one
 * complex transform through the object's work buffer, so those two methods change the object's
 * state.
 */
#include "FixedFft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace {

// Q30 multiply: a twiddle of 1.0 is 2^30, so shifting the product back by 30 returns the sample
// itself. The 64-bit product cannot overflow.
int32_t MulQ30(int32_t sample, int32_t twiddle) {
  return static_cast<int32_t>((static_cast<int64_t>(sample) * twiddle) >> 30);
}

}  // namespace

FixedFft::FixedFft(int size) : n_(size), cos_(size), sin_(size), bitReverse_(size), work_(size) {
  int bits = 0;
  while ((1 << bits) < n_) ++bits;
  for (int i = 0; i < n_; ++i) {
    const double angle = 2.0 * std::numbers::pi * i / n_;
    // Scaled by 2^30; cos(0) gives 1073741824, which is still below the int32 maximum.
    cos_[i] = static_cast<int32_t>(std::cos(angle) * 1073741824.0);
    sin_[i] = static_cast<int32_t>(std::sin(angle) * 1073741824.0);
    int r = 0;
    // Example with n = 8 (3 bits): i = 1 (001) maps to 4 (100), and i = 6 (110) maps to 3 (011).
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    bitReverse_[i] = r;
  }
}

void FixedFft::transform(FixedComplex* z) const {
  const int n = n_;
  // L-shaped butterflies: each block of length n2 splits into one half and two quarters.
  int n2 = 2 * n;
  // The loop runs while blocks hold at least four points, so n2 takes the values n, n/2, and so on
  // down to 4.
  for (int stage = 1; (n >> stage) >= 2; ++stage) {
    n2 /= 2;
    const int n4 = n2 / 4;
    const int step = n / n2;  // twiddle index step for this block length
    for (int j = 0; j < n4; ++j) {
      const int32_t cc1 = cos_[j * step], ss1 = sin_[j * step];
      // 3·j·step stays below 3n/4 because j < n2/4 and step = n/n2, so the table index is always
      // in range.
      const int32_t cc3 = cos_[3 * j * step], ss3 = sin_[3 * j * step];
      int is = j;
      int id = 2 * n2;
      while (is < n - 1) {
        for (int i0 = is; i0 < n - 1; i0 += id) {
          const int i1 = i0 + n4, i2 = i1 + n4, i3 = i2 + n4;
          int32_t r1 = z[i0].re - z[i2].re;
          z[i0].re += z[i2].re;
          int32_t r2 = z[i1].re - z[i3].re;
          z[i1].re += z[i3].re;
          int32_t s1 = z[i0].im - z[i2].im;
          z[i0].im += z[i2].im;
          int32_t s2 = z[i1].im - z[i3].im;
          z[i1].im += z[i3].im;
          const int32_t s3 = r1 - s2;
          r1 += s2;
          s2 = r2 - s1;
          r2 += s1;
          z[i2].re = MulQ30(r1, cc1) - MulQ30(s2, ss1);
          z[i2].im = -MulQ30(s2, cc1) - MulQ30(r1, ss1);
          z[i3].re = MulQ30(s3, cc3) + MulQ30(r2, ss3);
          z[i3].im = MulQ30(r2, cc3) - MulQ30(s3, ss3);
        }
        is = 2 * id - n2 + j;
        id *= 4;
      }
    }
  }
  // The length-two blocks left over.
  int is = 0;
  int id = 4;
  while (is < n - 1) {
    for (int i0 = is; i0 < n; i0 += id) {
      const int i1 = i0 + 1;
      const FixedComplex a = z[i0];
      z[i0].re = a.re + z[i1].re;
      z[i0].im = a.im + z[i1].im;
      z[i1].re = a.re - z[i1].re;
      z[i1].im = a.im - z[i1].im;
    }
    is = 2 * id - 2;
    id *= 4;
  }
  // The butterflies leave their output in bit-reversed order. Swapping only when r > i moves each
  // pair exactly once.
  for (int i = 0; i < n; ++i) {
    const int r = bitReverse_[i];
    if (r > i) std::swap(z[i], z[r]);
  }
}

void FixedFft::forwardPair(FixedComplex* x, FixedComplex* y) {
  const int n = n_;
  const int half = n / 2;
  FixedComplex* z = work_.data();
  for (int j = 0; j < n; ++j) z[j] = {x[j].re, y[j].re};
  transform(z);
  x[0] = {z[0].re, 0};
  y[0] = {z[0].im, 0};
  x[half] = {z[half].re, 0};
  y[half] = {z[half].im, 0};
  for (int k = 1; k < half; ++k) {
    const FixedComplex a = z[k];
    const FixedComplex b = z[n - k];
    // Separates the two packed spectra: X[k] = (Z[k] + conj Z[n-k]) / 2 and Y[k] = (Z[k] - conj
    // Z[n-k]) / 2i, with the halving done by an arithmetic shift. Bins 0 and n/2 come out real for
    // both spectra.
    x[k] = {(b.re + a.re) >> 1, (a.im - b.im) >> 1};
    y[k] = {(b.im + a.im) >> 1, (b.re - a.re) >> 1};
    x[n - k] = {x[k].re, -x[k].im};
    y[n - k] = {y[k].re, -y[k].im};
  }
}

void FixedFft::inversePair(FixedComplex* x, FixedComplex* y) {
  const int n = n_;
  FixedComplex* z = work_.data();
  for (int k = 0; k < n; ++k) {
    // z = X + iY, conjugated so the forward transform runs it backwards.
    z[k] = {x[k].re - y[k].im, -(y[k].re + x[k].im)};
  }
  transform(z);
  // For sizes from 4 to 2048 the shift is log2 n, which supplies the 1/n of the inverse; the
  // suppressor's 256 gives a shift of 8.
  int shift = 1;
  if (n >= 4 && n <= 2048) {
    shift = 0;
    while ((1 << shift) < n) ++shift;
  }
  for (int j = 0; j < n; ++j) {
    x[j] = {z[j].re >> shift, 0};
    // Negating the imaginary part undoes the input conjugation, and the second signal comes out of
    // it.
    y[j] = {(-z[j].im) >> shift, 0};
  }
}
