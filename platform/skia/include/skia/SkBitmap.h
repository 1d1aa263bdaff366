#pragma once
// A 32-bit premultiplied picture: width x height SkPMColor pixels, rows top first. Its pixels
// are either its own (allocPixels) or memory that someone else keeps alive (setPixels). Copies
// of a bitmap share its pixels; copyTo makes a deep copy.
#include <memory>

#include "skia/SkTypes.h"

class SK_API SkBitmap {
 public:
  enum Config { kNo_Config, kARGB_8888_Config };

  SkBitmap() = default;
  SkBitmap(const SkBitmap&) = default;
  SkBitmap& operator=(const SkBitmap&) = default;
  ~SkBitmap() = default;

  // Sets the shape and drops the pixels; rowBytes 0 means 4 x width.
  void setConfig(Config config, int width, int height, size_t rowBytes = 0);
  void setPixels(void* pixels);  // borrowed: the owner keeps them alive
  bool allocPixels();            // zeroed pixels of the bitmap's own
  void reset();                  // no shape, no pixels
  void lockPixels() const {}
  void unlockPixels() const {}

  Config config() const { return fConfig; }
  int width() const { return fWidth; }
  int height() const { return fHeight; }
  size_t rowBytes() const { return fRowBytes; }
  size_t getSize() const { return fRowBytes * static_cast<size_t>(fHeight); }
  bool empty() const { return fWidth == 0 || fHeight == 0; }
  bool isNull() const { return fPixels == nullptr; }
  bool drawsNothing() const { return empty() || isNull(); }
  void* getPixels() const { return fPixels; }
  SkPMColor* getAddr32(int x, int y) const;
  // The pixel unpremultiplied.
  SkColor getColor(int x, int y) const;

  // Fills every pixel with the colour (premultiplied).
  void eraseColor(SkColor color) const;
  void eraseARGB(unsigned a, unsigned r, unsigned g, unsigned b) const {
    eraseColor(SkColorSetARGB(a, r, g, b));
  }
  // A deep copy with pixels of dst's own; false when this bitmap has no pixels.
  bool copyTo(SkBitmap* dst, Config config = kARGB_8888_Config) const;

 private:
  Config fConfig = kNo_Config;
  int fWidth = 0;
  int fHeight = 0;
  size_t fRowBytes = 0;
  void* fPixels = nullptr;
  std::shared_ptr<uint8_t[]> fStorage;
};
