/*
 * Checks the reverb preset table. Four rows must hold exactly the listed values,
 * ClampReverbProperties must leave every row unchanged except the master gain of row 96, and
 * indexes outside the table must give back row 0 itself. Flat puts the 27 properties of a row into
 * one vector in a fixed order, so a whole row compares in a single EXPECT_EQ, which names the row
 * when it fails. All float comparisons here are exact, with no tolerance.
 */
#include "ReverbPresets.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The 27 properties as one flat list, in the published order.
std::vector<float> Flat(const ReverbProperties& p) {
  return {p.density,
          p.diffusion,
          p.gain,
          p.gainHF,
          p.gainLF,
          p.decayTime,
          p.decayHFRatio,
          p.decayLFRatio,
          p.reflectionsGain,
          p.reflectionsDelay,
          p.reflectionsPan[0],
          p.reflectionsPan[1],
          p.reflectionsPan[2],
          p.lateReverbGain,
          p.lateReverbDelay,
          p.lateReverbPan[0],
          p.lateReverbPan[1],
          p.lateReverbPan[2],
          p.echoTime,
          p.echoDepth,
          p.modulationTime,
          p.modulationDepth,
          p.airAbsorptionGainHF,
          p.hfReference,
          p.lfReference,
          p.roomRolloffFactor,
          float(p.decayHFLimit)};
}

TEST(ReverbPresets, PublishedRows) {
  const struct {
    int row;
    std::vector<float> values;
  } cases[] = {
      {0, {1,      1, 0.3162f, 0.8913f, 1,     1.49f, 0.83f, 1, 0.05f,   0.007f, 0,   0, 0, 1.2589f,
           0.011f, 0, 0,       0,       0.25f, 0,     0.25f, 0, 0.9943f, 5000,   250, 0, 1}},
      {22, {0.3645f, 1, 0.3162f, 0.01f,  1,       1.49f,  0.1f, 1, 0.5963f,
            0.007f,  0, 0,       0,      7.0795f, 0.011f, 0,    0, 0,
            0.25f,   0, 1.18f,   0.348f, 0.9943f, 5000,   250,  0, 1}},
      {26, {1,      0.89f, 0.3162f, 0.3981f, 0.1f,    1.22f,   0.83f,  0.31f, 0.8913f,
            0.022f, 0,     0,       0,       1.9953f, 0.011f,  0,      0,     0,
            0.138f, 0.08f, 0.25f,   0,       0.9943f, 5168.6f, 139.5f, 0,     1}},
      {112, {1,      0.7f,  0.3162f, 0.4477f, 1,       1.51f, 1.25f, 1.14f, 0.8913f,
             0.02f,  0,     0,       0,       1.4125f, 0.03f, 0,     0,     0,
             0.179f, 0.15f, 0.895f,  0.19f,   0.992f,  5000,  250,   0,     0}},
  };
  // Vector equality compares each float exactly, so a value that differs only in its last bit
  // still fails the row.
  for (const auto& c : cases) EXPECT_EQ(Flat(ReverbPresetRow(c.row)), c.values) << c.row;
}

TEST(ReverbPresets, EveryRowLiesInTheDocumentedRanges) {
  for (int row = 0; row < kReverbPresetCount; ++row) {
    const ReverbProperties& p = ReverbPresetRow(row);
    // A row lies in range when clamping leaves every field as it was; comparing the clamped row
    // with the original checks all 27 fields at once.
    ReverbProperties clamped = ClampReverbProperties(p);
    // The published commentator row carries a master gain above the range; it plays at 1.0.
    if (row == 96) {
      EXPECT_EQ(p.gain, 3.1623f);
      EXPECT_EQ(clamped.gain, 1.0f);
      // The original gain is copied back so that row 96's other 26 fields are still compared
      // against the clamped row.
      clamped.gain = p.gain;
    }
    EXPECT_EQ(Flat(clamped), Flat(p)) << "row " << row;
  }
}

TEST(ReverbPresets, RowsOutsideTheTableGiveTheFirst) {
  // The test compares addresses, not contents, so the function must return a reference to the
  // stored row 0, not a copy. Both sides of the range fall back: -1 and kReverbPresetCount, one
  // past the last row.
  EXPECT_EQ(&ReverbPresetRow(-1), &ReverbPresetRow(0));
  EXPECT_EQ(&ReverbPresetRow(kReverbPresetCount), &ReverbPresetRow(0));
}

}  // namespace
