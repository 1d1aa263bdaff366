#include "FrameScaler.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

AVPixelFormat PixelFormat(ScalerPixels pixels) {
  switch (pixels) {
    case ScalerPixels::kBgr24:
      return AV_PIX_FMT_BGR24;
    case ScalerPixels::kYuv420p:
      return AV_PIX_FMT_YUV420P;
    case ScalerPixels::kRgb24:
      break;
  }
  return AV_PIX_FMT_RGB24;
}

}  // namespace

// The engine's context under the scaler's own name.
struct FrameScaler::Context {
  static SwsContext* Engine(Context* c) { return reinterpret_cast<SwsContext*>(c); }
  static Context* Own(SwsContext* c) { return reinterpret_cast<Context*>(c); }
};

FrameScaler::FrameScaler(ScalerPixels source, ScalerPixels target, ScalerFilter filter)
    : source_(source), target_(target), filter_(filter) {}

FrameScaler::~FrameScaler() { sws_freeContext(Context::Engine(context_)); }

FrameScaler::Planes FrameScaler::Layout(ScalerPixels format, int width, int height, int rowLength) {
  Planes p;
  if (format == ScalerPixels::kYuv420p) {
    p.rowLength[0] = width;
    p.rowLength[1] = p.rowLength[2] = width / 2;
    p.offset[1] = width * height;
    p.offset[2] = p.offset[1] + width * height / 4;
  } else {
    p.rowLength[0] = rowLength;
  }
  return p;
}

bool FrameScaler::Scale(const std::uint8_t* source, int sourceWidth, int sourceHeight,
                        int sourceRowLength, std::uint8_t* target, int targetWidth,
                        int targetHeight, int targetRowLength) {
  if (source == nullptr || target == nullptr || sourceWidth <= 0 || sourceHeight <= 0 ||
      targetWidth <= 0 || targetHeight <= 0)
    return false;
  if (context_ == nullptr || sourceWidth != sourceWidth_ || sourceHeight != sourceHeight_ ||
      targetWidth != targetWidth_ || targetHeight != targetHeight_) {
    sws_freeContext(Context::Engine(context_));
    const int flags = filter_ == ScalerFilter::kBilinear ? SWS_BILINEAR : SWS_FAST_BILINEAR;
    context_ = Context::Own(sws_getContext(sourceWidth, sourceHeight, PixelFormat(source_),
                                           targetWidth, targetHeight, PixelFormat(target_), flags,
                                           nullptr, nullptr, nullptr));
    sourceWidth_ = sourceWidth;
    sourceHeight_ = sourceHeight;
    targetWidth_ = targetWidth;
    targetHeight_ = targetHeight;
  }
  if (context_ == nullptr) return false;
  const Planes in = Layout(source_, sourceWidth, sourceHeight, sourceRowLength);
  const Planes out = Layout(target_, targetWidth, targetHeight, targetRowLength);
  const std::uint8_t* src[4] = {source + in.offset[0], nullptr, nullptr, nullptr};
  std::uint8_t* dst[4] = {target + out.offset[0], nullptr, nullptr, nullptr};
  if (source_ == ScalerPixels::kYuv420p) {
    src[1] = source + in.offset[1];
    src[2] = source + in.offset[2];
  }
  if (target_ == ScalerPixels::kYuv420p) {
    dst[1] = target + out.offset[1];
    dst[2] = target + out.offset[2];
  }
  const int srcStride[4] = {in.rowLength[0], in.rowLength[1], in.rowLength[2], 0};
  const int dstStride[4] = {out.rowLength[0], out.rowLength[1], out.rowLength[2], 0};
  return sws_scale(Context::Engine(context_), src, srcStride, 0, sourceHeight, dst, dstStride) ==
         targetHeight;
}
