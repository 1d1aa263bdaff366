/*
 * Turns the 640 x 480 frame of the shared block into the picture a connection asked for.
 * SwapRedBlue reorders each pixel's bytes, ResizeNearest scales in 16.16 fixed point,
 * ConvertRgb24ToI420 builds planar YUV, and SharpenFrame applies a 5 x 5 unsharp mask into rows of
 * any stride. Each step reads one packed buffer and writes another, and callers chain them in
 * whatever order the format needs.
 */
#include "CaptureFrames.h"

#include <algorithm>
#include <cstring>

#include "YuvConvert.h"

// source[0] is saved before target[0] is written, so source and target may be the same buffer.
void SwapRedBlue(const std::uint8_t* source, std::uint8_t* target, int pixels) {
  for (int i = 0; i < pixels; ++i, source += 3, target += 3) {
    const std::uint8_t first = source[0];
    target[0] = source[2];
    target[1] = source[1];
    target[2] = first;
  }
}

void ResizeNearest(std::uint8_t* target, int width, int height, const std::uint8_t* source) {
  // Rows are truncated and columns rounded. For a width of 320, the step is 131277, and j = 319
  // lands on 638 with a remainder of 65395, which rounds up to column 639. A size of 1 uses step 0
  // and always takes the first row or column.
  const int rowStep = height > 1 ? ((kBlockHeight - 1) << 16) / (height - 1) : 0;
  const int columnStep = width > 1 ? ((kBlockWidth - 1) << 16) / (width - 1) : 0;
  for (int i = 0; i < height; ++i) {
    const std::uint8_t* row = source + static_cast<long>((i * rowStep) >> 16) * kBlockWidth * 3;
    for (int j = 0; j < width; ++j) {
      const int p = j * columnStep;
      const int column = std::min((p >> 16) + ((p & 0xFFFF) >= 0x8000 ? 1 : 0), kBlockWidth - 1);
      std::memcpy(target, row + column * 3, 3);
      target += 3;
    }
  }
}

void ConvertRgb24ToI420(const std::uint8_t* source, std::uint8_t* target, int width, int height) {
  InitYuvTables();
  Rgb24ToYuv420(source, target, width, height);
}

namespace {

// The 5 x 5 Gaussian (sum 273); the centre takes 2 x 273 - 41.
constexpr int kWeights[5][5] = {
    {1, 4, 7, 4, 1}, {4, 16, 26, 16, 4}, {7, 26, 0, 26, 7}, {4, 16, 26, 16, 4}, {1, 4, 7, 4, 1}};
// The centre weight is 505 because the table's centre entry is 0 and the other weights sum to 273
// - 41 = 232. A flat area of value v gives (505v - 232v) / 273 = v, so it is left unchanged.
constexpr int kCentre = 505;
constexpr int kSum = 273;

}  // namespace

void SharpenFrame(const std::uint8_t* source, std::uint8_t* target, int width, int height,
                  int targetRowLength) {
  const int rowLength = width * 3;
  for (int y = 0; y < height; ++y)
    std::memcpy(target + static_cast<long>(y) * targetRowLength,
                source + static_cast<long>(y) * rowLength, rowLength);
  // Every read comes from source, so target must be a separate buffer. Pictures narrower or
  // shorter than 5 pixels are only copied.
  for (int y = 2; y < height - 2; ++y) {
    for (int x = 2; x < width - 2; ++x) {
      for (int c = 0; c < 3; ++c) {
        const std::uint8_t* centre = source + static_cast<long>(y) * rowLength + x * 3 + c;
        int around = 0;
        for (int dy = -2; dy <= 2; ++dy)
          for (int dx = -2; dx <= 2; ++dx)
            around += kWeights[dy + 2][dx + 2] * centre[dy * rowLength + dx * 3];
        // The result can fall below 0 or rise above 255 near edges, so it is clamped.
        const int value = (kCentre * *centre - around) / kSum;
        target[static_cast<long>(y) * targetRowLength + x * 3 + c] =
            static_cast<std::uint8_t>(std::clamp(value, 0, 255));
      }
    }
  }
}
