#include "VocalRemoval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "SpectrumTransform.h"

namespace {

constexpr int kRate = 44100;

// The transform's bins against the direct sum, its inverse back to the input (times the size),
// and a caller's arrays that are not aligned as FFTW's own (they take the copying way).
TEST(SpectrumTransformTest, MatchesTheDirectSumAndComesBackWhereverTheArraysLie) {
  constexpr int n = SpectrumTransform::kSize;
  SpectrumTransform transform;
  ASSERT_TRUE(transform.Ready());
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> uni(-1.0, 1.0);
  std::vector<double> x(n);
  for (double& v : x) v = uni(gen);
  for (int shift : {0, 1}) {
    // One double more at the front moves the arrays off FFTW's alignment.
    std::vector<double> in(n + 1);
    std::copy(x.begin(), x.end(), in.begin() + shift);
    std::vector<SpectrumTransform::Bin> bins(SpectrumTransform::kBins + 1);
    transform.Forward(in.data() + shift, bins.data() + shift);
    for (int k = 0; k <= n / 2; k += 67) {
      std::complex<double> direct = 0.0;
      for (int m = 0; m < n; ++m)
        direct += x[m] * std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(m) * k / n);
      ASSERT_NEAR(direct.real(), bins[k + shift].real(), 1e-9 * n) << "bin " << k;
      ASSERT_NEAR(direct.imag(), bins[k + shift].imag(), 1e-9 * n) << "bin " << k;
    }
    std::vector<double> back(n + 1);
    transform.Inverse(bins.data() + shift, back.data() + shift);
    for (int m = 0; m < n; ++m) ASSERT_NEAR(x[m] * n, back[m + shift], 1e-9 * n) << m;
  }
}

// Amplitude of one frequency in one channel, fitted over whole seconds of frames.
double Amplitude(const std::vector<short>& s, int from, int frames, int channel, double freq) {
  double a = 0.0;
  double b = 0.0;
  for (int i = 0; i < frames; ++i) {
    const double w = 2.0 * std::numbers::pi * freq * (from + i) / kRate;
    const double v = s[2 * static_cast<size_t>(from + i) + channel];
    a += v * std::sin(w);
    b += v * std::cos(w);
  }
  return 2.0 * std::hypot(a, b) / frames;
}

// Runs interleaved 16-bit stereo through the stage in blocks, as the chain does.
void Remove(VocalRemoval& removal, std::vector<short>& pcm, int blockFrames) {
  const int frames = static_cast<int>(pcm.size() / 2);
  for (int done = 0; done < frames; done += blockFrames) {
    const int n = std::min(blockFrames, frames - done);
    removal.Process(pcm.data() + 2 * static_cast<size_t>(done), 2 * n, 16, 2, kRate);
  }
}

struct Voice {
  double freq;
  double left;
  double right;
};

// A centred voice over instruments panned hard and part way: what both sides share in phase
// (the smaller of the two levels) leaves both sides; the rest stays. A centred bass below
// 200 Hz is never taken for the voice.
TEST(VocalRemovalTest, CentreLeavesAndPannedSoundsKeepWhatTheyDoNotShare) {
  const Voice voices[] = {
      {440.0, 6000.0, 6000.0},   // the voice
      {98.0, 3000.0, 3000.0},    // a centred bass
      {311.0, 5000.0, 0.0},      // hard left
      {733.0, 0.0, 5000.0},      // hard right
      {1201.0, 4000.0, 1500.0},  // mostly left
  };
  const int frames = 3 * kRate;
  std::vector<short> pcm(2 * static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    double l = 0.0;
    double r = 0.0;
    for (const Voice& v : voices) {
      const double s = std::sin(2.0 * std::numbers::pi * v.freq * i / kRate);
      l += v.left * s;
      r += v.right * s;
    }
    pcm[2 * static_cast<size_t>(i)] = static_cast<short>(std::lround(l));
    pcm[2 * static_cast<size_t>(i) + 1] = static_cast<short>(std::lround(r));
  }
  VocalRemoval removal;
  Remove(removal, pcm, 1024);  // the engine's block
  const int from = kRate;      // well past the start-up lag
  for (const Voice& v : voices) {
    const double shared = v.freq < 200.0 ? 0.0 : std::min(v.left, v.right);
    for (int ch = 0; ch < 2; ++ch) {
      const double expected = (ch == 0 ? v.left : v.right) - shared;
      const double got = Amplitude(pcm, from, kRate, ch, v.freq);
      // Within 1 % of the level (and 40 dB below the voice where nothing should be left).
      EXPECT_NEAR(expected, got, std::max(0.01 * expected, 60.0))
          << v.freq << " Hz, channel " << ch;
    }
  }
}

struct Lag {
  int bits;
  int blockFrames;
  int lag;  // the block in which the fourth transform completes starts here
};

// With nothing in the centre the stage hands back its input, late by its lag; frames before
// the first processed block keep their own values. (Blocks longer than one step must be whole
// steps, or their tails stay unprocessed: the engine's blocks are shorter.)
TEST(VocalRemovalTest, SidesComeBackUnchangedAfterTheLag) {
  const Lag lags[] = {
      {16, 2048, 6144}, {16, 1000, 8000}, {8, 2048, 6144}, {24, 2048, 6144}, {32, 2048, 6144}};
  for (const Lag& c : lags) {
    const int bytes = c.bits / 8;
    const int frames = 20480;
    std::mt19937 gen(3);
    std::vector<unsigned char> in(static_cast<size_t>(frames) * 2 * bytes);
    for (size_t f = 0; f < static_cast<size_t>(frames); ++f) {
      // Right is the exact negative of left (8-bit: mirrored about 128).
      std::vector<unsigned char> left(bytes);
      for (auto& b : left) b = static_cast<unsigned char>(gen());
      std::vector<unsigned char> right(bytes);
      if (bytes == 1) {
        left[0] = static_cast<unsigned char>(std::max<int>(left[0], 1));
        right[0] = static_cast<unsigned char>(256 - left[0]);
      } else {
        int64_t v = 0;
        for (int b = 0; b < bytes; ++b) v |= static_cast<int64_t>(left[b]) << (8 * b);
        v = (v << (64 - 8 * bytes)) >> (64 - 8 * bytes);
        v = std::max(v, -(int64_t{1} << (8 * bytes - 1)) + 1);
        for (int b = 0; b < bytes; ++b) left[b] = static_cast<unsigned char>(v >> (8 * b));
        for (int b = 0; b < bytes; ++b) right[b] = static_cast<unsigned char>(-v >> (8 * b));
      }
      std::memcpy(&in[f * 2 * bytes], left.data(), bytes);
      std::memcpy(&in[f * 2 * bytes + bytes], right.data(), bytes);
    }
    std::vector<unsigned char> out = in;
    VocalRemoval removal;
    for (int done = 0; done < frames; done += c.blockFrames) {
      const int n = std::min(c.blockFrames, frames - done);
      removal.Process(&out[static_cast<size_t>(done) * 2 * bytes], 2 * n, c.bits, 2, kRate);
    }
    const size_t frameBytes = 2 * static_cast<size_t>(bytes);
    EXPECT_EQ(0, std::memcmp(out.data(), in.data(), c.lag * frameBytes)) << c.bits;
    EXPECT_EQ(0, std::memcmp(&out[c.lag * frameBytes], in.data(), (frames - c.lag) * frameBytes))
        << c.bits << " bits, blocks of " << c.blockFrames;
  }
}

// Blocks the cutter cannot take pass untouched, and a whole song in one call is cut into the
// pieces the cutter takes.
TEST(VocalRemovalTest, BlocksItCannotTakePassAndLongBlocksAreCut) {
  struct Shape {
    int channels;
    int bits;
  };
  std::vector<short> pcm(2 * 8192);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<short>(i * 37);
  for (const Shape& s : {Shape{1, 16}, Shape{2, 12}, Shape{2, 4}, Shape{6, 16}}) {
    VocalRemoval removal;
    std::vector<short> block = pcm;
    removal.Process(block.data(), static_cast<int>(block.size()), s.bits, s.channels, kRate);
    EXPECT_EQ(pcm, block) << s.channels << " channels, " << s.bits << " bits";
  }

  const int frames = 3 * kRate;
  std::vector<short> song(2 * static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    song[2 * static_cast<size_t>(i)] = static_cast<short>(
        std::lround(8000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * i / kRate)));
    song[2 * static_cast<size_t>(i) + 1] = song[2 * static_cast<size_t>(i)];
  }
  VocalRemoval removal;
  Remove(removal, song, frames);
  EXPECT_LT(Amplitude(song, kRate, kRate, 0, 440.0), 80.0);  // 40 dB down
}

}  // namespace
