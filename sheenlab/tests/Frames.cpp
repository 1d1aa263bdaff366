/*
 * Builds small BGRA test frames stored as one int per pixel, writing their bytes through Set, and
 * measures the per-channel mean and variance over rectangular regions.
 */
#include "Frames.h"

namespace frames {

void Frame::Set(int x, int y, int b, int g, int r, int a) {
  // Pixel (x, y) starts at byte (y*width+x)*4; each value is truncated to one byte.
  std::uint8_t* p = Bytes() + (y * width + x) * 4;
  p[0] = static_cast<std::uint8_t>(b);
  p[1] = static_cast<std::uint8_t>(g);
  p[2] = static_cast<std::uint8_t>(r);
  p[3] = static_cast<std::uint8_t>(a);
}

Frame Flat(int width, int height, int b, int g, int r, int a) {
  Frame f{width, height, std::vector<int>(static_cast<std::size_t>(width * height))};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) f.Set(x, y, b, g, r, a);
  return f;
}

Frame NoisySkin(int width, int height, int amplitude) {
  Frame f = Flat(width, height, 0, 0, 0);
  // A fixed seed means the same size and amplitude give the same frame on every run.
  std::uint32_t seed = 2024;
  auto noise = [&] {
    seed = seed * 1664525u + 1013904223u;
    // Maps the high bits into [-amplitude, amplitude]: amplitude 3 takes them modulo 7, giving
    // 0..6, then subtracts 3.
    return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(2 * amplitude + 1)) -
           amplitude;
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (x < width / 3) {
        f.Set(x, y, 30, 30, 40);
      } else {
        const int n = noise();
        // The same noise value shifts all three colour channels of a pixel.
        f.Set(x, y, 140 + n, 170 + n, 220 + n);
      }
    }
  }
  return f;
}

Frame Gradient(int width, int height) {
  Frame f = Flat(width, height, 0, 0, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) f.Set(x, y, 10 + 20 * x, 15 + 30 * y, 200 - 10 * x, 255);
  return f;
}

double Mean(const Frame& f, const Region& r, int channel) {
  double sum = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) sum += f.At(x, y, channel);
  // Divides by the region's pixel count, so the region must be non-empty.
  return sum / ((r.x1 - r.x0) * (r.y1 - r.y0));
}

double Variance(const Frame& f, const Region& r, int channel) {
  const double m = Mean(f, r, channel);
  double sum = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) sum += (f.At(x, y, channel) - m) * (f.At(x, y, channel) - m);
  return sum / ((r.x1 - r.x0) * (r.y1 - r.y0));
}

}  // namespace frames
