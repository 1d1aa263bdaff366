#pragma once
// The camera's renderer: keeps the newest camera picture as the 640 x 480 camera frame (bytes
// red, green, blue, alpha, bottom row first), converted from whichever uncompressed format the
// camera delivers. A pacer holds the conversions near 15 a second.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "FramePacer.h"
#include "FrameScaler.h"
#include "dshow/Renderer.h"

inline constexpr int kCamFrameRowBytes = 640 * 4;
inline constexpr int kCamFrameBytes = kCamFrameRowBytes * 480;

// {0A4A504B-2339-4291-805D-C31B837FF48A}
inline constexpr CLSID CLSID_CvtbRenderFilter = {
    0x0A4A504B, 0x2339, 0x4291, {0x80, 0x5D, 0xC3, 0x1B, 0x83, 0x7F, 0xF4, 0x8A}};

class CRenderFilter : public CBaseRenderer {
 public:
  // The conversion a subtype gets; the numbers are the ones the log names.
  enum Kind {
    kRgb24 = 0,
    kIyuv = 1,
    kRgb32 = 2,
    kYv12 = 3,
    kUyvy = 8,
    kYuy2 = 9,
    kYvyu = 10,
    kI420 = 11,
    kOther = 12,
  };

  CRenderFilter(HRESULT* result, FramePacer::Clock clock = {});
  ~CRenderFilter() override;

  // A copy of the newest camera frame and its sample times; false (times -1) while the
  // connection's format is not one the filter converts or no picture came yet.
  bool CopyNewestFrame(std::uint8_t* out, std::int64_t* start, std::int64_t* stop);

  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT SetMediaType(const CMediaType* mt) override;
  HRESULT DoRenderSample(IMediaSample* sample) override;
  void OnReceiveFirstSample(IMediaSample* sample) override;
  // A camera's picture is shown when it comes, not at its time stamp.
  HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) override {
    return S_OK;
  }

  static Kind KindOf(const GUID& subtype);
  static const char* KindName(Kind kind);
  // Bytes a sample of the kind holds at a size (RGB rows padded to 4 bytes); 0 for kOther.
  static long ExpectedLength(Kind kind, int width, int height);

 private:
  void Prepare(Kind kind, int width, int height);
  void Convert(const std::uint8_t* data);

  std::mutex lock_;
  Kind kind_ = kOther;
  int width_ = 0;
  int height_ = 0;
  bool accepted_ = false;
  bool haveFrame_ = false;
  std::vector<std::uint8_t> camFrame_;   // 640 x 480 x 4
  std::vector<std::uint8_t> converted_;  // width x height x 3 (converting kinds)
  std::vector<std::uint8_t> scratch_;    // YVYU turned into YUY2
  std::vector<std::uint8_t> fit_;        // fitted picture or 4:3 canvas
  int fitWidth_ = 0;
  int fitHeight_ = 0;
  std::unique_ptr<FrameScaler> scaler_;
  std::int64_t start_ = -1;
  std::int64_t stop_ = -1;
  FramePacer pacer_;
};
