/*
 * Exercises ReferenceSuppressor, which rewrites the recording in place with the reference track
 * removed and returns how many leading samples it processed. Tests cover the gain table
 * kLsaGainTable, the processed length and untouched tail, short inputs, a silent reference,
 * suppression with a voice present, and how referenceGain saturates.
 */
#include "ReferenceSuppressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testsupport/SyntheticAudio.h"

TEST(LsaGainTable, IsTheLogSpectralAmplitudeGain) {
  const struct {
    int index;
    uint16_t value;
  } telling[] = {{0, 43838},  {1, 35971},  {2, 31305},  {3, 28137}, {50, 10710},
                 {100, 9108}, {200, 8389}, {300, 8244}, {499, 8196}};
  for (const auto& t : telling) EXPECT_EQ(kLsaGainTable[t.index], t.value) << t.index;
  for (int k = 0; k < kLsaGainEntries; ++k) {
    const double v = 0.02 + 0.01 * k;
    const double e1 = -std::expint(-v);
    // -expint(-v) is the exponential integral E1(v). Each entry is exp(E1(v) / 2) in Q13,
    // truncated, for v = 0.02 + 0.01 k; at k = 0, v = 0.02 gives 43838.
    ASSERT_EQ(kLsaGainTable[k], static_cast<uint16_t>(8192.0 * std::exp(e1 / 2.0))) << k;
  }
}

TEST(ReferenceSuppressor, OutputLengthAndUntouchedTail) {
  synth::Track recording =
      synth::Mixed(synth::Accompaniment(8000, 12.5), synth::Melody(8000, 12.5));
  recording.resize(100000);
  const synth::Track reference = synth::Accompaniment(8000, 12.5);
  const synth::Track before = recording;
  ReferenceSuppressor s;
  // The length follows the cases below: for 100000, (100000 - 384) / 256 = 389 whole steps, and
  // 389 * 256 + 128 = 99712.
  ASSERT_EQ(s.process(recording.data(), reference.data(), 100000), 99712);
  for (int i = 99712; i < 100000; ++i) ASSERT_EQ(recording[i], before[i]) << i;
}

TEST(ReferenceSuppressor, TooShortToProcessLeavesAllAlone) {
  struct Case {
    int count;
    int length;
  } cases[] = {{0, 0}, {384, 0}, {385, 128}, {639, 128}, {640, 384}};
  for (const Case& c : cases) {
    synth::Track recording = synth::Noise(700, 3000.0);
    const synth::Track before = recording;
    const synth::Track reference = synth::Noise(700, 3000.0, 3);
    ReferenceSuppressor s;
    EXPECT_EQ(s.process(recording.data(), reference.data(), c.count), c.length) << c.count;
    // A returned length of 128 or less leaves every recording sample as it was.
    if (c.length <= 128) {
      EXPECT_EQ(recording, before) << c.count;
    }
  }
}

TEST(ReferenceSuppressor, SilentReferencePassesTheRecordingOneFrameEarlier) {
  const synth::Track melody = synth::Melody(8000, 3.0);
  synth::Track recording = melody;
  const synth::Track reference(melody.size(), 0);
  ReferenceSuppressor s;
  const int length = s.process(recording.data(), reference.data(), static_cast<int>(melody.size()));
  EXPECT_EQ(s.referenceGain(), 0);
  // Every bin sees the largest ratio, so the gain stays just under one.
  double err = 0.0, energy = 0.0;
  for (int i = 1024; i < length; ++i) {
    // The output lags the input by 256 samples, one frame. The first 1024 output samples are left
    // out of the comparison.
    const double d = recording[i] - 0.98 * melody[i + 256];
    err += d * d;
    energy += static_cast<double>(melody[i + 256]) * melody[i + 256];
  }
  EXPECT_LT(err / energy, 0.01);
}

TEST(ReferenceSuppressor, RemovesTheReferenceAndKeepsTheVoice) {
  const synth::Track reference = synth::Accompaniment(8000, 6.0);
  const synth::Track melody = synth::Melody(8000, 6.0, 2500.0);
  synth::Track alone = reference;
  synth::Track sung = synth::Mixed(reference, melody);
  ReferenceSuppressor a, b;
  const int n = static_cast<int>(reference.size());
  const int la = a.process(alone.data(), reference.data(), n);
  const int lb = b.process(sung.data(), reference.data(), n);
  // The first 256 input samples are skipped to match the one-frame lag of the output.
  const double rmsIn = synth::Rms(reference.data() + 256, la - 256);
  EXPECT_LT(synth::Rms(alone.data(), la), 0.3 * rmsIn);
  EXPECT_GT(synth::Rms(sung.data(), lb), 0.5 * synth::Rms(melody.data() + 256, lb - 256));
}

TEST(ReferenceSuppressor, GainHoldsAtTheTopForAFaintReference) {
  // 30000 against 1 is far beyond what Q10 in 16 bits can hold; it must not wrap.
  synth::Track recording(4000);
  synth::Track reference(4000);
  for (int i = 0; i < 4000; ++i) {
    recording[i] = i % 2 ? 30000 : -30000;
    reference[i] = i % 2 ? 1 : -1;
  }
  ReferenceSuppressor s;
  s.process(recording.data(), reference.data(), 4000);
  // The ratio is clamped at the largest 16-bit value.
  EXPECT_EQ(s.referenceGain(), 32767);

  ReferenceSuppressor even;
  synth::Track same = reference;
  even.process(same.data(), reference.data(), 4000);
  EXPECT_EQ(even.referenceGain(), 724);  // sqrt(0.5) in Q10
}
