#include "SoundPitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "ToneTools.h"

namespace {

constexpr int kRate = 44100;

// Set up as the DSP chain sets it: sequence 40 ms, seek window 15 ms, overlap 8 ms.
struct ChainPitch : e::SoundPitch {
  ChainPitch() {
    setSetting(kSequenceMs, 40);
    setSetting(kSeekWindowMs, 15);
    setSetting(kOverlapMs, 8);
  }
};

// Feeds interleaved 16-bit frames in blocks cycling through `blockFrames`; each call may write
// `roomFactor` times its block plus 8 KB, as the engine allows.
struct Fed {
  std::vector<short> out;
  int calls = 0;
  bool overran = false;  // a call wrote past the room it was given
};

Fed Feed(e::SoundPitch& pitch, const std::vector<short>& in, int channels,
         const std::vector<int>& blockFrames, double roomFactor = 2.0, int extraRoom = 8192) {
  Fed run;
  const int frames = static_cast<int>(in.size()) / channels;
  std::vector<unsigned char> area;
  for (int done = 0, b = 0; done < frames; ++b) {
    const int n = std::min(blockFrames[b % blockFrames.size()], frames - done);
    const int inBytes = n * channels * 2;
    const int room = static_cast<int>(inBytes * roomFactor) + extraRoom;
    area.assign(static_cast<size_t>(room) + 64, 0xA5);
    int outBytes = room;
    pitch.ProcessBlock(in.data() + static_cast<size_t>(done) * channels, inBytes, area.data(),
                       &outBytes, kRate, channels, 16, 0);
    for (size_t i = static_cast<size_t>(room); i < area.size(); ++i) {
      if (area[i] != 0xA5) run.overran = true;
    }
    if (outBytes > room || outBytes % (2 * channels) != 0) run.overran = true;
    const auto* got = reinterpret_cast<const short*>(area.data());
    run.out.insert(run.out.end(), got, got + outBytes / 2);
    done += n;
    ++run.calls;
  }
  return run;
}

struct ShiftCase {
  float factor;
  int channels;
  bool quickSeek = false;
};

class PitchShiftTest : public testing::TestWithParam<ShiftCase> {};

// The factors the pitch slider hands over, on mono and stereo tones fed in odd block sizes.
TEST_P(PitchShiftTest, ToneMovesByTheFactorAtTheSameDuration) {
  const ShiftCase c = GetParam();
  const int frames = 3 * kRate;
  const std::vector<short> in = tone::Sine(440.0, kRate, frames, c.channels);
  ChainPitch pitch;
  pitch.setPitch(c.factor);
  pitch.setSetting(e::SoundPitch::kUseQuickSeek, c.quickSeek ? 1 : 0);
  const Fed run = Feed(pitch, in, c.channels, {1111, 4096, 577, 2049});
  EXPECT_FALSE(run.overran);
  const int outFrames = static_cast<int>(run.out.size()) / c.channels;
  // Same duration: only the pipeline's fill (well under 0.1 s) is still inside.
  EXPECT_LE(outFrames, frames);
  EXPECT_GT(outFrames, frames - kRate / 10);

  const short* steady = run.out.data() + static_cast<size_t>(kRate / 4) * c.channels;
  const int steadyFrames = outFrames - kRate / 4;
  for (int ch = 0; ch < c.channels; ++ch) {
    const double f = tone::Frequency(steady, steadyFrames, c.channels, kRate, ch);
    EXPECT_NEAR(0.0, tone::Cents(f, 440.0 * c.factor), 2.0) << "factor " << c.factor;
  }
  // No clicks: what lies between the tone and its neighbours stays far below it.
  const std::vector<double> power = tone::Power(steady, c.channels);
  EXPECT_LT(tone::SpurLevelDb(power, 8), -45.0) << "factor " << c.factor;
}

INSTANTIATE_TEST_SUITE_P(SliderFactors, PitchShiftTest,
                         testing::Values(ShiftCase{0.7f, 2}, ShiftCase{0.8f, 2}, ShiftCase{0.9f, 2},
                                         ShiftCase{0.95f, 2}, ShiftCase{1.0f, 2},
                                         ShiftCase{1.05f, 2}, ShiftCase{1.1f, 2},
                                         ShiftCase{1.2f, 2}, ShiftCase{1.3f, 2}, ShiftCase{0.8f, 1},
                                         ShiftCase{1.2f, 1}, ShiftCase{0.8f, 2, true},
                                         ShiftCase{1.2f, 2, true}));

// Block boundaries leave no trace: any cut of the input gives the same output stream.
TEST(SoundPitchTest, OutputDoesNotDependOnHowTheInputIsCut) {
  const std::vector<short> in = tone::Sine(523.25, kRate, 2 * kRate, 2);
  for (float factor : {0.8f, 1.2f}) {
    ChainPitch whole;
    ChainPitch cut;
    whole.setPitch(factor);
    cut.setPitch(factor);
    const Fed a = Feed(whole, in, 2, {2 * kRate});
    const Fed b = Feed(cut, in, 2, {1, 7, 333, 4097, 2});
    EXPECT_EQ(a.out, b.out) << "factor " << factor;
  }
}

// The room the engine gives is never overrun, even when a pitch change releases what the
// other stage held; what does not fit comes out with the next blocks, nothing lost.
TEST(SoundPitchTest, ReleasedFramesBeyondTheRoomWaitForTheNextBlock) {
  const std::vector<short> in = tone::Sine(330.0, kRate, kRate, 2);
  const std::vector<short> head(in.begin(), in.begin() + kRate);  // half a second
  const std::vector<short> tail(in.begin() + kRate, in.end());
  ChainPitch roomy;
  ChainPitch tight;
  for (e::SoundPitch* p : {&roomy, &tight}) p->setPitch(0.9f);
  Feed(roomy, head, 2, {4096});
  Feed(tight, head, 2, {4096});
  roomy.setPitch(1.1f);
  tight.setPitch(1.1f);
  const Fed a = Feed(roomy, tail, 2, {1024}, 100.0);
  const Fed b = Feed(tight, tail, 2, {1024}, 1.0, 0);
  EXPECT_FALSE(b.overran);
  ASSERT_LT(b.out.size(), a.out.size());  // some frames still wait
  EXPECT_TRUE(std::equal(b.out.begin(), b.out.end(), a.out.begin()));
  // With room again the rest follows in order.
  const std::vector<short> silence(2 * 4096, 0);
  const Fed more = Feed(tight, silence, 2, {4096}, 100.0);
  std::vector<short> joined = b.out;
  joined.insert(joined.end(), more.out.begin(), more.out.end());
  ASSERT_GE(joined.size(), a.out.size());
  EXPECT_TRUE(std::equal(a.out.begin(), a.out.end(), joined.begin()));
}

// 8-bit blocks are unsigned around 128 and float blocks carry 16-bit values: both take the
// same road as the 16-bit samples they stand for.
TEST(SoundPitchTest, EightBitAndFloatBlocksMatchTheSixteenBitRoad) {
  const int frames = kRate;
  std::vector<unsigned char> in8(static_cast<size_t>(frames) * 2);
  std::vector<short> in16(in8.size());
  std::vector<float> inF(in8.size());
  const std::vector<short> sine = tone::Sine(440.0, kRate, frames, 2, 100.0);
  for (size_t i = 0; i < in8.size(); ++i) {
    in8[i] = static_cast<unsigned char>(sine[i] + 128);
    in16[i] = static_cast<short>(sine[i] * 256);
    // Fractions are cut towards zero.
    inF[i] = static_cast<float>(in16[i]) + (in16[i] < 0 ? -0.75f : 0.75f);
  }
  ChainPitch p8;
  ChainPitch p16;
  ChainPitch pF;
  for (e::SoundPitch* p : {&p8, &p16, &pF}) p->setPitch(1.2f);
  std::vector<unsigned char> out8(in8.size() * 3);
  std::vector<short> out16(in16.size() * 3);
  std::vector<float> outF(inF.size() * 3);
  int bytes8 = static_cast<int>(out8.size());
  int bytes16 = static_cast<int>(out16.size() * 2);
  int bytesF = static_cast<int>(outF.size() * 4);
  p8.ProcessBlock(in8.data(), static_cast<unsigned>(in8.size()), out8.data(), &bytes8, kRate, 2, 8,
                  0);
  p16.ProcessBlock(in16.data(), static_cast<unsigned>(in16.size() * 2), out16.data(), &bytes16,
                   kRate, 2, 16, 0);
  pF.ProcessBlock(inF.data(), static_cast<unsigned>(inF.size() * 4), outF.data(), &bytesF, kRate, 2,
                  32, 1);
  ASSERT_GT(bytes16, frames);
  EXPECT_EQ(bytes16 / 2, bytes8);
  EXPECT_EQ(bytes16 * 2, bytesF);
  for (int i = 0; i < bytes8; ++i) {
    ASSERT_EQ((out16[i] >> 8) + 128, out8[i]) << i;
    ASSERT_EQ(static_cast<float>(out16[i]), outF[i]) << i;
  }
  EXPECT_NEAR(0.0, tone::Cents(tone::Frequency(out16.data(), bytes16 / 4, 2, kRate), 528.0), 2.0);
}

TEST(SoundPitchTest, PitchSetsRateTempoAndTheStageThatDeliversLast) {
  e::SoundPitch pitch;
  EXPECT_FLOAT_EQ(1.0f, pitch.rate());
  EXPECT_FLOAT_EQ(1.0f, pitch.tempo());
  EXPECT_FALSE(pitch.outputIsTransposer());
  pitch.setPitch(1.2f);
  EXPECT_FLOAT_EQ(1.2f, pitch.rate());
  EXPECT_NEAR(0.8333, pitch.tempo(), 1e-4);
  EXPECT_TRUE(pitch.outputIsTransposer());
  EXPECT_NEAR(0.41667, pitch.transposer().getAAFilter().getCutoffFreq(), 1e-5);
  pitch.setPitch(0.8f);
  EXPECT_FALSE(pitch.outputIsTransposer());
  EXPECT_NEAR(0.4, pitch.transposer().getAAFilter().getCutoffFreq(), 1e-6);
}

TEST(SoundPitchTest, ChainSettingsGiveTheStretcherItsLengths) {
  ChainPitch pitch;
  EXPECT_FALSE(pitch.setSetting(6, 1));
  const e::TimeScale& s = pitch.stretcher();
  EXPECT_EQ(1764, s.seekWindowLength());
  EXPECT_EQ(661, s.seekLength());
  EXPECT_EQ(256, s.overlapLength());
  EXPECT_EQ(7, s.overlapDividerBits());
  EXPECT_EQ(21845, s.slopingDivider());
  int rate = 0;
  int sequence = 0;
  int seek = 0;
  int overlap = 0;
  pitch.stretcher().getParameters(&rate, &sequence, &seek, &overlap);
  EXPECT_EQ(44100, rate);
  EXPECT_EQ(40, sequence);
  EXPECT_EQ(15, seek);
  EXPECT_EQ(8, overlap);
}

TEST(SoundPitchTest, RefusedInputsThrowOrPassNothing) {
  e::SoundPitch pitch;
  const short frame[2] = {1, 2};
  EXPECT_THROW(pitch.putSamples(frame, 1), std::runtime_error);  // no block set the format yet
  try {
    pitch.setSetting(e::SoundPitch::kAAFilterLength, 60);
    ADD_FAILURE() << "a FIR length of 60 was taken";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ("FIR filter length not divisible by 8", error.what());
  }
  EXPECT_EQ(64u, pitch.transposer().getAAFilter().getLength());

  // No whole sample per frame, or floats that are not 32 bits: nothing goes in or out.
  unsigned char out[64];
  for (const auto& [bits, isFloat] : {std::pair{4u, 0}, std::pair{16u, 1}}) {
    int outBytes = sizeof(out);
    pitch.ProcessBlock(frame, sizeof(frame), out, &outBytes, kRate, 2, bits, isFloat);
    EXPECT_EQ(0, outBytes);
  }
}

// A song of another channel count or rate reconfigures the stages on its first block; what
// the stages still held from the last song never spills over the room.
TEST(SoundPitchTest, FormatChangesBetweenBlocksStayInsideTheRoom) {
  ChainPitch pitch;
  pitch.setPitch(1.3f);
  struct Block {
    int rate;
    unsigned channels;
  };
  std::vector<unsigned char> out(8192 + 64);
  for (const Block& b :
       {Block{44100, 2}, Block{44100, 1}, Block{22050, 2}, Block{48000, 1}, Block{44100, 2}}) {
    for (int repeat = 0; repeat < 6; ++repeat) {
      const std::vector<short> in = tone::Sine(300.0, b.rate, 1024, static_cast<int>(b.channels));
      std::fill(out.begin(), out.end(), 0xA5);
      int outBytes = 8192;
      pitch.ProcessBlock(in.data(), static_cast<unsigned>(in.size() * 2), out.data(), &outBytes,
                         b.rate, b.channels, 16, 0);
      EXPECT_LE(outBytes, 8192);
      EXPECT_EQ(0, outBytes % static_cast<int>(2 * b.channels));
      EXPECT_TRUE(
          std::all_of(out.begin() + 8192, out.end(), [](unsigned char c) { return c == 0xA5; }));
    }
  }
}

// At 8 kHz the seek range (120 frames) is shorter than the quick seek's first guess (124):
// the guess must not reach past the input.
TEST(SoundPitchTest, QuickSeekStaysInsideAShortSeekRange) {
  ChainPitch pitch;
  pitch.setSetting(e::SoundPitch::kUseQuickSeek, 1);
  pitch.setPitch(0.9f);
  const int rate = 8000;
  const std::vector<short> in = tone::Sine(200.0, rate, 2 * rate, 1);
  std::vector<short> out;
  std::vector<short> area(4096);
  for (size_t at = 0; at < in.size(); at += 500) {
    int bytes = static_cast<int>(area.size() * 2);
    pitch.ProcessBlock(in.data() + at, 1000, area.data(), &bytes, rate, 1, 16, 0);
    out.insert(out.end(), area.begin(), area.begin() + bytes / 2);
  }
  ASSERT_GT(out.size(), in.size() * 9 / 10);
  const double f =
      tone::Frequency(out.data() + rate / 4, static_cast<int>(out.size()) - rate / 4, 1, rate);
  EXPECT_NEAR(0.0, tone::Cents(f, 180.0), 5.0);
}

TEST(RateScaleTest, OneFrameIsNeitherInterpolatedNorDropped) {
  e::InterpolateImpl interpolate;
  interpolate.setChannels(2);
  interpolate.setRate(1.3f);
  const short src[2] = {100, -100};
  short dest[8] = {};
  unsigned consumed = 99;
  EXPECT_EQ(0u, interpolate.transpose(dest, src, 1, consumed));
  EXPECT_EQ(0u, consumed);
}

}  // namespace
