/*
 * Fits a source's picture into the 640 x 480 composed frame. FitSize picks the aspect-kept size,
 * and PaddedRowBytes gives the row length that every buffer here uses, rounded up to 4 bytes.
 * Letterbox centres a fitted picture in a filled frame. ScaleIntoFrame ties these together: in
 * stretch mode the scaler writes the frame directly; otherwise it scales into fitBuffer_ at the
 * fitted size, then letterboxes with 3 bytes per pixel.
 */
#include "BaseSource.h"

#include <cstring>

void FitSize(int w, int h, int* fitWidth, int* fitHeight) {
  *fitWidth = kFrameWidth;
  *fitHeight = kFrameHeight;
  if (w <= 0 || h <= 0) return;
  // 1.3333334 is 640 / 480, and the tolerance lets near-4:3 pictures fill the frame. For 1920 x
  // 1080, r is about 0.44, so the height becomes 1080 * 640 / 1920 = 360 and Letterbox skips (480
  // - 360) / 2 = 60 rows.
  const float r = static_cast<float>(w) / static_cast<float>(h) - 1.3333334f;
  if (r > 0.0001f) {
    *fitHeight = h * kFrameWidth / w;
  } else if (r < -0.0001f) {
    *fitWidth = w * kFrameHeight / h;
  }
}

// Example: 5 pixels of 3 bytes is 15 bytes, and (15 + 3) & ~3 gives 16.
int PaddedRowBytes(int width, int bytesPerPixel) { return (width * bytesPerPixel + 3) & ~3; }

void Letterbox(const std::uint8_t* fitted, int fitWidth, int fitHeight, int bytesPerPixel,
               bool reverseRows, std::uint8_t* frame, int frameWidth, int frameHeight) {
  const int frameRow = PaddedRowBytes(frameWidth, bytesPerPixel);
  std::memset(frame, kLetterboxFill, static_cast<size_t>(frameRow) * frameHeight);
  const int rowBytes = PaddedRowBytes(fitWidth, bytesPerPixel);
  auto sourceRow = [&](int row) {
    return fitted + static_cast<size_t>(reverseRows ? fitHeight - 1 - row : row) * rowBytes;
  };
  if (fitWidth == frameWidth && fitHeight <= frameHeight) {
    const int skip = (frameHeight - fitHeight) / 2;
    for (int row = 0; row < fitHeight; ++row)
      std::memcpy(frame + static_cast<size_t>(skip + row) * frameRow, sourceRow(row),
                  static_cast<size_t>(frameRow));
  } else if (fitHeight == frameHeight && fitWidth < frameWidth) {
    // A 480 x 640 picture fits as 360 x 480: the left offset is (640 - 360) / 2 = 140 pixels, or
    // 420 bytes, and copy = min(1080, 1500) = 1080.
    const int left = (frameWidth - fitWidth) / 2 * bytesPerPixel;
    // The padded length, but never past the frame row.
    const int copy = rowBytes <= frameRow - left ? rowBytes : frameRow - left;
    for (int row = 0; row < frameHeight; ++row)
      std::memcpy(frame + static_cast<size_t>(row) * frameRow + left, sourceRow(row),
                  static_cast<size_t>(copy));
  }
}

bool BaseSource::ScaleIntoFrame(const std::uint8_t* picture, int width, int height, int rowBytes,
                                std::uint8_t* frame) {
  if (scaler_ == nullptr || picture == nullptr || width <= 0 || height <= 0) return false;
  if (fitMode_ == kStretch)
    return scaler_->Scale(picture, width, height, rowBytes, frame, kFrameWidth, kFrameHeight,
                          kFrameRowBytes);
  int fw = 0, fh = 0;
  FitSize(width, height, &fw, &fh);
  // Remade on any change of the fitted size: a buffer of an older size would be overrun.
  if (fw != fitWidth_ || fh != fitHeight_ || fitBuffer_.empty()) {
    fitWidth_ = fw;
    fitHeight_ = fh;
    fitBuffer_.assign(static_cast<size_t>(PaddedRowBytes(fw, 3)) * fh, 0);
  }
  if (!scaler_->Scale(picture, width, height, rowBytes, fitBuffer_.data(), fw, fh,
                      PaddedRowBytes(fw, 3)))
    return false;
  Letterbox(fitBuffer_.data(), fw, fh, 3, false, frame);
  return true;
}
