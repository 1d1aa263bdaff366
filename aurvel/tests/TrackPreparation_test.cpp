/*
 * Tests bringing a track to 8000 Hz mono 16-bit. MixDownToMono turns each left-right pair into one
 * sample in place. IsSilentTrack compares the sum of absolute values with 1000. ResampleTo8000
 * low-pass filters, converts and cuts to whole seconds in place. ResampleStartTo8000 stops once a
 * wanted number of output samples is written, matching a full run up to there. Sine and
 * AmplitudeAt build and measure test tones.
 */
#include "TrackPreparation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "testsupport/SyntheticAudio.h"

namespace {

std::vector<short> Sine(int rate, double seconds, double frequency, double amplitude) {
  std::vector<short> t(static_cast<size_t>(rate * seconds));
  for (size_t i = 0; i < t.size(); ++i) {
    t[i] = static_cast<short>(
        std::lround(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate)));
  }
  return t;
}

// Amplitude of the component at `frequency` over samples [first, last) of an 8000 Hz track.
double AmplitudeAt(const short* s, int first, int last, double frequency) {
  double c = 0.0, q = 0.0;
  for (int i = first; i < last; ++i) {
    c += s[i] * std::cos(2 * std::numbers::pi * frequency * i / 8000.0);
    q += s[i] * std::sin(2 * std::numbers::pi * frequency * i / 8000.0);
  }
  // Scaling by 2 / (last - first) makes a sine of amplitude A measure close to A when the range
  // holds whole periods.
  return 2.0 * std::hypot(c, q) / (last - first);
}

}  // namespace

TEST(MixDownToMono, HalvesEachSideTowardZero) {
  struct Case {
    short left, right, mono;
  } cases[] = {
      {3, 3, 2},          {-3, -3, -2}, {1, -1, 0}, {32767, 32767, 32766}, {-32768, -32768, -32768},
      {-32768, 32767, -1}};
  for (const Case& c : cases) {
    short track[] = {c.left, c.right};
    EXPECT_EQ(MixDownToMono(track, 2), 1);
    EXPECT_EQ(track[0], c.mono) << c.left << " + " << c.right;
  }
}

TEST(MixDownToMono, OddCountDropsTheLoneValue) {
  short track[] = {10, 20, 30, 40, 50};
  // Five values form two pairs: 10/2 + 20/2 = 15 and 15 + 20 = 35. The lone 50 and the unused back
  // of the buffer keep their values.
  ASSERT_EQ(MixDownToMono(track, 5), 2);
  EXPECT_EQ(track[0], 15);
  EXPECT_EQ(track[1], 35);
  EXPECT_EQ(track[4], 50);
}

TEST(IsSilentTrack, ThresholdIsAThousandOfAbsoluteValues) {
  std::vector<short> zeros(8000, 0);
  EXPECT_TRUE(IsSilentTrack(zeros.data(), 8000));
  std::vector<short> t(1000, 0);
  for (int i = 0; i < 999; ++i) t[i] = (i % 2) ? 1 : -1;  // |sum| 999
  EXPECT_TRUE(IsSilentTrack(t.data(), 1000));
  t[999] = -1;  // 1000
  EXPECT_FALSE(IsSilentTrack(t.data(), 1000));
}

TEST(ResampleTo8000, KeepsAnInBandToneAndCutsWholeSeconds) {
  for (int rate : {8000, 11025, 44100, 48000}) {
    SCOPED_TRACE(rate);
    std::vector<short> t = Sine(rate, 10.4, 1000.0, 10000.0);
    const int count = static_cast<int>(t.size());
    t.resize(t.size() + 64, 12345);  // the caller's buffer ends at count; guard past it
    int newCount = 0;
    ASSERT_TRUE(ResampleTo8000(t.data(), count, rate, 1, 16, &newCount));
    // 10.4 s becomes 80000 samples, the whole 10 s.
    EXPECT_EQ(newCount, 80000);
    // Half a second at each end is left out of the measurement.
    EXPECT_NEAR(AmplitudeAt(t.data(), 4000, 76000, 1000.0), 10000.0, 300.0);
    for (size_t i = count; i < t.size(); ++i) ASSERT_EQ(t[i], 12345);
  }
}

TEST(ResampleTo8000, FiltersWhatWouldAlias) {
  // 6 kHz cannot exist at 8000 Hz; without the low-pass it would fold down to 2 kHz.
  std::vector<short> t = Sine(44100, 9.0, 6000.0, 10000.0);
  int newCount = 0;
  ASSERT_TRUE(ResampleTo8000(t.data(), static_cast<int>(t.size()), 44100, 1, 16, &newCount));
  EXPECT_LT(AmplitudeAt(t.data(), 4000, 68000, 2000.0), 100.0);
}

TEST(ResampleTo8000, StereoOfTenSecondsEndsAtEightyThousand) {
  std::vector<short> mono = Sine(48000, 10.0, 440.0, 8000.0);
  std::vector<short> t(mono.size() * 2);
  for (size_t i = 0; i < mono.size(); ++i) t[2 * i] = t[2 * i + 1] = mono[i];
  ASSERT_EQ(t.size(), 960000u);
  // 960000 interleaved values mix down to 480000, which is 10 s at 48 kHz and so 80000 at 8000 Hz.
  const int count = MixDownToMono(t.data(), static_cast<int>(t.size()));
  EXPECT_EQ(count, 480000);
  int newCount = 0;
  ASSERT_TRUE(ResampleTo8000(t.data(), count, 48000, 1, 16, &newCount));
  EXPECT_EQ(newCount, 80000);
}

TEST(ResampleTo8000, TailNotDeliveredReadsAsSilence) {
  // Exactly 10 s: the resampler keeps its last few frames back, and the whole-seconds count runs
  // past what it delivered; those samples must not be the input-rate audio still in the buffer.
  std::vector<short> t(441000, 20000);
  int newCount = 0;
  ASSERT_TRUE(ResampleTo8000(t.data(), 441000, 44100, 1, 16, &newCount));
  ASSERT_EQ(newCount, 80000);
  // A constant level passes the low-pass filter, so the middle of the output still holds 20000.
  EXPECT_NEAR(t[40000], 20000, 50);
  int lastLoud = 0;
  for (int i = 0; i < newCount; ++i) {
    if (t[i] > 10000) lastLoud = i;
  }
  ASSERT_LT(lastLoud, newCount - 1);
  // Past the last loud sample, 16 samples are allowed for the fall-off; every later sample must be
  // zero.
  for (int i = lastLoud + 16; i < newCount; ++i) ASSERT_EQ(t[i], 0) << i;
}

TEST(ResampleTo8000, Rejections) {
  struct Case {
    const char* what;
    int count, rate, channels, bits;
  } cases[] = {
      {"under 8 s", 44100 * 8 - 1, 44100, 1, 16},
      {"stereo under 8 s", 44100 * 2 * 8 - 2, 44100, 2, 16},
      {"rate below 8000", 7999 * 9, 7999, 1, 16},
      {"8 bits", 44100 * 9, 44100, 1, 8},
      {"24 bits", 44100 * 9, 44100, 1, 24},
  };
  // Counts include every channel, so the stereo case is one frame short of 8 s.
  std::vector<short> t(44100 * 2 * 9, 100);
  for (const Case& c : cases) {
    int newCount = -7;
    EXPECT_FALSE(ResampleTo8000(t.data(), c.count, c.rate, c.channels, c.bits, &newCount))
        << c.what;
    // A rejection leaves newCount as it was.
    EXPECT_EQ(newCount, -7) << c.what;
  }
}

TEST(ResampleStartTo8000, WritesWhatAFullRunWritesUpToWhatIsWanted) {
  // Long enough for several pieces of input, at rates whose output outruns the wanted part at
  // different points.
  constexpr int kWanted = 132768;
  for (int rate : {8000, 44100, 48000}) {
    SCOPED_TRACE(rate);
    const synth::Track song =
        synth::Mixed(synth::Accompaniment(rate, 45.0), synth::Melody(rate, 45.0, 2000.0));
    const int count = static_cast<int>(song.size());
    synth::Track full = song;
    synth::Track start = song;
    int fullCount = 0, startCount = 0;
    ASSERT_TRUE(ResampleTo8000(full.data(), count, rate, 1, 16, &fullCount));
    ASSERT_TRUE(ResampleStartTo8000(start.data(), count, rate, 1, 16, kWanted, &startCount));
    // The returned count is the full whole-seconds length even though only kWanted samples are
    // compared.
    EXPECT_EQ(startCount, fullCount);
    for (int i = 0; i < kWanted; ++i) ASSERT_EQ(start[i], full[i]) << i;
  }
}

TEST(ResampleStartTo8000, WantingMoreThanTheTrackHoldsIsAFullRun) {
  std::vector<short> full = Sine(44100, 10.0, 440.0, 8000.0);
  std::vector<short> start = full;
  int fullCount = 0, startCount = 0;
  ASSERT_TRUE(ResampleTo8000(full.data(), 441000, 44100, 1, 16, &fullCount));
  ASSERT_TRUE(ResampleStartTo8000(start.data(), 441000, 44100, 1, 16, 1000000, &startCount));
  // Wanting more than the 80000 output samples makes the call a full run, so the whole vectors
  // match, tail included.
  EXPECT_EQ(startCount, 80000);
  EXPECT_EQ(start, full);
}
