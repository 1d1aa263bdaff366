#pragma once
// Shaders colour what a paint fills; the linear gradient is the one kind there is.
#include <vector>

#include "skia/SkTypes.h"

class SK_API SkShader : public SkRefCnt {
 public:
  enum TileMode { kClamp_TileMode, kRepeat_TileMode, kMirror_TileMode };

  struct Stop {
    SkScalar pos;
    SkColor color;
  };
  const SkPoint* points() const { return fPoints; }
  const std::vector<Stop>& stops() const { return fStops; }
  TileMode tileMode() const { return fMode; }

 private:
  friend class SkGradientShader;
  SkShader() = default;
  SkPoint fPoints[2]{};
  std::vector<Stop> fStops;
  TileMode fMode = kClamp_TileMode;
};

class SK_API SkGradientShader {
 public:
  // From pts[0] to pts[1] through count colours; pos null spaces them evenly. A new shader
  // (one reference, the caller's), or null for fewer than two colours.
  static SkShader* CreateLinear(const SkPoint pts[2], const SkColor colors[], const SkScalar pos[],
                                int count, SkShader::TileMode mode);
};
