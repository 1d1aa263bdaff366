#pragma once
// Mask filters: a paint that carries one has the coverage of what it draws passed through the
// filter first, so the filter decides how strongly each pixel is painted.
#include "skia/SkFlattenable.h"
#include "skia/SkTypes.h"

struct SK_API SkMask {
  enum Format { kBW_Format, kA8_Format, k3D_Format, kARGB32_Format, kLCD16_Format };

  uint8_t* fImage = nullptr;
  SkIRect fBounds{0, 0, 0, 0};
  uint32_t fRowBytes = 0;
  Format fFormat = kA8_Format;

  size_t computeImageSize() const {
    return static_cast<size_t>(fRowBytes) * static_cast<size_t>(fBounds.height());
  }
  static uint8_t* AllocImage(size_t size);
  static void FreeImage(void* image);
};

// Only the identity is ever used here; kept for the filter's signature.
class SK_API SkMatrix {
 public:
  static const SkMatrix& I();
};

class SK_API SkMaskFilter : public SkFlattenable {
 public:
  virtual SkMask::Format getFormat() const = 0;
  // Fills dst (allocating its image with SkMask::AllocImage) from src; false refuses.
  virtual bool filterMask(SkMask* dst, const SkMask& src, const SkMatrix& matrix,
                          SkIPoint* margin) const = 0;
};
