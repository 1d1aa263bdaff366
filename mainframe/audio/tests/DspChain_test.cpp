#include "DspChain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "ToneTools.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlockFrames = 1024;  // the engine's block

// Stands in for the audio gatherer: keeps every hand-off the chain makes.
struct RecordingGather {
  std::vector<short> pcm;
  int blocks = 0;
  int announced = 0;

  void Take(const DspChain::HandOff& h) {
    const auto* s = static_cast<const short*>(h.pcm);
    pcm.insert(pcm.end(), s, s + h.bytes / 2);
    ++blocks;
    if (h.announce) ++announced;
  }
};

// Runs interleaved 16-bit stereo through the chain in engine-sized blocks with the engine's
// room (twice the block and 8 KB); returns what the engine gets back.
std::vector<short> Play(DspChain& chain, std::vector<short> in, RecordingGather& gather) {
  std::vector<short> played;
  std::vector<unsigned char> out;
  for (size_t done = 0; done < in.size(); done += 2 * kBlockFrames) {
    const int bytes = static_cast<int>(std::min<size_t>(2 * kBlockFrames, in.size() - done)) * 2;
    out.assign(static_cast<size_t>(2 * bytes + 8192), 0);
    int outBytes = static_cast<int>(out.size());
    gather.Take(chain.Process(in.data() + done, bytes, out.data(), &outBytes, kRate, 2, 16, 0));
    const auto* s = reinterpret_cast<const short*>(out.data());
    played.insert(played.end(), s, s + outBytes / 2);
  }
  return played;
}

std::vector<unsigned char> AsBytes(const std::vector<short>& s) {
  std::vector<unsigned char> b(s.size() * 2);
  std::memcpy(b.data(), s.data(), b.size());
  return b;
}

double Level(const std::vector<short>& s, size_t fromFrame) {
  double e = 0.0;
  for (size_t i = 2 * fromFrame; i < s.size(); ++i) e += static_cast<double>(s[i]) * s[i];
  return std::sqrt(e / static_cast<double>(s.size() - 2 * fromFrame));
}

void IgnoreMismatch(std::wstring) {}

// With only the first two stages on, what they did to the input is what the engine plays and
// the gatherer receives; and the effect is mixed after the voice is removed, so a centred
// effect is heard while the centred song is gone.
TEST(DspChainTest, VocalRemovalThenEffectMixReachEngineAndGatherer) {
  const int frames = 2 * kRate;
  DspChain chain;
  const std::vector<short> effect = tone::Sine(1000.0, kRate, frames, 2, 8000.0);
  const std::vector<unsigned char> effectBytes = AsBytes(effect);
  chain.soundMix().SetBuffer(L"pad/horn", IgnoreMismatch, effectBytes.data(),
                             static_cast<int>(effectBytes.size()), 2, kRate, 16);
  chain.m_bVocalRemove = true;
  chain.m_bSoundMix = true;
  RecordingGather gather;
  const std::vector<short> played =
      Play(chain, tone::Sine(440.0, kRate, frames, 2, 8000.0), gather);
  ASSERT_EQ(static_cast<size_t>(2 * frames), played.size());
  EXPECT_EQ(played, gather.pcm);
  EXPECT_EQ(0, gather.announced);
  const std::vector<short> tail(played.end() - 2 * 8192, played.end());
  const std::vector<double> power = tone::Power(tail.data(), 2);
  const auto bin = [](double hz) { return static_cast<size_t>(hz * 8192 / kRate + 0.5); };
  // The song's voice is 40 dB under the effect.
  EXPECT_LT(power[bin(440.0)], power[bin(1000.0)] * 1e-4);
  EXPECT_NEAR(8000.0 / std::sqrt(2.0), Level(tail, 0), 100.0);  // the effect itself
}

TEST(DspChainTest, MixSwitchesItselfOffAfterTheEffectOrAMismatch) {
  struct Case {
    int effectRate;
    int effectFrames;
    int blocksUntilOff;
  };
  for (const Case& c : {Case{kRate, 3 * kBlockFrames, 3}, Case{22050, 4096, 1}}) {
    DspChain chain;
    const std::vector<unsigned char> effect(static_cast<size_t>(c.effectFrames) * 4, 1);
    chain.soundMix().SetBuffer(L"fx", IgnoreMismatch, effect.data(),
                               static_cast<int>(effect.size()), 2, c.effectRate, 16);
    chain.m_bSoundMix = true;
    RecordingGather gather;
    int blocks = 0;
    while (chain.m_bSoundMix && blocks < 10) {
      Play(chain, std::vector<short>(2 * kBlockFrames, 0), gather);
      ++blocks;
    }
    EXPECT_EQ(c.blocksUntilOff, blocks) << c.effectRate;
  }
}

struct Format {
  int rate;
  int channels;
  int bits;
  int floatFlag;
};

// Music in any other format reaches the gatherer as 44100 Hz stereo 16-bit, announced, at the
// right pitch and length and with no seams between blocks.
TEST(DspChainTest, GathererGetsOtherFormatsConverted) {
  const Format formats[] = {
      {48000, 2, 16, 0}, {44100, 1, 16, 0}, {22050, 1, 8, 0}, {32000, 2, 32, 1}, {44100, 2, 8, 0}};
  for (const Format& f : formats) {
    SCOPED_TRACE(testing::Message() << f.rate << " Hz, " << f.channels << " ch, " << f.bits
                                    << " bits" << (f.floatFlag ? " float" : ""));
    DspChain chain;
    RecordingGather gather;
    const int frames = f.rate;  // one second
    const std::vector<short> sine = tone::Sine(1000.0, f.rate, frames, f.channels, 9000.0);
    const int sampleBytes = f.bits / 8;
    std::vector<unsigned char> music(sine.size() * sampleBytes);
    for (size_t i = 0; i < sine.size(); ++i) {
      unsigned char* p = &music[i * sampleBytes];
      if (f.floatFlag) {
        const auto v = static_cast<float>(sine[i]);
        std::memcpy(p, &v, sizeof(v));
      } else if (f.bits == 8) {
        *p = static_cast<unsigned char>((sine[i] >> 8) + 128);
      } else {
        std::memcpy(p, &sine[i], 2);
      }
    }
    const int blockBytes = 997 * f.channels * sampleBytes;  // odd blocks
    std::vector<unsigned char> out(static_cast<size_t>(blockBytes) * 3);
    for (size_t done = 0; done < music.size(); done += blockBytes) {
      const int bytes = static_cast<int>(std::min<size_t>(blockBytes, music.size() - done));
      int outBytes = static_cast<int>(out.size());
      gather.Take(chain.Process(&music[done], bytes, out.data(), &outBytes, f.rate, f.channels,
                                f.bits, f.floatFlag));
      EXPECT_EQ(bytes, outBytes);  // the engine keeps its own format
    }
    EXPECT_EQ(gather.blocks, gather.announced);
    const int got = static_cast<int>(gather.pcm.size() / 2);
    EXPECT_NEAR(kRate, got, 2);
    for (int side = 0; side < 2; ++side) {
      EXPECT_NEAR(0.0, tone::Cents(tone::Frequency(gather.pcm.data(), got, 2, kRate, side), 1000.0),
                  1.0);
    }
    const std::vector<double> power = tone::Power(gather.pcm.data() + 2 * 4000, 2);
    EXPECT_LT(tone::SpurLevelDb(power, 8), f.bits == 8 ? -30.0 : -45.0);
  }
}

// The pitch stage writes only into the room the engine gives, and its output is what the
// gatherer receives.
TEST(DspChainTest, PitchStageFillsTheEngineAreaAndTheGatherer) {
  DspChain chain;
  chain.pitch().setPitch(1.2f);
  chain.m_bSoundPitch = true;
  RecordingGather gather;
  const std::vector<short> played = Play(chain, tone::Sine(440.0, kRate, kRate, 2), gather);
  EXPECT_EQ(played, gather.pcm);
  const int frames = static_cast<int>(played.size() / 2);
  EXPECT_GT(frames, kRate - kRate / 10);
  EXPECT_NEAR(
      0.0, tone::Cents(tone::Frequency(played.data() + 8820, frames - 4410, 2, kRate), 528.0), 2.0);
}

// The UI thread flips every switch, the pitch and the effect while blocks flow.
TEST(DspChainTest, SwitchesChangeFromAnotherThreadWhileBlocksFlow) {
  DspChain chain;
  const std::vector<unsigned char> effect(4 * 20000, 3);
  std::atomic<bool> done{false};
  std::thread ui([&] {
    for (int i = 0; i < 3000; ++i) {
      chain.m_bVocalRemove = (i & 1) != 0;
      chain.m_bSoundPitch = (i & 2) != 0;
      chain.pitch().setPitch(i % 3 == 0 ? 0.8f : 1.3f);
      if (i % 5 == 0) {
        chain.soundMix().SetBuffer(L"fx", IgnoreMismatch, effect.data(),
                                   static_cast<int>(effect.size()), 2, kRate, 16);
        chain.m_bSoundMix = true;
      }
      if (i % 7 == 0) chain.soundMix().SetFinished();
      std::this_thread::yield();
    }
    done = true;
  });
  const std::vector<short> block = tone::Sine(440.0, kRate, kBlockFrames, 2);
  std::vector<unsigned char> out(static_cast<size_t>(2 * kBlockFrames * 4 + 8192 + 64), 0x5A);
  bool overran = false;
  for (int b = 0; b < 400 || !done; ++b) {
    std::vector<short> in = block;
    const int room = 2 * kBlockFrames * 4 + 8192;
    int outBytes = room;
    chain.Process(in.data(), kBlockFrames * 4, out.data(), &outBytes, kRate, 2, 16, 0);
    if (outBytes < 0 || outBytes > room || outBytes % 4 != 0) overran = true;
    for (size_t i = room; i < out.size(); ++i) overran |= out[i] != 0x5A;
  }
  ui.join();
  EXPECT_FALSE(overran);
}

}  // namespace
