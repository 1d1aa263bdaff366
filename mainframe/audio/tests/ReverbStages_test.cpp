/*
 * Tests the DSP building blocks used by the reverb engine. ReverbBiquad designs are checked by
 * evaluating their frequency response directly from the stored coefficients. The other tests cover
 * the HarmonicShaper polynomial, the values StereoStage and BandStage derive from their settings,
 * and the sizing and reset of ReverbSampleQueue. Magnitude assumes the two feedback coefficients
 * are stored negated, so its denominator is 1 - a1·z⁻¹ - a2·z⁻². Every check that uses it depends
 * on that convention.
 */
#include "ReverbStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace {

constexpr double kPi = 3.141592653589793;

// Magnitude response of the stored coefficients (feedback pair stored negated).
double Magnitude(const ReverbBiquad& f, double hz, double rate) {
  // z1 is e^(-jω), with ω = 2π·hz/rate. For example, 22050 Hz at 44100 gives ω = π and z1 = -1.
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / rate);
  const std::complex<double> z2 = z1 * z1;
  const std::complex<double> num = double(f.b0) + double(f.b1) * z1 + double(f.b2) * z2;
  // Minus signs here, because the feedback pair is stored with the opposite sign.
  const std::complex<double> den = 1.0 - double(f.a1) * z1 - double(f.a2) * z2;
  return std::abs(num / den);
}

// Half power, a magnitude of 0.7071, gives -3.0103 dB, which is the edge value several cases
// expect.
double Db(double magnitude) { return 20.0 * std::log10(magnitude); }

TEST(ReverbBiquad, CookbookResponses) {
  const double rate = 44100.0;
  const double f0 = 1000.0;
  struct Case {
    const char* name;
    int type;
    float gainDb;
    float q;
    bool bandwidth;
    double at;
    double expectDb;
  } cases[] = {
      {"low-pass at f0", ReverbBiquad::kLowPass, 0, 0.70710678f, false, f0, -3.0103},
      {"low-pass at DC", ReverbBiquad::kLowPass, 0, 0.70710678f, false, 0.0, 0.0},
      {"high-pass at f0", ReverbBiquad::kHighPass, 0, 0.70710678f, false, f0, -3.0103},
      {"high-pass at Nyquist", ReverbBiquad::kHighPass, 0, 0.70710678f, false, 22050.0, 0.0},
      {"band-pass peak", ReverbBiquad::kBandPass, 0, 2.0f, false, f0, 0.0},
      {"band-pass octave below", ReverbBiquad::kBandPass, 0, 1.0f, true, f0 / std::sqrt(2.0),
       -3.0103},
      {"band-pass octave above", ReverbBiquad::kBandPass, 0, 1.0f, true, f0 * std::sqrt(2.0),
       -3.0103},
      {"all-pass anywhere", ReverbBiquad::kAllPass, 0, 1.0f, false, 3300.0, 0.0},
      {"peaking at f0", ReverbBiquad::kPeaking, 6, 1.0f, false, f0, 6.0},
      {"peaking far away", ReverbBiquad::kPeaking, 6, 1.0f, false, 20.0, 0.0},
      {"low shelf at DC", ReverbBiquad::kLowShelf, 6, 1.0f, false, 0.0, 6.0},
      {"low shelf at Nyquist", ReverbBiquad::kLowShelf, 6, 1.0f, false, 22050.0, 0.0},
      {"high shelf at Nyquist", ReverbBiquad::kHighShelf, -6, 1.0f, false, 22050.0, -6.0},
      {"high shelf at DC", ReverbBiquad::kHighShelf, -6, 1.0f, false, 0.0, 0.0},
  };
  // Each case designs a filter at 1000 Hz and 44100 Hz and checks its gain at one frequency to
  // within 0.05 dB. A Q of 0.70710678 puts the low-pass and high-pass edges exactly at -3.01 dB.
  // With bandwidth set to true and a value of 1, the band-pass edges fall half an octave on either
  // side of 1000 Hz.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReverbBiquad f;
    f.Design(c.type, c.gainDb, float(f0), float(rate), c.q, c.bandwidth);
    EXPECT_NEAR(Db(Magnitude(f, c.at, rate)), c.expectDb, 0.05);
  }

  ReverbBiquad lowPass;
  lowPass.Design(ReverbBiquad::kLowPass, 0, float(f0), float(rate), 0.70710678f, false);
  // 16 kHz is four octaves above the corner. A second-order low-pass has fallen far below -40 dB
  // by then, so this bound checks the slope and not just the corner.
  EXPECT_LT(Db(Magnitude(lowPass, 16000.0, rate)), -40.0);

  ReverbBiquad notch;
  notch.Design(ReverbBiquad::kNotch, 0, float(f0), float(rate), 1.0f, false);
  // A notch designed at f0 puts its zeros on the unit circle at that frequency, so the gain there
  // is close to 0, while the gain a decade below stays near 1.
  EXPECT_LT(Magnitude(notch, f0, rate), 1e-3);
  EXPECT_NEAR(Magnitude(notch, 100.0, rate), 1.0, 0.02);
}

TEST(ReverbBiquad, DesignClearsStateAndSurvivesBadArguments) {
  ReverbBiquad f;
  f.state[0] = f.state[3] = 5.0f;
  f.Design(ReverbBiquad::kLowPass, 0, 8000.0f, 44100.0f, 1.0f, false);
  // Design must clear all the state values, not only the coefficients, or old samples would pass
  // through the new filter.
  for (float s : f.state) EXPECT_EQ(s, 0.0f);

  // Zero, negative and beyond-Nyquist frequencies and a zero Q still give a stable filter.
  const float frequencies[] = {0.0f, -100.0f, 30000.0f, NAN};
  for (float hz : frequencies) {
    f.Design(ReverbBiquad::kLowPass, 0, hz, 44100.0f, 0.0f, false);
    EXPECT_TRUE(std::isfinite(f.b0) && std::isfinite(f.a1) && std::isfinite(f.a2)) << hz;
    // std::fabs of NaN compares false, so the NaN case passes only if Design gives finite
    // coefficients in place of a NaN frequency.
    EXPECT_LT(std::fabs(f.a2), 1.0f) << hz;  // poles inside the unit circle
  }
}

TEST(ReverbBiquad, ConstantSkirtBandPassPeaksAtQ) {
  ReverbBiquad f;
  f.DesignBandPass(2200.0f, 44100.0f, 0.33f);
  // The peak gain of this band-pass equals the value passed as its last argument, here 0.33 at
  // 2200 Hz. Its numerator has no z⁻¹ term and opposite-signed outer taps.
  EXPECT_NEAR(Magnitude(f, 2200.0, 44100.0), 0.33, 1e-3);
  EXPECT_EQ(f.b1, 0.0f);
  EXPECT_FLOAT_EQ(f.b2, -f.b0);
}

TEST(HarmonicShaper, PolynomialRebuildsTheHarmonicWeights) {
  struct Case {
    float weights[10];
    double scale;  // the weights are normalised once their absolute sum reaches 1
    int peak;
  } cases[] = {
      {{1.0f, 0.05f}, 1.0 / 1.05, 10000},
      {{1.0f, 0.0f, 1.0f}, 0.5, 10000},
      {{0.25f, -0.25f}, 1.0, 2500},
      {{1.5f, 0.5f}, 0.5, 15000},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f}, 1.0, 5000},
  };
  for (const Case& c : cases) {
    HarmonicShaper shaper;
    shaper.state[1] = 3.0f;
    shaper.Configure(c.weights);
    // Each expected peak is 10000 times the largest absolute raw weight before normalising. For
    // example, 1.5 gives 15000, 0.25 gives 2500, and {1, 0, 1} gives 10000, not 20000.
    EXPECT_EQ(shaper.peak, c.peak);
    EXPECT_EQ(shaper.state[1], 0.0f);
    // A cosine through the polynomial comes out as the weighted sum of its harmonics.
    for (double theta = 0.0; theta < kPi; theta += 0.37) {
      double poly = 0.0;
      // Horner evaluation of the degree-10 polynomial at cos θ. cos(kθ) is the Chebyshev
      // polynomial T_k evaluated at cos θ, so the expected value is the weighted Chebyshev sum the
      // coefficients must encode.
      for (int i = 10; i >= 0; --i) poly = poly * std::cos(theta) + shaper.coefficients[i];
      double expected = 0.0;
      for (int k = 1; k <= 10; ++k) expected += c.scale * c.weights[k - 1] * std::cos(k * theta);
      EXPECT_NEAR(poly, expected, 1e-4) << "theta " << theta;
    }
  }
}

TEST(HarmonicShaper, StartsAsIdentity) {
  HarmonicShaper shaper;
  EXPECT_EQ(shaper.peak, 10000);
  // With only coefficient 1 set to 1, the shaper's polynomial is x itself and passes its input
  // through unchanged.
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(shaper.coefficients[i], i == 1 ? 1.0f : 0.0f) << i;
}

TEST(StereoStage, DerivedValues) {
  StereoStage stage;
  EXPECT_EQ(stage.s, 1.0f);
  EXPECT_EQ(stage.d, 0.5f);
  EXPECT_EQ(stage.dy, 0.5f);
  EXPECT_EQ(stage.sd, 0.5f);

  stage.SetX(1.6f);
  stage.SetY(0.8f);
  // 2.6 is 1 + 1.6, d is 1 / 3.6, 0.2222 is 0.8 / 3.6, and 0.7222 is 2.6 / 3.6. At x = -1.5 the
  // divisor stays at 2, so d is 0.5 and sd is -0.5 × 0.5 = -0.25.
  EXPECT_FLOAT_EQ(stage.s, 2.6f);
  EXPECT_FLOAT_EQ(stage.d, 1.0f / 3.6f);
  EXPECT_NEAR(stage.dy, 0.2222f, 1e-4);
  EXPECT_NEAR(stage.sd, 0.7222f, 1e-4);

  stage.SetX(-1.5f);  // the divisor never drops below 2
  EXPECT_FLOAT_EQ(stage.d, 0.5f);
  EXPECT_FLOAT_EQ(stage.sd, -0.25f);
}

TEST(BandStage, SettingsAndRateChanges) {
  BandStage stage;
  EXPECT_EQ(stage.g, 2.0f);
  EXPECT_EQ(stage.inverseG, 0.5f);
  EXPECT_EQ(stage.z, 4.0f);

  stage.Set(3.0f, 1.0f, 6.0f);
  // Set(3, 1, 6) gives g = 3 + 1 = 4 and an inverse of 0.25. Set(-1, ...) gives g = 0, so the
  // inverse is set to 0 instead.
  EXPECT_EQ(stage.g, 4.0f);
  EXPECT_EQ(stage.inverseG, 0.25f);
  EXPECT_EQ(stage.y, 1.0f);
  EXPECT_EQ(stage.z, 6.0f);
  stage.Set(-1.0f, 0.0f, 0.0f);
  EXPECT_EQ(stage.inverseG, 0.0f);  // no infinity from g = 0

  stage.state = 0.7f;
  stage.gains[0] = 0.1f;
  stage.SetSampleRate(44100);  // the same rate: nothing happens
  EXPECT_EQ(stage.state, 0.7f);
  // A real rate change clears the state, sets the gains back to 1 and redesigns every band for the
  // new rate. The bands keep their peak of 0.33 at 2200 Hz, now measured at 22050 Hz.
  stage.SetSampleRate(22050);
  EXPECT_EQ(stage.state, 0.0f);
  EXPECT_EQ(stage.gains[0], 1.0f);
  for (const ReverbBiquad& band : stage.bands)
    EXPECT_NEAR(Magnitude(band, 2200.0, 22050.0), 0.33, 1e-3);
}

TEST(ReverbSampleQueue, SizedByChannels) {
  ReverbSampleQueue* queue = ReverbSampleQueue::Create(2);
  ASSERT_NE(queue, nullptr);
  // Two channels give a capacity of 2048, the same capacity the engine's queues report after
  // creation.
  EXPECT_EQ(queue->capacity, 2048);
  EXPECT_EQ(queue->channels, 2);
  EXPECT_EQ(queue->fill, 0);
  queue->fill = 100;
  queue->Reset();
  EXPECT_EQ(queue->fill, 0);
  ReverbSampleQueue::Destroy(queue);
  // Zero channels yields no queue at all, and Destroy accepts null, so cleanup code needs no
  // check.
  EXPECT_EQ(ReverbSampleQueue::Create(0), nullptr);
  ReverbSampleQueue::Destroy(nullptr);
}

}  // namespace
