#pragma once
// Size and pixel-format changes of whole pictures over libswscale. The context is kept between
// calls and rebuilt only when one of the four sizes changes.
#include <cstdint>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

class FrameScaler {
 public:
  // Filter flags as libswscale's (SWS_FAST_BILINEAR by default; every caller sets SWS_BILINEAR).
  FrameScaler(AVPixelFormat source, AVPixelFormat target, int flags = SWS_FAST_BILINEAR);
  ~FrameScaler();
  FrameScaler(const FrameScaler&) = delete;
  FrameScaler& operator=(const FrameScaler&) = delete;

  // Row lengths are in bytes for packed formats; planar 4:2:0 is Y (width x height), then U,
  // then V, each chroma row width / 2 bytes, and its row length argument is ignored. True when
  // the whole target height was produced.
  bool Scale(const std::uint8_t* source, int sourceWidth, int sourceHeight, int sourceRowLength,
             std::uint8_t* target, int targetWidth, int targetHeight, int targetRowLength);

  AVPixelFormat SourceFormat() const { return source_; }
  AVPixelFormat TargetFormat() const { return target_; }

 private:
  struct Planes {
    int offset[3] = {0, 0, 0};
    int rowLength[3] = {0, 0, 0};
  };
  static Planes Layout(AVPixelFormat format, int width, int height, int rowLength);

  SwsContext* context_ = nullptr;
  AVPixelFormat source_;
  AVPixelFormat target_;
  int flags_;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  int targetWidth_ = 0;
  int targetHeight_ = 0;
};
