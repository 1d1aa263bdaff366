/*
 * Tests the singing decision. EnoughVoiced decides on voiced window counts, and DecideSinging on a
 * 220 Hz tone at 8000 Hz needs at least 2048 samples and answers 0 for silence.
 */
#include "Detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

TEST(EnoughVoiced, AThirdAndMoreOfTheWindows) {
  // The cases put the boundary at 35%: 7/20 passes and 6/20 fails; 134/382 ≈ 0.351 passes and
  // 133/382 ≈ 0.348 fails.
  struct Case {
    int voiced, windows;
    bool singing;
  } cases[] = {{134, 382, true}, {133, 382, false}, {382, 382, true},
               {7, 20, true},    {6, 20, false},    {0, 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(EnoughVoiced(c.voiced, c.windows), c.singing) << c.voiced << "/" << c.windows;
  }
}

TEST(DecideSinging, CountsWindowsAndNeedsAWholeOne) {
  std::vector<short> tone(99712);
  for (size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<short>(8000 * std::sin(2 * std::numbers::pi * 220.0 * i / 8000.0));
  }
  int windows = 0;
  EXPECT_EQ(CountVoicedWindows(tone.data(), 99712, &windows), 382);
  EXPECT_EQ(windows, 382);

  struct Case {
    int length;
    int answer;
  } cases[] = {{2048, 1}, {4096, 1}, {2047, 0}, {1800, 0}, {0, 0}, {-128, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(DecideSinging(tone.data(), c.length), c.answer) << c.length;
  }
  const std::vector<short> silence(8192, 0);
  EXPECT_EQ(DecideSinging(silence.data(), 8192), 0);
}
