#pragma once
// A producer of composed-format frames for one display window. The window calls it under its
// lock, from the writer thread (frames) and the caller thread (everything else).
#include <cstdint>
#include <memory>
#include <vector>

#include "FrameScaler.h"
#include "VideoType.h"

// Fill byte of the bars around a letterboxed picture.
inline constexpr std::uint8_t kLetterboxFill = 0x67;

// The size a w x h picture takes inside 640 x 480 when its aspect is kept.
void FitSize(int w, int h, int* fitWidth, int* fitHeight);
// Rows of `width` pixels of `bytesPerPixel`, rounded up to 4 bytes.
int PaddedRowBytes(int width, int bytesPerPixel);
// Fills the frame (640 x 480 unless told, rows padded to 4 bytes) with the fill byte and places
// the fitted picture (rows padded likewise) in its middle. With `reverseRows` the picture's rows
// go in the opposite order. A fitted size that spans neither the frame's width nor its height
// leaves the frame as it was.
void Letterbox(const std::uint8_t* fitted, int fitWidth, int fitHeight, int bytesPerPixel,
               bool reverseRows, std::uint8_t* frame, int frameWidth = kFrameWidth,
               int frameHeight = kFrameHeight);

class BaseSource {
 public:
  BaseSource() = default;
  virtual ~BaseSource() = default;
  BaseSource(const BaseSource&) = delete;
  BaseSource& operator=(const BaseSource&) = delete;

  // The current frame and its length, or null when there is nothing new to show. Start and
  // stop are sample times in 100 ns units, -1 when the source has none.
  virtual const unsigned char* GetFrame(int* len, std::int64_t* start, std::int64_t* stop) = 0;
  videotype GetType() const { return type_; }
  // True when every frame is the first one, so a reader may keep its first copy.
  virtual bool Still() const { return false; }

 protected:
  enum FitMode { kStretch = 1, kKeepAspect = 2 };

  // Scales a packed picture into the 640 x 480 frame by the fit mode through the source's
  // scaler: stretched, or fitted and letterboxed.
  bool ScaleIntoFrame(const std::uint8_t* picture, int width, int height, int rowBytes,
                      std::uint8_t* frame);

  videotype type_ = kVideoNone;
  int fitMode_ = kStretch;
  int fitWidth_ = 0;
  int fitHeight_ = 0;
  std::vector<std::uint8_t> fitBuffer_;
  std::unique_ptr<FrameScaler> scaler_;
};
