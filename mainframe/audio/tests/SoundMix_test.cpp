/*
 * Tests SoundMix, which lays a stored PCM effect over blocks of music. SetBuffer installs the
 * effect, and each Mix call ducks the block and adds the effect's next stretch; once the effect is
 * used up the state reads finished and Mix returns false. An effect at another sample rate is
 * passed by path to the callback, and the block is left untouched. The rule checked is m + e −
 * m·e/32767, or m + e + m·e/32767 when both are negative. The music falls linearly to a quarter
 * over 1.5 s.
 */
#include "SoundMix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Shared by every test, so the test that reads it clears it first.
std::vector<std::wstring> g_mismatched;

void RecordMismatch(std::wstring name) { g_mismatched.push_back(std::move(name)); }

// Copies samples in native byte order; Shorts drops a trailing odd byte.
std::vector<unsigned char> Bytes(const std::vector<short>& samples) {
  std::vector<unsigned char> b(samples.size() * 2);
  std::memcpy(b.data(), samples.data(), b.size());
  return b;
}

std::vector<short> Shorts(const std::vector<unsigned char>& bytes) {
  std::vector<short> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

TEST(SoundMixTest, ShortEffectMixesIntoTheBlockStartAndFinishes) {
  SoundMix mix;
  EXPECT_EQ(SoundMix::kEmpty, mix.GetState());
  const std::vector<unsigned char> effect = Bytes({-32768, -1000, 1000, 200});
  // 8 bytes are two stereo 16-bit frames at 44100 Hz, so the whole effect fits in this one block.
  mix.SetBuffer(L"pad/clap.mp3", RecordMismatch, effect.data(), 8, 2, 44100, 16);
  EXPECT_EQ(SoundMix::kInstalled, mix.GetState());
  std::vector<unsigned char> block = Bytes({-32768, 0, 0, 300, 7, 8, 9, 10});
  ASSERT_TRUE(mix.Mix(block.data(), static_cast<int>(block.size()), 2, 44100, 16));
  // Two full-scale negatives bend to -32767 instead of wrapping; the ducking has barely begun
  // at the fourth sample (300 becomes 299), which then takes the effect's 200.
  const std::vector<short> want = {-32767, -1000, 1000, 299 + 200 - 299 * 200 / 32767, 7, 8, 9, 10};
  // The last four samples lie past the effect's end and pass through unchanged.
  EXPECT_EQ(want, Shorts(block));
  EXPECT_EQ(SoundMix::kFinished, mix.GetState());
  // Once finished, Mix returns false and leaves the block as it was.
  EXPECT_FALSE(mix.Mix(block.data(), static_cast<int>(block.size()), 2, 44100, 16));
  EXPECT_EQ(want, Shorts(block));

  // SetBuffer on a finished mix installs the effect again, and SetFinished ends it before any
  // mixing.
  mix.SetBuffer(L"again", RecordMismatch, effect.data(), 8, 2, 44100, 16);  // a new effect
  EXPECT_EQ(SoundMix::kInstalled, mix.GetState());
  mix.SetFinished();
  EXPECT_FALSE(mix.Mix(block.data(), static_cast<int>(block.size()), 2, 44100, 16));
}

TEST(SoundMixTest, OtherSampleRateGoesToTheCallbackUnmixed) {
  g_mismatched.clear();
  SoundMix mix;
  const std::vector<unsigned char> effect(4000, 0x40);
  // The effect is at 22050 Hz while the block is at 44100 Hz.
  mix.SetBuffer(L"pad/laugh.mp3", RecordMismatch, effect.data(), 4000, 2, 22050, 16);
  std::vector<unsigned char> block(4096, 0x11);
  EXPECT_FALSE(mix.Mix(block.data(), 4096, 2, 44100, 16));
  EXPECT_EQ(std::vector<unsigned char>(4096, 0x11), block);
  EXPECT_EQ(std::vector<std::wstring>{L"pad/laugh.mp3"}, g_mismatched);
  // The effect stays installed, because none of it was consumed.
  EXPECT_EQ(SoundMix::kInstalled, mix.GetState());

  // However deep the effect lies, the callback gets its whole path.
  const std::wstring deep = L"/" + std::wstring(300, L'\u97F3') + L"/\u7B11\u58F0.mp3";
  mix.SetBuffer(deep.c_str(), RecordMismatch, effect.data(), 4000, 2, 22050, 16);
  EXPECT_FALSE(mix.Mix(block.data(), 4096, 2, 44100, 16));
  EXPECT_EQ((std::vector<std::wstring>{L"pad/laugh.mp3", deep}), g_mismatched);
}

// The music under the effect falls linearly to a quarter over 1.5 seconds and stays there.
TEST(SoundMixTest, MusicDucksToAQuarterOverTheFirstSecondAndAHalf) {
  const int rate = 8000;
  // Two seconds at 8000 Hz. The effect is silent, so the output is the ducked music alone.
  const int frames = 2 * rate;
  SoundMix mix;
  const std::vector<unsigned char> silence(static_cast<size_t>(frames) * 4, 0);
  mix.SetBuffer(L"quiet", RecordMismatch, silence.data(), frames * 4, 2, rate, 16);
  std::vector<short> music(static_cast<size_t>(frames) * 2, 10000);
  for (int done = 0; done < frames; done += 1000) {
    // 1000 stereo frames are 4000 bytes, and the music pointer moves by 2 × 1000 shorts per call.
    ASSERT_TRUE(mix.Mix(music.data() + 2 * done, 4000, 2, rate, 16));
  }
  struct Point {
    double seconds;
    short level;
  };
  // At 0.75 s the ramp is halfway, so 10000 × (1 − 0.75 × 0.5) = 6250; from 1.5 s on the level is
  // 10000 / 4 = 2500.
  for (const Point& p :
       {Point{0.0, 10000}, Point{0.75, 6250}, Point{1.5, 2500}, Point{1.9, 2500}}) {
    const auto frame = static_cast<size_t>(p.seconds * rate);
    EXPECT_NEAR(p.level, music[2 * frame], 2) << p.seconds << " s";
    EXPECT_NEAR(p.level, music[2 * frame + 1], 2) << p.seconds << " s";
  }
}

// Every 16-bit sample on and after the ramp follows the mixing rule, whatever the signs and
// however loud: odd block lengths, full scale both ways, and sums that wrap.
TEST(SoundMixTest, SixteenBitSamplesFollowTheRuleOnAndAfterTheRamp) {
  const int rate = 8000;
  // 24000 samples counted over both channels make 1.5 s of stereo at 8000 Hz.
  const int fade = static_cast<int>(2 * rate * 1.5f);  // samples of both channels
  // The total, 52003, is odd, and the run goes well past the end of the ramp.
  const int samples = 2 * fade + 4003;
  std::mt19937 gen(11);
  std::uniform_int_distribution<int> any(-32768, 32767);
  std::vector<short> music(static_cast<size_t>(samples));
  std::vector<short> effect(music.size());
  for (size_t i = 0; i < music.size(); ++i) {
    music[i] = static_cast<short>(any(gen));
    effect[i] = static_cast<short>(any(gen));
  }
  const short extremes[] = {-32768, 32767, -1, 0, 1, -4, 4, -3};
  // The last 64 samples pair each of the 8 music extremes with each of the 8 effect extremes.
  for (size_t i = 0; i < 64; ++i) {
    music[music.size() - 1 - i] = extremes[i % 8];
    effect[music.size() - 1 - i] = extremes[(i / 8) % 8];
  }
  std::vector<short> want(music.size());
  for (int i = 0; i < samples; ++i) {
    const float f = i < fade ? static_cast<float>(i) / static_cast<float>(fade) : 1.0f;
    // The ramp factor runs from 1 down to 0.25 and is applied in float, then cut to int and to
    // short.
    const int m = static_cast<short>(static_cast<int>((1.0f - 0.75f * f) * music[i]));
    const int e = effect[i];
    want[i] = static_cast<short>(m < 0 && e < 0 ? m + e + m * e / 32767 : m + e - m * e / 32767);
  }
  SoundMix mix;
  const std::vector<unsigned char> pcm = Bytes(effect);
  mix.SetBuffer(L"\u638c\u58f0 long name.wav", RecordMismatch, pcm.data(),
                static_cast<int>(pcm.size()), 2, rate, 16);
  std::vector<unsigned char> block = Bytes(music);
  // Each call takes 997 frames (3988 bytes). The 104006 bytes leave 318 for the last call, and
  // those end in half a frame.
  for (size_t done = 0; done < block.size(); done += 4 * 997) {
    const int bytes = static_cast<int>(std::min<size_t>(4 * 997, block.size() - done));
    ASSERT_TRUE(mix.Mix(block.data() + done, bytes, 2, rate, 16));
  }
  EXPECT_EQ(want, Shorts(block));
}

// 8-bit PCM is unsigned around 128: silence over silence stays silence.
TEST(SoundMixTest, EightBitSamplesAreCentredOn128) {
  SoundMix mix;
  const std::vector<unsigned char> effect = {128, 128, 160, 96};
  // 4 bytes are two stereo 8-bit frames. 160 and 96 are 32 above and below silence.
  mix.SetBuffer(L"byte", RecordMismatch, effect.data(), 4, 2, 11025, 8);
  std::vector<unsigned char> music = {128, 200, 128, 128};
  ASSERT_TRUE(mix.Mix(music.data(), 4, 2, 11025, 8));
  // 200 is 72 over silence, ducked by a hair to 71.
  EXPECT_EQ((std::vector<unsigned char>{128, 199, 160, 96}), music);
}

}  // namespace
