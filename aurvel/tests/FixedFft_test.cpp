/*
 * Checks FixedFft's integer transforms against a direct double-precision DFT. It covers a full
 * complex transform at several sizes and the pair transform, which takes two real frames and
 * returns their separate spectra. It also covers the inverse back to the samples, and full-scale
 * frames whose growth must stay within 32 bits. The tolerances scale with n because rounding
 * accumulates over the stages.
 */
#include "FixedFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

std::vector<std::complex<double>> Dft(const std::vector<FixedComplex>& z) {
  const size_t n = z.size();
  std::vector<std::complex<double>> out(n);
  for (size_t k = 0; k < n; ++k) {
    std::complex<double> sum;
    for (size_t j = 0; j < n; ++j) {
      sum += std::complex<double>(z[j].re, z[j].im) *
             std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(j * k % n) / n);
    }
    out[k] = sum;
  }
  return out;
}

std::vector<FixedComplex> RandomReal(int n, int amplitude, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> d(-amplitude, amplitude);
  std::vector<FixedComplex> v(n);
  for (auto& c : v) c = {d(gen), 0};
  return v;
}

}  // namespace

TEST(FixedFft, TransformMatchesTheDft) {
  for (int n : {4, 8, 16, 64, 256}) {
    SCOPED_TRACE(n);
    std::mt19937 gen(n);
    std::uniform_int_distribution<int> d(-32768, 32767);
    std::vector<FixedComplex> z(n);
    for (auto& c : z) c = {d(gen), d(gen)};
    const auto expected = Dft(z);
    FixedFft fft(n);
    fft.transform(z.data());
    for (int k = 0; k < n; ++k) {
      // Each twiddle product truncates by at most one unit per stage.
      ASSERT_NEAR(z[k].re, expected[k].real(), 2.0 * n) << k;
      ASSERT_NEAR(z[k].im, expected[k].imag(), 2.0 * n) << k;
    }
  }
}

TEST(FixedFft, PairSplitsIntoTwoRealSpectraAndBack) {
  const int n = 256;
  const auto x0 = RandomReal(n, 32767, 1);
  const auto y0 = RandomReal(n, 20000, 2);
  auto x = x0;
  auto y = y0;
  FixedFft fft(n);
  fft.forwardPair(x.data(), y.data());
  const auto ex = Dft(x0);
  const auto ey = Dft(y0);
  for (int k = 0; k < n; ++k) {
    ASSERT_NEAR(x[k].re, ex[k].real(), 600.0) << k;
    ASSERT_NEAR(x[k].im, ex[k].imag(), 600.0) << k;
    ASSERT_NEAR(y[k].re, ey[k].real(), 600.0) << k;
    ASSERT_NEAR(y[k].im, ey[k].imag(), 600.0) << k;
  }
  // A real frame's spectrum is purely real at bin 0 and at bin n/2. After the split, two of these
  // imaginary parts are checked to be exactly zero.
  EXPECT_EQ(x[0].im, 0);
  EXPECT_EQ(y[n / 2].im, 0);

  fft.inversePair(x.data(), y.data());
  for (int j = 0; j < n; ++j) {
    ASSERT_NEAR(x[j].re, x0[j].re, 3) << j;
    ASSERT_NEAR(y[j].re, y0[j].re, 3) << j;
    // The inverse returns x as a real frame with every imaginary part exactly zero, not merely
    // close to it.
    ASSERT_EQ(x[j].im, 0);
  }
}

TEST(FixedFft, FullScaleFramesDoNotOverflow) {
  // A 256-point frame of full-scale samples grows by 2^8 with no stage scaling: still 32 bits.
  const int n = 256;
  std::vector<FixedComplex> x(n, FixedComplex{32767, 0}), y(n);
  // Alternating 32767 and -32768 puts all the energy at bin n/2: 128 * 32767 + 128 * 32768 =
  // 32767.5 * 256.
  for (int j = 0; j < n; ++j) y[j] = {j % 2 ? -32768 : 32767, 0};
  FixedFft fft(n);
  fft.forwardPair(x.data(), y.data());
  // 32767 * 256 = 8388352, far inside 32 bits even with no scaling per stage.
  EXPECT_NEAR(x[0].re, 32767.0 * n, 2.0 * n);
  EXPECT_NEAR(y[n / 2].re, 32767.5 * n, 2.0 * n);
  fft.inversePair(x.data(), y.data());
  EXPECT_NEAR(x[5].re, 32767, 3);
  EXPECT_NEAR(y[5].re, -32768, 3);
}
