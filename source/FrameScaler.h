#pragma once
// Size and pixel-format changes of whole pictures. The scaling context is kept between calls and
// rebuilt only when one of the four sizes changes. A 24-bit picture scaled into the same byte
// order takes a path of its own (libswscale would go through planar YUV and back, several times
// slower): enlarged by SIMD bilinear interpolation, shrunk by averaging each target pixel's area.
#include <cstdint>
#include <vector>

#include "AreaScaler.h"

// Byte orders as named: kRgba is red, green, blue, alpha; kYuyv and kUyvy are packed 4:2:2.
enum class ScalerPixels { kRgb24, kBgr24, kYuv420p, kRgba, kBgra, kYuyv, kUyvy };
enum class ScalerFilter { kFastBilinear, kBilinear };

class FrameScaler {
 public:
  FrameScaler(ScalerPixels source, ScalerPixels target,
              ScalerFilter filter = ScalerFilter::kFastBilinear);
  ~FrameScaler();
  FrameScaler(const FrameScaler&) = delete;
  FrameScaler& operator=(const FrameScaler&) = delete;

  // Row lengths are in bytes for packed formats; planar 4:2:0 is Y (width x height), then U,
  // then V, each chroma row width / 2 bytes, and its row length argument is ignored. True when
  // the whole target height was produced.
  bool Scale(const std::uint8_t* source, int sourceWidth, int sourceHeight, int sourceRowLength,
             std::uint8_t* target, int targetWidth, int targetHeight, int targetRowLength);

  ScalerPixels SourceFormat() const { return source_; }
  ScalerPixels TargetFormat() const { return target_; }

 private:
  struct Context;  // the engine's own, known only to the implementation
  struct Planes {
    int offset[3] = {0, 0, 0};
    int rowLength[3] = {0, 0, 0};
  };
  static Planes Layout(ScalerPixels format, int width, int height, int rowLength);
  bool ScalePacked(const std::uint8_t* source, int sourceWidth, int sourceHeight,
                   int sourceRowLength, std::uint8_t* target, int targetWidth, int targetHeight,
                   int targetRowLength);

  Context* context_ = nullptr;
  ScalerPixels source_;
  ScalerPixels target_;
  ScalerFilter filter_;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  int targetWidth_ = 0;
  int targetHeight_ = 0;
  // The packed path's 32-bit pictures, before and after enlarging.
  std::vector<std::uint8_t> wide_;
  std::vector<std::uint8_t> scaled_;
  AreaScaler shrink_;
};
