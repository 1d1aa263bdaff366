/*
 * Checks which channel counts leave a reverb unit ready, and which values for reverb type, stereo
 * layout and speaker angle are kept or dropped. It also checks that after Release neither a new
 * preset nor Update makes the unit ready again.
 */
#include "ReverbUnit.h"

#include <gtest/gtest.h>

namespace {

TEST(ReverbUnit, ChannelCountsAndLayouts) {
  ReverbUnit unit;
  EXPECT_TRUE(unit.IsReady());
  EXPECT_EQ(unit.StereoLayout(), 1);

  const struct {
    int channels;
    bool ready;
  } cases[] = {{1, true}, {3, false}, {4, true},   {5, false}, {6, true},
               {8, true}, {9, true},  {10, false}, {2, true}};
  for (const auto& c : cases) {
    unit.SetChannels(c.channels);
    EXPECT_EQ(unit.IsReady(), c.ready) << c.channels;
    // A queue exists for every positive channel count, even where the unit is not ready.
    EXPECT_EQ(unit.Queue(0) != nullptr, c.channels > 0);
    if (c.ready) {
      EXPECT_EQ(unit.State()->Channels(), c.channels);
    }
  }

  // 7 leaves the type reading 1, while 0 is kept.
  unit.SetReverbType(7);
  EXPECT_EQ(unit.ReverbType(), 1);
  unit.SetReverbType(0);
  EXPECT_EQ(unit.ReverbType(), 0);
  // 4 and 0 both leave the default layout 1 in place, while 3 is taken.
  unit.SetStereoLayout(4);
  unit.SetStereoLayout(0);
  EXPECT_EQ(unit.StereoLayout(), 1);
  unit.SetStereoLayout(3);
  EXPECT_EQ(unit.StereoLayout(), 3);
  unit.SetSpeakerAngle(9, 0, 45.0f);  // outside the table: ignored
  unit.SetSpeakerAngle(0, 9, 45.0f);
  unit.SetSpeakerAngle(8, 8, 45.0f);
  // The angle is set in degrees and read back in radians: 45 × π / 180 = 0.7853982.
  EXPECT_FLOAT_EQ(unit.SpeakerAngle(8, 8), 0.7853982f);

  unit.Release();
  EXPECT_FALSE(unit.IsReady());
  unit.SetPreset(3);  // after release: stored, nothing to update
  unit.Update();
  EXPECT_FALSE(unit.IsReady());
}

}  // namespace
