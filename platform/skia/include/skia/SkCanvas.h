#pragma once
// The canvas draws into the pixels of an SkBitmap (premultiplied ARGB, the byte order of a
// 32-bit DIB). It may serve as a base class whose constructor sets the bitmap afterwards.
#include <cstddef>

#include "skia/SkBitmap.h"
#include "skia/SkPaint.h"
#include "skia/SkTypes.h"

class SK_API SkCanvas {
 public:
  SkCanvas() = default;
  explicit SkCanvas(const SkBitmap& bitmap) { setBitmapDevice(bitmap); }
  SkCanvas(const SkCanvas&) = delete;
  SkCanvas& operator=(const SkCanvas&) = delete;
  virtual ~SkCanvas();

  // Draws into this bitmap's pixels from now on; what they hold is not known, so all of them
  // count as drawn.
  void setBitmapDevice(const SkBitmap& bitmap) {
    fBitmap = bitmap;
    fDrawn = SkIRect::MakeWH(bitmap.width(), bitmap.height());
  }
  const SkBitmap& getDeviceBitmap() const { return fBitmap; }

  void drawColor(SkColor color, SkXfermode::Mode mode = SkXfermode::kSrcOver_Mode);
  void clear(SkColor color) { drawColor(color, SkXfermode::kSrc_Mode); }
  void drawPaint(const SkPaint& paint);
  void drawRect(const SkRect& rect, const SkPaint& paint);
  void drawLine(SkScalar x0, SkScalar y0, SkScalar x1, SkScalar y1, const SkPaint& paint);
  // The bitmap's top-left corner at (left, top) rounded to whole pixels.
  void drawBitmap(const SkBitmap& bitmap, SkScalar left, SkScalar top,
                  const SkPaint* paint = nullptr);
  // The source rectangle (the whole bitmap when null) scaled into dst.
  void drawBitmapRect(const SkBitmap& bitmap, const SkIRect* src, const SkRect& dst,
                      const SkPaint* paint = nullptr);
  // Text in the paint's encoding; y is the baseline.
  void drawText(const void* text, size_t byteLength, SkScalar x, SkScalar y, const SkPaint& paint);

  // The device pixels the calls above may have changed since the last resetDrawnBounds(), so
  // that a caller can undo a frame by clearing only that; empty when none. Pixels written past
  // the canvas (straight into the bitmap's memory) are not counted.
  SkIRect drawnBounds() const { return fDrawn; }
  void resetDrawnBounds() { fDrawn = SkIRect::MakeLTRB(0, 0, 0, 0); }

 protected:
  // Adds an area (clipped to the device) to the drawn bounds.
  void noteDrawn(const SkIRect& area);

 private:
  SkBitmap fBitmap;
  SkIRect fDrawn = SkIRect::MakeLTRB(0, 0, 0, 0);
};
