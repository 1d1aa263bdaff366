#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "prismade/Prismade.h"

namespace {

// Mid-grey skin-like picture with strong pixel noise (red, green, blue, alpha).
std::vector<unsigned char> NoisyFrame() {
  std::mt19937 random(5);
  std::vector<unsigned char> f(640 * 480 * 4);
  for (size_t i = 0; i < f.size(); i += 4) {
    const int n = static_cast<int>(random() % 61) - 30;
    f[i] = static_cast<unsigned char>(190 + n);
    f[i + 1] = static_cast<unsigned char>(150 + n);
    f[i + 2] = static_cast<unsigned char>(130 + n);
    f[i + 3] = 255;
  }
  return f;
}

// Sum of absolute differences between horizontal neighbours in the red channel.
long Roughness(const std::vector<unsigned char>& f) {
  long sum = 0;
  for (size_t i = 4; i < f.size(); i += 4) sum += std::abs(f[i] - f[i - 4]);
  return sum;
}

}  // namespace

TEST(Beauty, SmoothsANoisyFrameAndIsRefusedWithoutAWindow) {
  IPrismade none;
  EXPECT_FALSE(none.StartBeautify(nullptr, 1));

  IPrismade beauty(reinterpret_cast<HWND>(0x1234));
  ASSERT_TRUE(beauty.StartBeautify(nullptr, 0));
  beauty.SetRoughAndSmooth(1.0f);
  std::vector<unsigned char> frame = NoisyFrame();
  const long before = Roughness(frame);
  beauty.AddBeautify(frame.data(), 640, 480, 2);  // smoothing only
  EXPECT_LT(Roughness(frame), before * 3 / 4);
  // A matte of zero alpha keeps the original picture.
  std::vector<unsigned char> matte(640 * 480 * 4, 0);
  beauty.SetBeautifyMatte(matte.data(), 640, 480, 32);
  std::vector<unsigned char> kept = NoisyFrame();
  beauty.AddBeautify(kept.data(), 640, 480, 2);
  EXPECT_EQ(kept, NoisyFrame());
  beauty.StopBeautify();
  beauty.ThreadEnd();
}
