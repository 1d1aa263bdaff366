/*
 * Declares three filters: two-pass bilateral smoothing with a distance factor and a blend alpha, a
 * two-input pink-style blend, and a sharpen with adjustable strength.
 */
#pragma once
// Edge-preserving smoothing, the skin-tone blend and the five-point sharpen.
#include "TwoInputFilter.h"
#include "TwoPassFilter.h"

namespace e {

class GPUImageBilateralFilter : public GPUImageTwoPassTextureSamplingFilter {
 public:
  bool Initialize() override;
  void SetUniforms(int pass) override;

  void SetBlendAlpha(float value) { blendAlpha_ = value; }
  void SetDistanceNormalization(float value) { distanceNormalization_ = value; }
  void SetTexelSpacing(float value);
  float BlendAlpha() const { return blendAlpha_; }
  float DistanceNormalization() const { return distanceNormalization_; }

 private:
  // These stay -1 until Initialize finds the uniforms; GL ignores glUniform calls at location -1.
  GLint firstDistanceUniform_ = -1;
  GLint secondDistanceUniform_ = -1;
  GLint blendAlphaUniform_ = -1;
  // These defaults are used until the setters run, and both are read on every pass.
  float distanceNormalization_ = 3.0f;
  float blendAlpha_ = 1.0f;
};

class GPUImagePinkStyleFilter : public GPUImageTwoInputFilter {
 public:
  bool Initialize() override;
};

class GPUImageSharpenFilter : public GPUImageFilter {
 public:
  bool Initialize() override;
  void SetUpForSize(int width, int height) override;
  void SetSharpness(float value) { sharpness_ = value; }
  float Sharpness() const { return sharpness_; }

 protected:
  void BindInputTextures() override;

 private:
  GLint sharpnessUniform_ = -1;
  GLint widthFactorUniform_ = -1;
  GLint heightFactorUniform_ = -1;
  // Default strength until SetSharpness is called.
  float sharpness_ = 0.5f;
};

}  // namespace e
