#pragma once
// Writes bitmaps to image files.
#include "skia/SkBitmap.h"

class SK_API SkImageEncoder {
 public:
  enum Type { kPNG_Type };
  // PNG with alpha; quality is ignored for PNG. False when the file cannot be written.
  static bool EncodeFile(const char file[], const SkBitmap& bitmap, Type type, int quality);
};
