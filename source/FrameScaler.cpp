/*
 * Converts and resizes frames between packed RGB, YUV and 32-bit formats. Same-format RGB24 or
 * BGR24 pairs go through ScalePacked, which copies, averages through shrink_ or enlarges through
 * pixman. Every other pair goes through a libswscale context cached with the four sizes it was
 * made for and rebuilt when any of them changes. Layout gives plane offsets and row lengths,
 * taking a YUV 4:2:0 picture as three contiguous planes.
 */
#include "FrameScaler.h"

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <pixman.h>

#include <cstring>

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
    case ScalerPixels::kRgba:
      return AV_PIX_FMT_RGBA;
    case ScalerPixels::kBgra:
      return AV_PIX_FMT_BGRA;
    case ScalerPixels::kYuyv:
      return AV_PIX_FMT_YUYV422;
    case ScalerPixels::kUyvy:
      return AV_PIX_FMT_UYVY422;
    case ScalerPixels::kRgb24:
      break;
  }
  // kRgb24, and any value the switch does not list, map to RGB24.
  return AV_PIX_FMT_RGB24;
}

}  // namespace

// The engine's context under the scaler's own name.
struct FrameScaler::Context {
  // Context has no data of its own: the pointer held is the engine's, cast back for every
  // libswscale call.
  static SwsContext* Engine(Context* c) { return reinterpret_cast<SwsContext*>(c); }
  static Context* Own(SwsContext* c) { return reinterpret_cast<Context*>(c); }
};

FrameScaler::FrameScaler(ScalerPixels source, ScalerPixels target, ScalerFilter filter)
    : source_(source), target_(target), filter_(filter) {}

// sws_freeContext accepts null, so a scaler that never made a context frees nothing.
FrameScaler::~FrameScaler() { sws_freeContext(Context::Engine(context_)); }

FrameScaler::Planes FrameScaler::Layout(ScalerPixels format, int width, int height, int rowLength) {
  Planes p;
  if (format == ScalerPixels::kYuv420p) {
    // Worked: 640 x 480 gives a 640-byte luma row, 320-byte chroma rows and planes at 0, 307200
    // and 384000; the caller's row length is not used for this format.
    p.rowLength[0] = width;
    p.rowLength[1] = p.rowLength[2] = width / 2;
    p.offset[1] = width * height;
    p.offset[2] = p.offset[1] + width * height / 4;
  } else {
    // Packed formats have one plane at offset 0 with the caller's row length.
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
  // Only RGB24 to RGB24 and BGR24 to BGR24 take the packed path; a change of byte order goes
  // through libswscale.
  if (source_ == target_ && (source_ == ScalerPixels::kRgb24 || source_ == ScalerPixels::kBgr24))
    return ScalePacked(source, sourceWidth, sourceHeight, sourceRowLength, target, targetWidth,
                       targetHeight, targetRowLength);
  // Formats and filter are fixed at construction, so a new context is needed only when a size
  // changed.
  if (context_ == nullptr || sourceWidth != sourceWidth_ || sourceHeight != sourceHeight_ ||
      targetWidth != targetWidth_ || targetHeight != targetHeight_) {
    sws_freeContext(Context::Engine(context_));
    // kBilinear gives SWS_BILINEAR; any other filter gives SWS_FAST_BILINEAR.
    const int flags = filter_ == ScalerFilter::kBilinear ? SWS_BILINEAR : SWS_FAST_BILINEAR;
    context_ = Context::Own(sws_getContext(sourceWidth, sourceHeight, PixelFormat(source_),
                                           targetWidth, targetHeight, PixelFormat(target_), flags,
                                           nullptr, nullptr, nullptr));
    sourceWidth_ = sourceWidth;
    sourceHeight_ = sourceHeight;
    targetWidth_ = targetWidth;
    targetHeight_ = targetHeight;
  }
  // A context that could not be made returns false; as a null context always rebuilds, the next
  // call tries again.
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
  // Success means libswscale reported exactly targetHeight output rows.
  return sws_scale(Context::Engine(context_), src, srcStride, 0, sourceHeight, dst, dstStride) ==
         targetHeight;
}

// Scaling treats the three channels alike, so either byte order goes through unchanged. An
// enlarged picture goes through 32-bit pictures that pixman interpolates with SIMD: its bilinear
// filter keeps flat areas exact and differs from libswscale's by a few levels at most on natural
// pictures (sharp edges fall half a pixel apart at most). Two by two pixels are too few for a
// picture shrunk more than 2:1 (thin strokes would fall between them): a picture shrunk along
// either axis is averaged over each target pixel's area instead.
bool FrameScaler::ScalePacked(const std::uint8_t* source, int sourceWidth, int sourceHeight,
                              int sourceRowLength, std::uint8_t* target, int targetWidth,
                              int targetHeight, int targetRowLength) {
  // Only the pixel bytes of each row are copied; bytes past them in the target rows are left as
  // they were.
  const size_t rowBytes = static_cast<size_t>(sourceWidth) * 3;
  if (sourceWidth == targetWidth && sourceHeight == targetHeight) {
    for (int row = 0; row < sourceHeight; ++row)
      std::memcpy(target + static_cast<size_t>(row) * targetRowLength,
                  source + static_cast<size_t>(row) * sourceRowLength, rowBytes);
    return true;
  }
  // Shrinking along either axis sends the whole picture to area averaging even when the other axis
  // grows, as in 640x480 to 320x960.
  if (targetWidth < sourceWidth || targetHeight < sourceHeight) {
    shrink_.Scale(source, sourceWidth, sourceHeight, sourceRowLength, target, targetWidth,
                  targetHeight, targetRowLength);
    return true;
  }
  // The 32-bit buffers are members resized per call, so their storage is reused across frames of
  // the same size.
  wide_.resize(static_cast<size_t>(sourceWidth) * static_cast<size_t>(sourceHeight) * 4);
  scaled_.resize(static_cast<size_t>(targetWidth) * static_cast<size_t>(targetHeight) * 4);
  // The 24-bit rows, at the caller's row length, are widened to four bytes per pixel in tightly
  // packed rows.
  if (libyuv::RGB24ToARGB(source, sourceRowLength, wide_.data(), sourceWidth * 4, sourceWidth,
                          sourceHeight) != 0)
    return false;
  pixman_image_t* from =
      pixman_image_create_bits(PIXMAN_x8r8g8b8, sourceWidth, sourceHeight,
                               reinterpret_cast<std::uint32_t*>(wide_.data()), sourceWidth * 4);
  pixman_image_t* to =
      pixman_image_create_bits(PIXMAN_x8r8g8b8, targetWidth, targetHeight,
                               reinterpret_cast<std::uint32_t*>(scaled_.data()), targetWidth * 4);
  const bool made = from != nullptr && to != nullptr;
  if (made) {
    pixman_transform_t scale;
    // The transform maps target coordinates to source ones, hence source over target: 320 to 640
    // wide gives 0.5, each target pixel stepping half a source pixel.
    pixman_transform_init_scale(
        &scale,
        pixman_double_to_fixed(static_cast<double>(sourceWidth) / static_cast<double>(targetWidth)),
        pixman_double_to_fixed(static_cast<double>(sourceHeight) /
                               static_cast<double>(targetHeight)));
    pixman_image_set_transform(from, &scale);
    pixman_image_set_filter(from, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // The edge pixels stand for what lies beyond them, as in libswscale.
    pixman_image_set_repeat(from, PIXMAN_REPEAT_PAD);
    // PIXMAN_OP_SRC overwrites the whole target area with the filtered source.
    pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, targetWidth,
                             targetHeight);
  }
  // Both images only wrap the member buffers, so unreferencing them frees no pixel data.
  if (from != nullptr) pixman_image_unref(from);
  if (to != nullptr) pixman_image_unref(to);
  // The fourth byte is dropped as the pixels are packed back into 24-bit rows at the caller's row
  // length.
  return made && libyuv::ARGBToRGB24(scaled_.data(), targetWidth * 4, target, targetRowLength,
                                     targetWidth, targetHeight) == 0;
}
