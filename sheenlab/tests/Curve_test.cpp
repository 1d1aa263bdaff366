#include <gtest/gtest.h>

#include <vector>

#include "CurveFilter.h"

namespace e {
namespace {

constexpr int kR = 0, kG = 1, kB = 2, kA = 3;

int Entry(const GPUImageCurveFilter& f, int i, int channel) { return f.Table()[i * 4 + channel]; }

void ExpectIdentity(const GPUImageCurveFilter& f, int channel) {
  EXPECT_EQ(Entry(f, 0, channel), 0);
  EXPECT_EQ(Entry(f, 255, channel), 255);
  for (int i = 1; i < 255; ++i) {
    const int v = Entry(f, i, channel);
    EXPECT_TRUE(v == i || v == i - 1) << "channel " << channel << " entry " << i << " = " << v;
  }
}

TEST(CurveTable, StartsAsIdentityOnEveryChannel) {
  GPUImageCurveFilter f;
  for (int c = 0; c < 4; ++c) ExpectIdentity(f, c);
  EXPECT_TRUE(f.TableDirty());
}

TEST(CurveTable, KnownCurves) {
  GPUImageCurveFilter f;
  const double invert[] = {0, 1, 1, 0};
  f.SetCurve(kR, invert, 2);
  for (int i = 0; i < 256; ++i) {
    const int v = Entry(f, i, kR);
    EXPECT_TRUE(v == 255 - i || v == 254 - i) << i << " -> " << v;
  }
  ExpectIdentity(f, kG);

  const double lifted[] = {0, 0, 0.5, 0.7, 1, 1};
  f.SetCurve(kG, lifted, 3);
  EXPECT_EQ(Entry(f, 128, kG), 178);  // exactly 0.7 at the point's own entry
  EXPECT_GT(Entry(f, 64, kG), 64);
  EXPECT_LT(Entry(f, 200, kG), 255);
}

TEST(CurveTable, PointsInFallingOrderOnlyFillEndsAndTheirOwnEntries) {
  GPUImageCurveFilter f;
  const double falling[] = {1, 1, 0.5, 0.2, 0, 0};
  f.SetCurve(kB, falling, 3);
  EXPECT_EQ(Entry(f, 255, kB), 255);
  EXPECT_EQ(Entry(f, 128, kB), 51);
  for (int i : {0, 1, 64, 127, 129, 254}) EXPECT_EQ(Entry(f, i, kB), 0) << i;
}

TEST(CurveTable, OutOfRangeAndDegeneratePointsStayInsideTheTable) {
  GPUImageCurveFilter f;
  // x beyond 1 would index past the 256 entries: it counts as 1.
  const double beyond[] = {0, 0, 2, 1};
  f.SetCurve(kR, beyond, 2);
  ExpectIdentity(f, kR);
  const double onlyBeyond[] = {3, 0.5};
  f.SetCurve(kG, onlyBeyond, 1);
  for (int i : {0, 128, 255}) EXPECT_EQ(Entry(f, i, kG), 127) << i;

  // The neighbours of the middle pair share an x: no division by zero, a smooth rise.
  const double zigzag[] = {0.5, 0.5, 0.2, 0.1, 0.5, 0.9, 1, 1};
  f.SetCurve(kB, zigzag, 4);
  for (int i = 52; i < 128; ++i) {
    EXPECT_GE(Entry(f, i, kB), 25) << i;
    EXPECT_LE(Entry(f, i, kB), 230) << i;
    EXPECT_GE(Entry(f, i, kB), Entry(f, i - 1, kB)) << i;
  }
}

TEST(CurveTable, ChannelSelection) {
  GPUImageCurveFilter f;
  const double invert[] = {0, 1, 1, 0};
  const double flat[] = {0, 0.5, 1, 0.5};
  f.SetCurve(kA, invert, 2);
  f.SetCurve(4, flat, 2);  // red, green and blue together; alpha keeps its curve
  for (int c : {kR, kG, kB}) EXPECT_EQ(Entry(f, 10, c), 127) << c;
  EXPECT_GE(Entry(f, 10, kA), 244);

  const auto before = f.Table();
  f.SetCurve(7, invert, 2);  // no such channel: no points change
  EXPECT_EQ(f.Table(), before);

  f.SetCurve(kG, invert, 0);  // no points: the channel is the identity, not left undefined
  ExpectIdentity(f, kG);

  f.SetCurve(kR, nullptr, 2);  // null points or a negative count: identity everywhere
  for (int c = 0; c < 4; ++c) ExpectIdentity(f, c);
  f.SetCurve(kR, invert, 2);
  f.SetCurve(kR, invert, -1);
  ExpectIdentity(f, kR);
}

}  // namespace
}  // namespace e
