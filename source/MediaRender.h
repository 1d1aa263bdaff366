#pragma once
// The media file's renderer: keeps the newest decoded picture in its own size as red, green,
// blue rows (padded to 4 bytes), bottom row first, with its media times. A pacer holds the
// conversions near 15 a second.
#include <cstdint>
#include <mutex>
#include <vector>

#include "FramePacer.h"
#include "dshow/Renderer.h"

// {5D06D8B8-3AA3-4699-AF7A-7207B5315057}
inline constexpr CLSID CLSID_CvtbMediaRender = {
    0x5D06D8B8, 0x3AA3, 0x4699, {0x8A, 0x7F, 0x72, 0x07, 0xB5, 0x31, 0x50, 0x57}};

class CMediaRender : public CBaseRenderer {
 public:
  enum Kind { kRgb24, kIyuv, kRgb32, kYv12, kUyvy, kYuy2, kYvyu, kNv12, kOther };

  explicit CMediaRender(HRESULT* result);

  // The newest picture (rows of PaddedRowBytes(width, 3)) and its size and times; false (times
  // -1) before the first picture or for a format it does not convert.
  bool CopyPicture(std::vector<std::uint8_t>* out, int* width, int* height, std::int64_t* start,
                   std::int64_t* stop);
  // The size of the connection's pictures (0 x 0 before one).
  void CurrentSize(int* width, int* height);

  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT SetMediaType(const CMediaType* mt) override;
  HRESULT DoRenderSample(IMediaSample* sample) override;

 private:
  void Convert(const std::uint8_t* data);

  std::mutex lock_;
  Kind kind_ = kOther;
  int width_ = 0;
  int height_ = 0;
  int strideBytes_ = 0;  // of the sample's rows (packed kinds) or luma rows (planar)
  std::vector<std::uint8_t> picture_;
  std::vector<std::uint8_t> scratch_;
  std::vector<std::uint8_t> repacked_;  // planar rows at the converted width
  int nv12Pad_ = 0;                     // columns added to an NV12 width
  bool have_ = false;
  std::int64_t start_ = -1;
  std::int64_t stop_ = -1;
  FramePacer pacer_;
};
