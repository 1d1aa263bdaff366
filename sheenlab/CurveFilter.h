#pragma once
// Tone curve: a spline per channel, sampled into a 256-entry lookup texture.
#include <array>
#include <cstdint>
#include <vector>

#include "Filter.h"

namespace e {

// The 256 values of one channel's curve through the points (x, y pairs, in the order given).
std::array<double, 256> CurveValues(const std::vector<double>& points);

class GPUImageCurveFilter : public GPUImageFilter {
 public:
  GPUImageCurveFilter();
  ~GPUImageCurveFilter() override;

  bool Initialize() override;
  void Render(const GLfloat* vertices, const GLfloat* textureCoordinates) override;

  // Channel 0 to 3 (red, green, blue, alpha) or 4 (red, green and blue); null points or a
  // negative count restore the identity curve on all four.
  void SetCurve(int channel, const double* points, int count);
  // 256 entries of R, G, B, A.
  const std::array<std::uint8_t, 1024>& Table() const { return table_; }
  bool TableDirty() const { return dirty_; }

 protected:
  void BindInputTextures() override;

 private:
  void SetIdentity();
  void SetChannel(int channel, const double* points, int count);
  void BuildTable();

  GLuint lookupTexture_ = 0;
  GLint curveTextureUniform_ = -1;
  std::vector<double> points_[4];
  int counts_[4] = {0, 0, 0, 0};
  std::array<std::uint8_t, 1024> table_{};
  bool dirty_ = true;
};

}  // namespace e
