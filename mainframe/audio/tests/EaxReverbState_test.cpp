#include "EaxReverbState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr float kHalfPi = 1.5707963267948966f;
const float kSideAngles[2] = {-kHalfPi, kHalfPi};

struct Render {
  std::vector<float> left;
  std::vector<float> right;
};

// Stereo output of the network for the input, from a freshly set-up state.
Render RenderStereo(const ReverbProperties& props, const std::vector<float>& input,
                    int rate = 44100, int type = 1) {
  EaxReverbState state;
  EXPECT_TRUE(state.Setup(rate, 2, kSideAngles));
  state.Update(props, 1.0f, type);
  std::vector<float> out(input.size() * 2);
  state.Process(input.data(), input.size(), out.data());
  Render r;
  for (size_t i = 0; i < input.size(); ++i) {
    r.left.push_back(out[2 * i]);
    r.right.push_back(out[2 * i + 1]);
  }
  return r;
}

std::vector<float> Impulse(size_t frames) {
  std::vector<float> v(frames, 0.0f);
  v[0] = 1.0f;
  return v;
}

std::vector<float> Noise(size_t frames, size_t silence) {
  std::vector<float> v(frames + silence, 0.0f);
  uint32_t seed = 12345;
  for (size_t i = 0; i < frames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    v[i] = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
  }
  return v;
}

// Low band of a signal (two one-pole sections at about 300 Hz): the decay time sets the decay
// of the lows, the highs die faster by the HF ratio.
std::vector<double> LowBand(const std::vector<float>& v, int rate) {
  const double a = std::exp(-2.0 * 3.141592653589793 * 300.0 / rate);
  std::vector<double> out(v.size());
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = 0; i < v.size(); ++i) {
    s1 = (1.0 - a) * v[i] + a * s1;
    s2 = (1.0 - a) * s1 + a * s2;
    out[i] = s2;
  }
  return out;
}

// Reverberation time of the low band from the Schroeder backward integral, fitted between -5
// and -25 dB and extrapolated to -60 dB.
double DecayTime(const Render& r, int rate) {
  const std::vector<double> left = LowBand(r.left, rate);
  const std::vector<double> right = LowBand(r.right, rate);
  const size_t n = left.size();
  std::vector<double> edc(n + 1, 0.0);
  for (size_t i = n; i-- > 0;) edc[i] = edc[i + 1] + left[i] * left[i] + right[i] * right[i];
  const double total = edc[0];
  size_t start = 0, end = 0;
  for (size_t i = 0; i < n; ++i) {
    const double db = 10.0 * std::log10(edc[i] / total);
    if (start == 0 && db <= -5.0) start = i;
    if (db <= -25.0) {
      end = i;
      break;
    }
  }
  if (start == 0 || end <= start) return 0.0;
  return 3.0 * double(end - start) / rate;
}

double Energy(const std::vector<float>& v, size_t from, size_t to) {
  double e = 0.0;
  for (size_t i = from; i < to && i < v.size(); ++i) e += double(v[i]) * v[i];
  return e;
}

TEST(EaxReverbState, DecayTimeFollowsThePreset) {
  struct Case {
    int row;
    int rate;
  } cases[] = {{0, 44100},  {2, 44100}, {5, 44100}, {7, 44100}, {9, 44100},
               {31, 44100}, {0, 22050}, {7, 48000}, {24, 22050}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " at " << c.rate << " Hz");
    const ReverbProperties& props = ReverbPresetRow(c.row);
    const size_t frames = static_cast<size_t>(props.decayTime * 1.6f * c.rate);
    const double t60 = DecayTime(RenderStereo(props, Impulse(frames), c.rate), c.rate);
    EXPECT_NEAR(t60, props.decayTime, 0.1 * props.decayTime);
  }
}

TEST(EaxReverbState, EveryPresetStaysStableAndDecays) {
  const int rate = 44100;
  const std::vector<float> input = Noise(rate / 4, rate);
  for (int row = 0; row < kReverbPresetCount; ++row) {
    SCOPED_TRACE(testing::Message() << "row " << row);
    const Render r = RenderStereo(ReverbPresetRow(row), input, rate);
    float peak = 0.0f;
    bool finite = true;
    for (size_t i = 0; i < r.left.size(); ++i) {
      finite = finite && std::isfinite(r.left[i]) && std::isfinite(r.right[i]);
      peak = std::max({peak, std::fabs(r.left[i]), std::fabs(r.right[i])});
    }
    ASSERT_TRUE(finite);
    EXPECT_LT(peak, 8.0f);
    // Once the input stops, each later stretch holds less energy than the one before.
    const size_t quiet = rate / 4 + rate / 10;
    const double early =
        Energy(r.left, quiet, quiet + rate / 4) + Energy(r.right, quiet, quiet + rate / 4);
    const double late = Energy(r.left, quiet + rate / 2, quiet + 3 * rate / 4) +
                        Energy(r.right, quiet + rate / 2, quiet + 3 * rate / 4);
    EXPECT_LT(late, early);
  }
}

TEST(EaxReverbState, SilenceAfterSoundFallsToExactZeroWithoutSubnormals) {
  const int rate = 44100;
  EaxReverbState state;
  ASSERT_TRUE(state.Setup(rate, 2, kSideAngles));
  state.Update(ReverbPresetRow(0), 1.0f, 1);
  const std::vector<float> input = Noise(rate / 10, 12 * rate);
  std::vector<float> out(input.size() * 2);
  state.Process(input.data(), input.size(), out.data());

  size_t subnormal = 0;
  for (float v : out) subnormal += std::fpclassify(v) == FP_SUBNORMAL;
  EXPECT_EQ(subnormal, 0u);
  // The tail has died completely: every line holds exact zeros again.
  for (size_t i = out.size() - 2 * rate; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
  std::vector<float> more(2 * 4096);
  const std::vector<float> silence(4096, 0.0f);
  state.Process(silence.data(), silence.size(), more.data());
  for (float v : more) ASSERT_EQ(v, 0.0f);
}

TEST(EaxReverbState, PanVectorsSteerTheOutputs) {
  ReverbProperties props = ReverbPresetRow(0);
  const std::vector<float> input = Impulse(44100);

  const Render centre = RenderStereo(props, input);
  const double left = Energy(centre.left, 0, centre.left.size());
  const double right = Energy(centre.right, 0, centre.right.size());
  EXPECT_GT(left, 0.0);
  EXPECT_NEAR(left / right, 1.0, 0.5);

  // Fully to the right: the left speaker at -90 degrees gets nothing.
  props.reflectionsPan[0] = props.lateReverbPan[0] = 1.0f;
  const Render steered = RenderStereo(props, input);
  EXPECT_EQ(Energy(steered.left, 0, steered.left.size()), 0.0);
  EXPECT_GT(Energy(steered.right, 0, steered.right.size()), right);
}

TEST(EaxReverbState, OutOfRangePropertiesAreClamped) {
  ReverbProperties wild = ReverbPresetRow(0);
  wild.density = 7.0f;
  wild.diffusion = -3.0f;
  wild.gain = NAN;
  wild.decayTime = 0.0f;
  wild.reflectionsGain = 1e9f;
  wild.reflectionsDelay = 5.0f;
  wild.lateReverbDelay = -1.0f;
  wild.lateReverbPan[0] = 40.0f;
  wild.echoTime = 90.0f;
  wild.modulationTime = 1e6f;
  wild.modulationDepth = 3.0f;
  wild.hfReference = -5.0f;

  const ReverbProperties c = ClampReverbProperties(wild);
  EXPECT_EQ(c.density, 1.0f);
  EXPECT_EQ(c.diffusion, 0.0f);
  EXPECT_EQ(c.gain, 0.0f);
  EXPECT_EQ(c.decayTime, 0.1f);
  EXPECT_EQ(c.reflectionsGain, 3.16f);
  EXPECT_EQ(c.reflectionsDelay, 0.3f);
  EXPECT_EQ(c.lateReverbDelay, 0.0f);
  EXPECT_FLOAT_EQ(c.lateReverbPan[0], 1.0f);
  EXPECT_EQ(c.echoTime, 0.25f);
  EXPECT_EQ(c.modulationTime, 4.0f);
  EXPECT_EQ(c.modulationDepth, 1.0f);
  EXPECT_EQ(c.hfReference, 1000.0f);

  wild.gain = 0.3162f;  // audible, so a broken clamp would show in the output
  const Render r = RenderStereo(wild, Noise(44100 / 2, 44100 / 2));
  for (size_t i = 0; i < r.left.size(); ++i) {
    ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i])) << i;
    ASSERT_LT(std::fabs(r.left[i]) + std::fabs(r.right[i]), 16.0f) << i;
  }
}

// The network renders many samples per stage at once; fed one frame per call it renders
// sample by sample. Both must give the same output, sample for sample, whatever the rate sets
// as the shortest line and whether the input line is modulated (row 24) or not.
TEST(EaxReverbState, OutputDoesNotDependOnHowTheInputIsSliced) {
  const float sixAngles[6] = {-0.5f, 0.5f, 0.0f, 3.1f, -2.0f, 2.0f};
  const struct {
    int rate;
    int channels;
    int row;
    int type;
  } cases[] = {
      {44100, 2, 0, 1}, {44100, 2, 24, 1}, {8000, 6, 24, 1}, {8000, 2, 7, 0}, {96000, 6, 14, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " at " << c.rate << " Hz");
    const float* angles = c.channels == 2 ? kSideAngles : sixAngles;
    std::vector<float> input = Noise(static_cast<size_t>(c.rate / 5), static_cast<size_t>(c.rate));
    input[100] = std::nanf("");  // replaced by silence either way
    const size_t width = static_cast<size_t>(c.channels);
    std::vector<float> whole(input.size() * width), sliced(input.size() * width);
    EaxReverbState a, b;
    ASSERT_TRUE(a.Setup(c.rate, c.channels, angles));
    ASSERT_TRUE(b.Setup(c.rate, c.channels, angles));
    a.Update(ReverbPresetRow(c.row), 1.0f, c.type);
    b.Update(ReverbPresetRow(c.row), 1.0f, c.type);
    a.Process(input.data(), input.size(), whole.data());
    // One frame a call for the first stretch, then ragged slices.
    size_t done = 0;
    for (size_t step = 1; done < input.size(); step = done < 5000 ? 1 : step * 7 % 997 + 1) {
      const size_t n = std::min(step, input.size() - done);
      b.Process(input.data() + done, n, sliced.data() + done * width);
      done += n;
    }
    for (size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(whole[i], sliced[i]) << i;
  }
}

// Set up again after rendering, a state forgets every line: it renders what a fresh one does,
// whether its lines keep their size (same rate) or are made anew (another rate).
TEST(EaxReverbState, SetupAgainStartsFromSilence) {
  for (const int rate : {44100, 48000}) {
    SCOPED_TRACE(rate);
    EaxReverbState used, fresh;
    ASSERT_TRUE(used.Setup(44100, 2, kSideAngles));
    used.Update(ReverbPresetRow(24), 1.0f, 1);
    std::vector<float> scratch(44100 * 2);
    const std::vector<float> warm = Noise(44100, 0);
    used.Process(warm.data(), warm.size(), scratch.data());

    ASSERT_TRUE(used.Setup(rate, 2, kSideAngles));
    ASSERT_TRUE(fresh.Setup(rate, 2, kSideAngles));
    used.Update(ReverbPresetRow(24), 1.0f, 1);
    fresh.Update(ReverbPresetRow(24), 1.0f, 1);
    const std::vector<float> input = Noise(static_cast<size_t>(rate / 2), 11);
    std::vector<float> a(input.size() * 2), b(input.size() * 2);
    used.Process(input.data(), input.size(), a.data());
    fresh.Process(input.data(), input.size(), b.data());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << i;
  }
}

TEST(EaxReverbState, SetupRefusesWhatItCannotServe) {
  EaxReverbState state;
  EXPECT_FALSE(state.Setup(44100, 0, kSideAngles));
  EXPECT_FALSE(state.Setup(44100, EaxReverbState::kMaxSpeakers + 1, kSideAngles));
  EXPECT_FALSE(state.Setup(0, 2, kSideAngles));
  EXPECT_FALSE(state.Setup(44100, 2, nullptr));
  EXPECT_FALSE(state.IsReady());
  state.Update(ReverbPresetRow(0), 1.0f, 1);  // no lines: nothing to do, nothing to break

  ASSERT_TRUE(state.Setup(22050, 2, kSideAngles));
  EXPECT_TRUE(state.IsReady());
  EXPECT_EQ(state.SampleRate(), 22050);
}

}  // namespace
