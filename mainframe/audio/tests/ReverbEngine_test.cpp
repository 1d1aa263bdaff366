/*
 * Tests the C-style ReverbEngine functions: the values set at creation, the sample-rate and
 * channel setters, how switches are stored and the full reset they trigger, preset selection with
 * its gains, the stage setters, and calls made with a null engine. Each engine is held in an
 * EnginePtr, so ReverbEngineDestroy runs on every exit, including an early return from a failed
 * ASSERT. The helpers Excite and Rings put signal into a unit and report whether its lines still
 * hold it. The tests use them to tell whether a call cleared the unit or left it alone.
 */
#include "ReverbEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ReverbTestSignals.h"

namespace {

struct EngineDeleter {
  void operator()(ReverbEngine* engine) const { ReverbEngineDestroy(engine); }
};
using EnginePtr = std::unique_ptr<ReverbEngine, EngineDeleter>;

using reverbtest::Excite;
using reverbtest::Rings;

// Compares byte for byte. Two property sets match only when every field, and any padding between
// fields, is identical; there is no float tolerance.
bool SameProperties(const ReverbProperties& a, const ReverbProperties& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(ReverbEngine, CreationValues) {
  EnginePtr engine(ReverbEngineCreate());
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->sampleRate, 44100);
  EXPECT_EQ(engine->filterFrequency, 8000.0f);
  for (unsigned char s : engine->switches) EXPECT_EQ(s, 0);
  for (ReverbSampleQueue* queue : engine->queues) {
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->capacity, 2 * 1024);
  }
  EXPECT_EQ(engine->bandA.g, 2.0f);
  EXPECT_EQ(engine->bandB.z, 4.0f);
  EXPECT_EQ(engine->stereo.d, 0.5f);
  EXPECT_EQ(engine->histories[3].coefficient, 0.9999f);
  EXPECT_EQ(engine->histories[0].gains[2], 1.0f);

  struct Expect {
    ReverbUnit* unit;
    float gainB;
  } units[] = {{&engine->reverb1, 0.3f}, {&engine->reverb2, 1.0f}};
  for (const Expect& e : units) {
    EXPECT_TRUE(e.unit->IsReady());
    EXPECT_EQ(e.unit->Channels(), 2);
    EXPECT_EQ(e.unit->SampleRate(), 44100);
    EXPECT_EQ(e.unit->ReverbType(), 1);
    EXPECT_EQ(e.unit->StereoLayout(), 2);
    // The expected angles are -π/2 and +π/2 radians for this pair. For pair 1, 0.5235988 is π/6,
    // which is the 30 degrees the comment names.
    EXPECT_FLOAT_EQ(e.unit->SpeakerAngle(2, 0), -1.5707964f);
    EXPECT_FLOAT_EQ(e.unit->SpeakerAngle(2, 1), 1.5707964f);
    EXPECT_FLOAT_EQ(e.unit->SpeakerAngle(1, 1), 0.5235988f);  // front pair keeps +30 degrees
    EXPECT_EQ(e.unit->GainA(), 1.0f);
    EXPECT_EQ(e.unit->GainB(), e.gainB);
    EXPECT_TRUE(SameProperties(e.unit->Properties(), ReverbPresetRow(0)));
  }
}

TEST(ReverbEngine, SampleRate) {
  EnginePtr engine(ReverbEngineCreate());
  ASSERT_NE(engine, nullptr);

  Excite(engine->reverb1);
  // Setting the rate the engine already has returns 0 and does not touch the lines.
  EXPECT_EQ(ReverbEngineSetSampleRate(44100, engine.get()), 0);
  EXPECT_TRUE(Rings(engine->reverb1)) << "the same rate must leave the lines alone";

  // 22049 returns -1 and the rate and lines stay as they were, while 22050 is accepted, so the
  // lower limit lies between these two values.
  EXPECT_EQ(ReverbEngineSetSampleRate(22049, engine.get()), -1);
  EXPECT_EQ(engine->sampleRate, 44100);
  EXPECT_TRUE(Rings(engine->reverb1));

  EXPECT_EQ(ReverbEngineSetSampleRate(22050, engine.get()), 0);
  EXPECT_EQ(engine->sampleRate, 22050);
  // A real rate change clears the lines. It also reaches both units and their states and both band
  // stages, and it redesigns the low-pass at the stored 8000 Hz for the new rate. That is why the
  // test compares against a filter designed for 22050 Hz.
  EXPECT_FALSE(Rings(engine->reverb1));
  for (ReverbUnit* unit : {&engine->reverb1, &engine->reverb2}) {
    EXPECT_EQ(unit->SampleRate(), 22050);
    EXPECT_EQ(unit->State()->SampleRate(), 22050);
  }
  EXPECT_EQ(engine->bandA.sampleRate, 22050);
  EXPECT_EQ(engine->bandB.sampleRate, 22050);
  ReverbBiquad expected;
  expected.Design(ReverbBiquad::kLowPass, 0, 8000.0f, 22050.0f, 1.0f, false);
  EXPECT_EQ(engine->lowPass[1].b0, expected.b0);
  EXPECT_EQ(engine->lowPass[1].a1, expected.a1);
}

TEST(ReverbEngine, OnlyStereoIsAccepted) {
  EnginePtr engine(ReverbEngineCreate());
  ASSERT_NE(engine, nullptr);
  const struct {
    unsigned channels;
    int result;
  } cases[] = {{1, -1}, {2, 0}, {6, -1}, {0, -1}};
  for (const auto& c : cases) {
    // Any count other than 2 returns -1, and after every call, even a failed one, the unit and the
    // first queue still report 2 channels.
    EXPECT_EQ(ReverbEngineSetChannels(c.channels, engine.get()), c.result) << c.channels;
    EXPECT_EQ(engine->reverb1.Channels(), 2);
    EXPECT_EQ(engine->queues[0]->channels, 2);
  }
}

TEST(ReverbEngine, SwitchesStoreTheirFlagAndReset) {
  EnginePtr engine(ReverbEngineCreate());
  ASSERT_NE(engine, nullptr);
  const struct {
    int id;
    int flag;
    int index;
    unsigned char stored;
  } cases[] = {{0x1001, 1, 0, 1},
               {0x1004, 5, 3, 1},
               {0x2001, -1, 4, 1},
               {0x2003, 1, 6, 1},
               {0x2003, 0, 6, 0}};
  // The table fixes which index each id writes: 0x1001 writes 0, 0x1004 writes 3, 0x2001 writes 4
  // and 0x2003 writes 6. Any nonzero flag, such as 5 or -1, is stored as 1, and a flag of 0 stores
  // 0.
  for (const auto& c : cases) {
    EXPECT_EQ(ReverbEngineSetSwitch(c.id, c.flag, engine.get()), 0);
    EXPECT_EQ(engine->switches[c.index], c.stored) << std::hex << c.id;
  }

  // An unknown id stores nothing but still resets every stage.
  unsigned char before[ReverbEngine::kSwitches];
  std::memcpy(before, engine->switches, sizeof before);
  Excite(engine->reverb2);
  // These fields are set to nonzero values so that the reset checked below is visible in the
  // queue, the shaper, the band stage and the history counters.
  engine->queues[0]->fill = 10;
  engine->shapers[1].state[0] = 1.0f;
  engine->bandB.state = 1.0f;
  engine->histories[2].counters[1] = 7;
  EXPECT_EQ(ReverbEngineSetSwitch(0x1005, 1, engine.get()), 0);
  EXPECT_EQ(std::memcmp(before, engine->switches, sizeof before), 0);
  EXPECT_FALSE(Rings(engine->reverb2));
  EXPECT_EQ(engine->queues[0]->fill, 0);
  EXPECT_EQ(engine->shapers[1].state[0], 0.0f);
  EXPECT_EQ(engine->bandB.state, 0.0f);
  EXPECT_EQ(engine->histories[2].counters[1], 0);
}

TEST(ReverbEngine, ReverbPresetsAndGains) {
  EnginePtr engine(ReverbEngineCreate());
  ASSERT_NE(engine, nullptr);

  // A preset only updates the coefficients: the lines keep ringing.
  Excite(engine->reverb1);
  ReverbEngineSetReverb1(26, 0.7f, 0.2f, engine.get());
  EXPECT_TRUE(SameProperties(engine->reverb1.Properties(), ReverbPresetRow(26)));
  EXPECT_TRUE(Rings(engine->reverb1));
  EXPECT_TRUE(SameProperties(engine->reverb2.Properties(), ReverbPresetRow(0)));

  // Preset 113 leaves reverb1's properties at row 26 but still applies the two gains. Preset -1
  // also leaves the properties alone; this test checks only the properties in that case.
  ReverbEngineSetReverb1(113, 0.4f, 0.6f, engine.get());
  EXPECT_TRUE(SameProperties(engine->reverb1.Properties(), ReverbPresetRow(26)));
  EXPECT_EQ(engine->reverb1.GainA(), 0.4f);
  EXPECT_EQ(engine->reverb1.GainB(), 0.6f);
  ReverbEngineSetReverb1(-1, 1.0f, 1.0f, engine.get());
  EXPECT_TRUE(SameProperties(engine->reverb1.Properties(), ReverbPresetRow(26)));

  ReverbEngineSetReverb2(112, 0.5f, 0.5f, engine.get());
  EXPECT_TRUE(SameProperties(engine->reverb2.Properties(), ReverbPresetRow(112)));
  EXPECT_EQ(engine->reverb2.GainA(), 0.5f);
}

TEST(ReverbEngine, StageSettingsReachTheirStage) {
  EnginePtr engine(ReverbEngineCreate());
  ASSERT_NE(engine, nullptr);

  ReverbEngineSetBandStage(3.0f, 1.0f, 6.0f, engine.get());
  ReverbEngineSetBandStage2(2.0f, 0.7f, 4.0f, engine.get());
  // ReverbEngineSetBandStage(3, 1, 6) gives bandA a g of 4, that is, the first argument plus 1,
  // and a z of 6. The second call gives bandB a g of 3 from its argument of 2.
  EXPECT_EQ(engine->bandA.g, 4.0f);
  EXPECT_EQ(engine->bandA.z, 6.0f);
  EXPECT_EQ(engine->bandB.g, 3.0f);
  EXPECT_EQ(engine->bandB.y, 0.7f);

  ReverbEngineSetStereoStage(1.6f, 0.8f, engine.get());
  // 2.6 is 1 + 1.6, and 0.2222 is 0.8 / 3.6. These are the same values the StereoStage test
  // derives from SetX(1.6) and SetY(0.8).
  EXPECT_FLOAT_EQ(engine->stereo.s, 2.6f);
  EXPECT_NEAR(engine->stereo.dy, 0.2222f, 1e-4);

  ReverbEngineSetFilterFrequency(5000, engine.get());
  EXPECT_EQ(engine->filterFrequency, 5000.0f);
  ReverbBiquad expected;
  expected.Design(ReverbBiquad::kLowPass, 0, 5000.0f, 44100.0f, 1.0f, false);
  // The new frequency reaches every low-pass filter, and each is compared exactly with a fresh
  // design at 44100 Hz.
  for (const ReverbBiquad& f : engine->lowPass) {
    EXPECT_EQ(f.b0, expected.b0);
    EXPECT_EQ(f.a2, expected.a2);
  }

  // Only the first two weights are nonzero. Their absolute sum is 1.05, so the second-harmonic
  // coefficient is scaled to 2 × 0.05 / 1.05, and the peak stays at 10000.
  const float weights[10] = {1.0f, 0.05f};
  ReverbEngineSetHarmonics(weights, engine.get());
  for (const HarmonicShaper& shaper : engine->shapers) {
    EXPECT_EQ(shaper.peak, 10000);
    EXPECT_NEAR(shaper.coefficients[2], 2 * 0.05 / 1.05, 1e-6);
  }
  // A null weight array must not crash the engine; nothing is checked after this call.
  ReverbEngineSetHarmonics(nullptr, engine.get());
}

// With a null engine, setting the rate returns -1, while ReverbEngineSetSwitch and
// ReverbEngineReset return 0. The calls with no result, including ReverbEngineDestroy, must simply
// return.
TEST(ReverbEngine, NullEngineIsHarmless) {
  EXPECT_EQ(ReverbEngineSetSampleRate(44100, nullptr), -1);
  EXPECT_EQ(ReverbEngineSetSwitch(0x1001, 1, nullptr), 0);
  ReverbEngineSetReverb1(0, 1.0f, 1.0f, nullptr);
  EXPECT_EQ(ReverbEngineReset(nullptr), 0);
  ReverbEngineDestroy(nullptr);
}

}  // namespace
