#pragma once
// Shrinking of packed 24-bit pictures. Each target pixel is the average of the source area it
// covers, so strokes thinner than the shrink ratio stay as grey instead of falling between two
// samples; an axis that grows or keeps its size is interpolated between its two nearest pixels.
// The weight tables are kept between calls and rebuilt only when one of the four sizes changes.
#include <cstdint>
#include <vector>

class AreaScaler {
 public:
  // The three bytes of a pixel are treated alike, so either byte order goes through unchanged.
  void Scale(const std::uint8_t* source, int sourceWidth, int sourceHeight, int sourceRowLength,
             std::uint8_t* target, int targetWidth, int targetHeight, int targetRowLength);

 private:
  // The source pixels of every target pixel along one axis: `taps` of them from `first`, with
  // weights in 256ths that add up to 256.
  struct Axis {
    int taps = 0;
    std::vector<int> first;
    std::vector<std::uint16_t> weights;
  };
  static Axis Weights(int from, int to);

  Axis columns_;
  Axis rows_;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  int targetWidth_ = 0;
  int targetHeight_ = 0;
  // The column weights as the sweep across reads them, two source pixels at a time.
  int pairs_ = 0;
  std::vector<std::uint16_t> pairWeights_;
  // One target row: its source rows and their weights, and the weighed values down them, one
  // per source byte.
  std::vector<const std::uint8_t*> lines_;
  std::vector<std::uint16_t> lineWeights_;
  std::vector<std::uint16_t> sums_;
};
