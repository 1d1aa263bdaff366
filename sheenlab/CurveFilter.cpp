/*
 * Turns per-channel control points into a 256-entry RGBA byte table and uploads it as a 256x1
 * texture that the curve fragment shader samples on unit 3. SetCurve stores the points of one or
 * three channels, then BuildTable recomputes every channel through CurveValues and marks the table
 * dirty. Render uploads the table only while it is dirty, so several SetCurve calls between frames
 * cost one upload. CurveValues holds the ends flat at the first and last point, joins each
 * neighbouring pair with a cubic Bézier whose inner control values come from neighbour slopes, and
 * then pins each point's own entry.
 */
#include "CurveFilter.h"

#include <algorithm>
#include <cmath>

#include "Context.h"
#include "Log.h"
#include "Shaders.h"

namespace e {
namespace {

struct Point {
  double x;
  double y;
};

// Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3.
int Round(double x) { return x < 0 ? static_cast<int>(x - 0.5) : static_cast<int>(x + 0.5); }

// Table index of an x; points beyond 1 land on the last entry instead of past the table.
int IndexOf(double x) { return std::clamp(Round(255.0 * std::min(x, 1.0)), 0, 255); }

// Slope through a and b; where they share an x (points out of order) the pair's own slope.
double Slope(const Point& a, const Point& b, double pairSlope) {
  const double dx = b.x - a.x;
  return dx == 0.0 ? pairSlope : (b.y - a.y) / dx;
}

// NaN goes to 0 before the clamp. The cast truncates, so 0.5 becomes 127, not 128.
std::uint8_t ToByte(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::uint8_t>(std::clamp(v * 255.0, 0.0, 255.0));
}

}  // namespace

// Reads the values as (x, y) pairs, and a trailing odd value is ignored. A pair with negative x is
// dropped, and x above 1 is cut to 1. Here y is not clamped; ToByte clamps it later.
std::array<double, 256> CurveValues(const std::vector<double>& points) {
  std::array<double, 256> v;
  // A channel without a usable point keeps the identity.
  for (int k = 0; k < 256; ++k) v[k] = k / 255.0;
  std::vector<Point> valid;
  for (std::size_t i = 0; i + 1 < points.size(); i += 2)
    if (points[i] >= 0) valid.push_back({std::min(points[i], 1.0), points[i + 1]});
  if (valid.empty()) return v;

  const Point& first = valid.front();
  const Point& last = valid.back();
  // Entries before the first point take its y. With first x 0.2, IndexOf gives 51, so entries 0 to
  // 50 are set.
  for (int k = 0; k < IndexOf(first.x); ++k) v[k] = first.y;
  for (int k = IndexOf(last.x); k < 256; ++k) v[k] = last.y;

  const std::size_t n = valid.size();
  // Segments follow the given order. A pair whose x does not increase is skipped, so its range
  // keeps the identity or the flat ends.
  for (std::size_t j = 0; j + 1 < n; ++j) {
    const Point& p1 = valid[j];
    const Point& p2 = valid[j + 1];
    const bool firstPair = j == 0;
    const bool lastPair = j + 2 >= n;
    const Point& p0 = firstPair ? p1 : valid[j - 1];
    const Point& p3 = lastPair ? p2 : valid[j + 2];
    const double d = p2.x - p1.x;
    if (d <= 0) continue;
    const double own = (p2.y - p1.y) / d;
    double c1 = 0, c2 = 0;
    // With one segment, the control values sit at thirds of the rise, so y changes linearly across
    // it.
    if (firstPair && lastPair) {
      c1 = p1.y + (p2.y - p1.y) / 3.0;
      c2 = p1.y + 2.0 * (p2.y - p1.y) / 3.0;
    } else if (firstPair) {
      c2 = p2.y - Slope(p1, p3, own) * d / 3.0;
      c1 = p1.y + (c2 - p1.y) / 2.0;
    } else if (lastPair) {
      c1 = p1.y + Slope(p0, p2, own) * d / 3.0;
      c2 = p2.y + (c1 - p2.y) / 2.0;
    } else {
      c1 = p1.y + Slope(p0, p2, own) * d / 3.0;
      c2 = p2.y - Slope(p1, p3, own) * d / 3.0;
    }
    // With p1.x 0.2 and p2.x 0.6, start is 51 and steps is 102, so t = i/102 runs from 0 to 1 over
    // entries 51 to 153.
    const int start = Round(255.0 * p1.x);
    const int steps = Round(255.0 * d);
    for (int i = 0; i <= steps; ++i) {
      const int k = start + i;
      // Rounding both terms can overshoot. With p1.x 0.5 and d 0.5, start is 128 and steps is 128,
      // which would reach entry 256.
      if (k >= 256) break;
      const double t = i / (255.0 * d);
      const double u = 1.0 - t;
      const double y =
          u * u * u * p1.y + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p2.y;
      v[k] = std::clamp(y, 0.0, 1.0);
    }
  }
  // Each point's own entry takes its exact y. When several points share an index, the later point
  // wins.
  for (const Point& p : valid) v[IndexOf(p.x)] = p.y;
  return v;
}

// Building the identity table here makes Table() valid before Initialize.
GPUImageCurveFilter::GPUImageCurveFilter() { SetIdentity(); }

GPUImageCurveFilter::~GPUImageCurveFilter() {
  if (lookupTexture_ != 0) glDeleteTextures(1, &lookupTexture_);
}

bool GPUImageCurveFilter::Initialize() {
  if (!InitializeWithShaders(kDefaultVertexShader, kCurveFragmentShader)) return false;
  curveTextureUniform_ = program_->UniformIndex("curveImageTexture");
  // Resets all four channels, so any curve set before Initialize is replaced by the identity.
  SetIdentity();
  LogPrint(kLogDebug, "GPUImageCurveFilter initialize ok : %d", curveTextureUniform_);
  return true;
}

void GPUImageCurveFilter::SetIdentity() {
  // Nine pairs: (0,0), seven pairs with x -1 that CurveValues drops, and (1,1). The result is the
  // straight line from 0 to 1.
  static const double kIdentity[18] = {0,  0,  -1, -1, -1, -1, -1, -1, -1,
                                       -1, -1, -1, -1, -1, -1, -1, 1,  1};
  for (int c = 0; c < 4; ++c) SetChannel(c, kIdentity, 9);
  BuildTable();
}

void GPUImageCurveFilter::SetChannel(int channel, const double* points, int count) {
  counts_[channel] = count;
  // Copies 2 * count doubles, so the caller's array must hold that many.
  points_[channel].assign(points, points + 2 * static_cast<std::size_t>(count));
}

void GPUImageCurveFilter::SetCurve(int channel, const double* points, int count) {
  if (points == nullptr || count < 0) {
    SetIdentity();
    return;
  }
  // A channel outside 0 to 4 changes nothing, but the table is still rebuilt and re-uploaded.
  if (channel >= 0 && channel <= 3) {
    SetChannel(channel, points, count);
  } else if (channel == 4) {
    // Red, green and blue get the same points, and alpha is left as it was.
    for (int c = 0; c < 3; ++c) SetChannel(c, points, count);
  }
  BuildTable();
}

void GPUImageCurveFilter::BuildTable() {
  for (int c = 0; c < 4; ++c) {
    const std::array<double, 256> v = CurveValues(points_[c]);
    // Entry i of channel c lands at i*4+c, which matches the RGBA texels of the 256x1 texture.
    for (int i = 0; i < 256; ++i) table_[static_cast<std::size_t>(i * 4 + c)] = ToByte(v[i]);
  }
  dirty_ = true;
}

void GPUImageCurveFilter::Render(const GLfloat* vertices, const GLfloat* textureCoordinates) {
  program_->Use();
  FetchOutputFramebuffer(outputFramebuffer_);
  // The texture name is made on the first upload. Each later dirty frame re-specifies the whole
  // image.
  if (dirty_) {
    if (lookupTexture_ == 0) glGenTextures(1, &lookupTexture_);
    glBindTexture(GL_TEXTURE_2D, lookupTexture_);
    // Linear filtering blends neighbouring entries, and clamp-to-edge keeps the last entry from
    // mixing with the first.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, table_.data());
    dirty_ = false;
  }
  SetUniforms(0);
  // No clear: the quad covers every pixel, and the target has no depth buffer.
  BindInputTextures();
  DrawQuad(positionAttribute_, textureCoordinateAttribute_, vertices, textureCoordinates);
  ReleaseInputFramebuffers();
}

void GPUImageCurveFilter::BindInputTextures() {
  GPUImageFilter::BindInputTextures();
  glActiveTexture(GL_TEXTURE3);
  // Unit 3 stays clear of the input on unit 2 and of unit 1, which framebuffer textures use when
  // they are created.
  glBindTexture(GL_TEXTURE_2D, lookupTexture_);
  glUniform1i(curveTextureUniform_, 3);
}

}  // namespace e
