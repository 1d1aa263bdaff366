/*
 * Tests the YIN pitch estimator. FftDouble is checked against a direct DFT, for its round trip and
 * for its argument checks. YinDifferenceFft is checked against the direct difference sum, and
 * Yin::getPitch runs on steady tones, silence, noise and too few lags. Tone builds a sine sampled
 * at 8000 Hz.
 */
#include "Yin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

std::vector<double> Tone(double frequency, int count, double amplitude = 0.5) {
  std::vector<double> x(count);
  for (int i = 0; i < count; ++i) {
    x[i] = amplitude * std::sin(2 * std::numbers::pi * frequency * i / 8000.0);
  }
  return x;
}

}  // namespace

TEST(FftDouble, MatchesTheDftAndComesBack) {
  const int n = 64;
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> re(n), im(n);
  for (int i = 0; i < n; ++i) {
    re[i] = d(gen);
    im[i] = d(gen);
  }
  std::vector<double> fr(n), fi(n);
  FftDouble(n, false, re.data(), im.data(), fr.data(), fi.data());
  for (int k = 0; k < n; ++k) {
    std::complex<double> sum;
    for (int j = 0; j < n; ++j) {
      sum +=
          std::complex<double>(re[j], im[j]) * std::polar(1.0, -2 * std::numbers::pi * j * k / n);
    }
    ASSERT_NEAR(fr[k], sum.real(), 1e-9) << k;
    ASSERT_NEAR(fi[k], sum.imag(), 1e-9) << k;
  }
  std::vector<double> br(n), bi(n);
  FftDouble(n, true, fr.data(), fi.data(), br.data(), bi.data());
  for (int i = 0; i < n; ++i) {
    // The inverse divides by n, so the round trip returns the input within rounding.
    ASSERT_NEAR(br[i], re[i], 1e-12);
    ASSERT_NEAR(bi[i], im[i], 1e-12);
  }
}

TEST(FftDouble, RealInputWithoutImaginaryParts) {
  std::vector<double> re = {1, 0, 0, 0}, outR(4), outI(4);
  // With a null imagIn the input counts as real, and a unit impulse gives a flat spectrum of ones.
  FftDouble(4, false, re.data(), nullptr, outR.data(), outI.data());
  for (int k = 0; k < 4; ++k) {
    EXPECT_DOUBLE_EQ(outR[k], 1.0);
    EXPECT_DOUBLE_EQ(outI[k], 0.0);
  }
}

TEST(FftDouble, InvalidCallsTouchNothing) {
  std::vector<double> in(8, 1.0), outR(8, 9.0), outI(8, 9.0);
  // The sizes 6, 1 and 0 are not powers of two of at least 2, and each of the next two calls has a
  // null array. All five leave both outputs at 9.
  FftDouble(6, false, in.data(), nullptr, outR.data(), outI.data());
  FftDouble(1, false, in.data(), nullptr, outR.data(), outI.data());
  FftDouble(0, false, in.data(), nullptr, outR.data(), outI.data());
  FftDouble(8, false, nullptr, nullptr, outR.data(), outI.data());
  FftDouble(8, false, in.data(), nullptr, outR.data(), nullptr);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(outR[i], 9.0);
    EXPECT_EQ(outI[i], 9.0);
  }
}

TEST(YinDifferenceFft, IsTheDifferenceOverTheFirstHalf) {
  const int lags = 64;
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> x(2 * lags);
  for (auto& v : x) v = u(gen);
  std::vector<double> d(lags);
  YinDifferenceFft(x.data(), d.data(), lags);
  for (int tau = 0; tau < lags; ++tau) {
    double sum = 0.0;
    // The sum runs over the first lags samples only, so the largest index read is 2 * lags - 2.
    for (int i = 0; i < lags; ++i) sum += (x[i] - x[i + tau]) * (x[i] - x[i + tau]);
    ASSERT_NEAR(d[tau], sum, 1e-9) << tau;
  }
}

TEST(Yin, FindsThePitchOfSteadyTones) {
  struct Case {
    const char* what;
    double frequency;
    bool useFft;
    double amplitude;
  } cases[] = {
      {"200 Hz", 200.0, true, 0.5},         {"200 Hz direct", 200.0, false, 0.5},
      {"90 Hz", 90.0, true, 0.5},           {"333 Hz", 333.0, true, 0.5},
      {"faint 250 Hz", 250.0, true, 0.001},
  };
  for (const Case& c : cases) {
    // A 2048-sample window gives 1024 lags. The longest period here, 90 Hz at 8000 Hz, is about 89
    // samples, well inside that range.
    const Yin yin(2048, 8000, 0.15, c.useFft);
    const auto x = Tone(c.frequency, 2048, c.amplitude);
    const YinResult r = yin.getPitch(x.data());
    EXPECT_NEAR(r.pitch, c.frequency, 0.01 * c.frequency) << c.what;
    EXPECT_GT(r.probability, 0.85) << c.what;
    // A sine's RMS is its amplitude over √2: 0.5 gives about 0.354.
    EXPECT_NEAR(r.rms, c.amplitude / std::sqrt(2.0), 0.02 * c.amplitude) << c.what;
    ASSERT_EQ(r.periodicity.size(), 1024u);
  }
}

TEST(Yin, SilenceAndNoiseHaveNoPitchAbove100) {
  const Yin yin(2048, 8000, 0.15, true);
  std::vector<double> silence(2048, 0.0);
  const YinResult quiet = yin.getPitch(silence.data());
  // With no dip below the threshold, the reported pitch is zero or negated.
  EXPECT_LE(quiet.pitch, 0.0);
  EXPECT_EQ(quiet.rms, 0.0);
  for (double p : quiet.periodicity) ASSERT_EQ(p, 0.0);

  std::mt19937 gen(3);
  std::normal_distribution<double> n(0.0, 0.2);
  std::vector<double> noise(2048);
  for (auto& v : noise) v = n(gen);
  EXPECT_LE(yin.getPitch(noise.data()).pitch, 100.0);
}

TEST(Yin, TooFewLagsGiveNoPitch) {
  // A 4-sample window gives 2 lags, too few for a pitch, so pitch and probability stay at their
  // defaults of zero.
  const Yin yin(4, 8000, 0.15, true);
  const std::vector<double> x = {0.1, -0.1, 0.1, -0.1};
  const YinResult r = yin.getPitch(x.data());
  EXPECT_EQ(r.pitch, 0.0);
  EXPECT_EQ(r.probability, 0.0);
}
