/*
 * Checks CAudioEffectReverb as the settings use it. The mode list holds 114 names, where mode 0 is
 * off and mode N selects preset row N-1 on both reverb units. The tests cover the engine values
 * Init sets, how ChangeMode moves between modes, and behaviour before Init and after Release. The
 * fixture calls Init in SetUp, and the last test builds its own object.
 */
#include "AudioEffectReverb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ReverbEngine.h"
#include "ReverbTestSignals.h"

namespace {

// This is a byte-for-byte comparison of the unit's properties against one preset row.
bool IsRow(const ReverbUnit& unit, int row) {
  return std::memcmp(&unit.Properties(), &ReverbPresetRow(row), sizeof(ReverbProperties)) == 0;
}

using reverbtest::Excite;
using reverbtest::Rings;

class AudioEffectReverbTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(reverb.Init(), 0); }
  CAudioEffectReverb reverb;
};

TEST_F(AudioEffectReverbTest, ModeListAsTheSettingsShowIt) {
  // The leftover entry checks that GetModeList replaces the vector's contents rather than
  // appending to them.
  std::vector<std::wstring> names = {L"left over"};
  reverb.GetModeList(names);
  ASSERT_EQ(names.size(), 114u);
  const struct {
    size_t index;
    const wchar_t* name;
  } cases[] = {{0, L"无"},
               {1, L"一般(默认)"},
               {3, L"KTV房间"},
               {23, L"水下"},
               {27, L"城堡，小房间"},
               {71, L"体育场/馆，空的体育场"},
               {94, L"心情，愉快、平和"},
               {112, L"教堂，礼拜室"},
               {113, L"小水房"}};
  // The index is streamed into a failure message so that a wrong name is easy to find.
  for (const auto& c : cases) EXPECT_EQ(names[c.index], c.name) << c.index;
}

TEST_F(AudioEffectReverbTest, InitConfiguresTheEngine) {
  ReverbEngine* engine = reverb.Engine();
  ASSERT_NE(engine, nullptr);
  EXPECT_FALSE(reverb.IsEnabled());
  EXPECT_EQ(reverb.CurrentPreset(), -1);
  // Every switch starts at 1 after Init.
  for (unsigned char s : engine->switches) EXPECT_EQ(s, 1);
  EXPECT_EQ(engine->bandA.g, 4.0f);
  EXPECT_EQ(engine->bandA.z, 6.0f);
  EXPECT_EQ(engine->bandB.g, 3.0f);
  EXPECT_EQ(engine->bandB.y, 0.7f);
  EXPECT_EQ(engine->stereo.x, 1.6f);
  EXPECT_EQ(engine->stereo.y, 0.8f);
  EXPECT_EQ(engine->filterFrequency, 8000.0f);
  // 2 × 0.05 / 1.05 ≈ 0.0952, compared within 1e-6.
  EXPECT_NEAR(engine->shapers[0].coefficients[2], 2 * 0.05 / 1.05, 1e-6);
  EXPECT_TRUE(engine->reverb1.IsReady());
  EXPECT_TRUE(engine->reverb2.IsReady());
}

TEST_F(AudioEffectReverbTest, ChoosingModes) {
  ReverbEngine* engine = reverb.Engine();
  ASSERT_NE(engine, nullptr);

  // Mode 1 maps to preset 0, and both units take that row.
  reverb.ChangeMode(1);
  EXPECT_TRUE(reverb.IsEnabled());
  EXPECT_EQ(reverb.CurrentPreset(), 0);
  EXPECT_TRUE(IsRow(engine->reverb1, 0));
  EXPECT_TRUE(IsRow(engine->reverb2, 0));
  // These gains are set along with the preset: 0.3 on the first unit's B gain, and 0.5 on both
  // gains of the second unit.
  EXPECT_EQ(engine->reverb1.GainB(), 0.3f);
  EXPECT_EQ(engine->reverb2.GainA(), 0.5f);
  EXPECT_EQ(engine->reverb2.GainB(), 0.5f);

  reverb.ChangeMode(23);
  EXPECT_EQ(reverb.CurrentPreset(), 22);
  EXPECT_TRUE(IsRow(engine->reverb1, 22));
  EXPECT_TRUE(IsRow(engine->reverb2, 22));

  // Off records the choice and leaves the engine as it was.
  Excite(engine->reverb1);
  reverb.ChangeMode(0);
  EXPECT_FALSE(reverb.IsEnabled());
  EXPECT_EQ(reverb.CurrentPreset(), -1);
  EXPECT_TRUE(IsRow(engine->reverb1, 22));
  EXPECT_TRUE(Rings(engine->reverb1));

  reverb.ChangeMode(113);
  EXPECT_EQ(reverb.CurrentPreset(), 112);
  EXPECT_TRUE(IsRow(engine->reverb2, 112));
}

TEST_F(AudioEffectReverbTest, RepeatedAndUnknownModesChangeNothing) {
  ReverbEngine* engine = reverb.Engine();
  ASSERT_NE(engine, nullptr);
  reverb.ChangeMode(5);
  // The first choice reset the engine; the same choice again must not.
  Excite(engine->reverb2);
  reverb.ChangeMode(5);
  EXPECT_TRUE(Rings(engine->reverb2));

  // 114 is one past the last mode, and the others are far out of range; each is ignored, so mode 5
  // (preset 4) stays active.
  for (int index : {114, -1, 100000}) {
    reverb.ChangeMode(index);
    EXPECT_EQ(reverb.CurrentPreset(), 4) << index;
    EXPECT_TRUE(reverb.IsEnabled());
    EXPECT_TRUE(IsRow(engine->reverb1, 4));
  }
}

TEST(AudioEffectReverb, BeforeInitAndAfterRelease) {
  CAudioEffectReverb reverb;
  std::vector<std::wstring> names;
  reverb.GetModeList(names);
  EXPECT_TRUE(names.empty());
  // Before Init there is no list, so the choice is dropped and the preset stays at -1.
  reverb.ChangeMode(1);  // no list yet
  EXPECT_EQ(reverb.CurrentPreset(), -1);

  ASSERT_EQ(reverb.Init(), 0);
  // After a second Init the list still has exactly 114 names.
  ASSERT_EQ(reverb.Init(), 0);  // a second start rebuilds, it does not add
  reverb.GetModeList(names);
  EXPECT_EQ(names.size(), 114u);
  reverb.Release();
  EXPECT_EQ(reverb.Engine(), nullptr);
  // Mode 2 is still recorded as preset 1 even though no engine receives it.
  reverb.ChangeMode(2);  // recorded; there is no engine left to set
  EXPECT_EQ(reverb.CurrentPreset(), 1);
  // Calling Release a second time, with nothing left, must be harmless.
  reverb.Release();
}

}  // namespace
