#pragma once
// Small BGRA frames for the library's tests and the measures taken on them.
#include <cstdint>
#include <vector>

namespace frames {

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<int> pixels;  // one int per pixel, bytes B, G, R, A in memory
  int Size() const { return static_cast<int>(pixels.size() * sizeof(int)); }
  std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(pixels.data()); }
  const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(pixels.data()); }
  // Channel 0 blue, 1 green, 2 red, 3 alpha.
  int At(int x, int y, int channel) const { return Bytes()[(y * width + x) * 4 + channel]; }
  void Set(int x, int y, int b, int g, int r, int a = 255);
};

Frame Flat(int width, int height, int b, int g, int r, int a = 255);
// Left third dark, the rest a skin tone with deterministic noise of +-amplitude.
Frame NoisySkin(int width, int height, int amplitude);
// Every pixel different: rows and channels can be told apart.
Frame Gradient(int width, int height);

struct Region {
  int x0, y0, x1, y1;  // x1, y1 exclusive
};
double Mean(const Frame& f, const Region& r, int channel);
double Variance(const Frame& f, const Region& r, int channel);

}  // namespace frames
