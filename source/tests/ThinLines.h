#pragma once
// Pictures of 1-pixel light lines on a dark ground, and how strongly each line still shows once
// a picture is shrunk, beside libswscale's bilinear shrink of the same picture.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace thinlines {

constexpr std::uint8_t kGround = 40;
constexpr std::uint8_t kLight = 220;

struct Picture {
  int width = 0;
  int height = 0;
  int rowLength = 0;
  bool down = false;    // lines from top to bottom, else from left to right
  std::vector<int> at;  // each line's column (down) or row
  std::vector<std::uint8_t> bytes;
};

// Lines 13 pixels apart: 13 shares no factor with the ratios tried, so the lines fall on every
// place of a target pixel's footprint. None lies within 6 pixels of the picture's edges.
inline Picture Lines(int width, int height, bool down) {
  Picture p{width, height, (width * 3 + 3) & ~3, down, {}, {}};
  p.bytes.assign(static_cast<size_t>(p.rowLength) * height, kGround);
  const int length = down ? width : height;
  for (int at = 6; at < length - 6; at += 13) p.at.push_back(at);
  for (int at : p.at) {
    if (down) {
      for (int y = 0; y < height; ++y)
        std::fill_n(&p.bytes[static_cast<size_t>(y) * p.rowLength + at * 3], 3, kLight);
    } else {
      std::fill_n(&p.bytes[static_cast<size_t>(at) * p.rowLength], width * 3, kLight);
    }
  }
  return p;
}

// How far above the ground each line stands in a shrunk picture (packed rows): the lightest of
// the target pixels around where the line lands, along the middle row or column.
inline std::vector<int> Contrasts(const Picture& p, const std::uint8_t* shrunk, int width,
                                  int height, int rowLength) {
  const int from = p.down ? p.width : p.height;
  const int to = p.down ? width : height;
  std::vector<int> out;
  for (int at : p.at) {
    const double lands = (at + 0.5) * to / from - 0.5;
    const int lo = std::max(0, static_cast<int>(std::floor(lands)) - 1);
    const int hi = std::min(to - 1, static_cast<int>(std::ceil(lands)) + 1);
    int lightest = 0;
    for (int t = lo; t <= hi; ++t) {
      const int x = p.down ? t : width / 2;
      const int y = p.down ? height / 2 : t;
      lightest = std::max(lightest, static_cast<int>(shrunk[y * rowLength + x * 3 + 1]));
    }
    out.push_back(lightest - kGround);
  }
  return out;
}

// libswscale's bilinear shrink of the picture, packed rows.
inline std::vector<std::uint8_t> ShrunkByLibswscale(const Picture& p, int width, int height) {
  std::vector<std::uint8_t> out(static_cast<size_t>(width) * height * 3);
  SwsContext* ctx = sws_getContext(p.width, p.height, AV_PIX_FMT_RGB24, width, height,
                                   AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  const std::uint8_t* src[1] = {p.bytes.data()};
  const int srcStride[1] = {p.rowLength};
  std::uint8_t* dst[1] = {out.data()};
  const int dstStride[1] = {width * 3};
  if (ctx == nullptr || sws_scale(ctx, src, srcStride, 0, p.height, dst, dstStride) != height)
    out.clear();
  sws_freeContext(ctx);
  return out;
}

}  // namespace thinlines
