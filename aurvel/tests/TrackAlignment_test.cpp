/*
 * Tests lining two tracks up. CrossCorrelate computes a circular cross-correlation over
 * kCorrelationLength samples. FindCorrelationPeak takes the largest magnitude as the peak, accepts
 * it only when no distant rival reaches 0.7 of it, and turns its index into a signed lag.
 * AlignTracks copies the overlapping parts of both tracks into buffers of kAlignedCapacity samples
 * and reports the overlap length.
 */
#include "TrackAlignment.h"

#include <gtest/gtest.h>

#include <vector>

#include "testsupport/SyntheticAudio.h"

TEST(CrossCorrelate, MatchesTheCircularSum) {
  const synth::Track ta = synth::Noise(kCorrelationLength, 3000.0, 1);
  const synth::Track tb = synth::Noise(kCorrelationLength, 3000.0, 2);
  std::vector<float> a(kCorrelationLength), b(kCorrelationLength), r(kCorrelationLength);
  for (int i = 0; i < kCorrelationLength; ++i) {
    a[i] = ta[i] / 32768.0f;
    b[i] = tb[i] / 32768.0f;
  }
  for (int i = 0; i < 500; ++i) b[i + 1000] += a[i + 1000 + 3];  // some true correlation at 3
  CrossCorrelate(a.data(), b.data(), r.data());
  // 65535 is the last index, where the circular wrap touches every term of the sum.
  for (int n : {0, 3, 777, 65535}) {
    double sum = 0.0;
    for (int j = 0; j < kCorrelationLength; ++j) {
      sum += static_cast<double>(a[(j + n) % kCorrelationLength]) * b[j];
    }
    // The tolerance is relative plus a small absolute term because the correlation is computed in
    // float.
    EXPECT_NEAR(r[n], sum, 1e-3 * std::abs(sum) + 0.05) << n;
  }
}

TEST(FindCorrelationPeak, PeakMustStandOut) {
  struct Case {
    const char* what;
    int peakAt;
    int otherAt;
    float other;
    bool found;
    int lag;
  } cases[] = {
      {"clear positive peak", 400, 5400, 0.69f, true, 400},
      {"second peak at 0.7", 400, 5400, 0.7f, false, 0},
      {"near the peak does not count", 400, 400 + 1998, 0.95f, true, 400},
      {"clear negative lag", 65136, 65136 - 5000, 0.5f, true, -400},
      {"rival on the other side", 65136, 3000, 0.8f, false, 0},
      {"peak value may be negative", 100, 0, 0.0f, true, 100},
  };
  for (const Case& c : cases) {
    std::vector<float> r(kCorrelationLength, 0.01f);
    // The peak is -1, so its magnitude decides, and a positive rival is compared against that
    // magnitude.
    r[c.peakAt] = -1.0f;
    if (c.other > 0.0f) r[c.otherAt] = c.other;
    int lag = 0;
    EXPECT_EQ(FindCorrelationPeak(r.data(), &lag), c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(lag, c.lag) << c.what;
    }
  }
}

TEST(AlignTracks, LinesUpAKnownDelayEitherWay) {
  const synth::Track base = synth::Accompaniment(8000, 12.0);
  const synth::Track later = synth::Delayed(base, 400);
  struct Case {
    const synth::Track& reference;
    const synth::Track& recording;
    int referenceStart, recordingStart;
  } cases[] = {{base, later, 0, 400}, {later, base, 400, 0}};
  for (const Case& c : cases) {
    std::vector<short> ar(kAlignedCapacity), ac(kAlignedCapacity);
    int count = 0;
    const int n = static_cast<int>(base.size());
    ASSERT_TRUE(
        AlignTracks(c.reference.data(), c.recording.data(), n, n, ar.data(), ac.data(), &count));
    ASSERT_EQ(count, n - 400);
    // Every 97th sample is spot-checked rather than all of them.
    for (int i = 0; i < count; i += 97) {
      ASSERT_EQ(ar[i], c.reference[c.referenceStart + i]);
      ASSERT_EQ(ac[i], c.recording[c.recordingStart + i]);
    }
  }
}

TEST(AlignTracks, LongTracksFillTheBuffersAndNoMore) {
  const synth::Track t = synth::Accompaniment(8000, 20.0);
  // Eight spare slots filled with 77 reveal any write past kAlignedCapacity; 20 s is 160000
  // samples, more than the buffers hold.
  std::vector<short> ar(kAlignedCapacity + 8, 77), ac(kAlignedCapacity + 8, 77);
  int count = 0;
  ASSERT_TRUE(AlignTracks(t.data(), t.data(), 160000, 160000, ar.data(), ac.data(), &count));
  EXPECT_EQ(count, kAlignedCapacity);
  EXPECT_EQ(ar[kAlignedCapacity - 1], t[kAlignedCapacity - 1]);
  EXPECT_EQ(ar[kAlignedCapacity], 77);
}

TEST(AlignTracks, RepeatingMaterialHasNoDistinctAlignment) {
  const synth::Track loop = synth::Noise(5000, 4000.0);
  synth::Track t(80000);
  for (size_t i = 0; i < t.size(); ++i) t[i] = loop[i % loop.size()];
  std::vector<short> ar(kAlignedCapacity), ac(kAlignedCapacity);
  int count = 0;
  // A track against itself would normally peak at lag 0. Here the 5000-sample loop makes equal
  // peaks every 5000 lags, so the alignment is rejected.
  EXPECT_FALSE(AlignTracks(t.data(), t.data(), 80000, 80000, ar.data(), ac.data(), &count));
}

TEST(AlignTracks, IgnoresWhatStandsPastATracksEnd) {
  // 8 s at 8000 Hz is shorter than the correlation. Past the count the buffers hold loud
  // repeating leftovers that, if read, outweigh the real content and hide its peak.
  const synth::Track content = synth::Accompaniment(8000, 8.0);
  const synth::Track later = synth::Delayed(content, 250);
  const synth::Track loop = synth::Noise(3000, 30000.0, 9);
  auto withLeftovers = [&](const synth::Track& t) {
    synth::Track b(t);
    b.resize(kCorrelationLength);
    for (int i = 64000; i < kCorrelationLength; ++i) b[i] = loop[i % loop.size()];
    return b;
  };
  const synth::Track ref = withLeftovers(content);
  const synth::Track rec = withLeftovers(later);
  std::vector<short> ar(kAlignedCapacity), ac(kAlignedCapacity);
  int count = 0;
  ASSERT_TRUE(AlignTracks(ref.data(), rec.data(), 64000, 64000, ar.data(), ac.data(), &count));
  // The overlap loses the 250-sample delay, and the recording buffer starts 250 samples into the
  // delayed track.
  EXPECT_EQ(count, 64000 - 250);
  EXPECT_EQ(ac[1000], later[1250]);
}
