/*
 * Builds the shader programs of three beauty filters and feeds their uniforms. Initialize compiles
 * and links through the base class, then looks up the uniform locations once. The per-draw hooks
 * SetUniforms, SetUpForSize and BindInputTextures upload the current member values to those
 * locations.
 */
#include "BeautyFilters.h"

#include "Log.h"
#include "Shaders.h"

namespace e {

bool GPUImageBilateralFilter::Initialize() {
  // Both passes run the same bilateral shaders; only their uniform values differ per pass.
  if (!InitializeWithTwoPasses(kBilateralVertexShader, kBilateralFragmentShader,
                               kBilateralVertexShader, kBilateralFragmentShader))
    return false;
  firstDistanceUniform_ = program_->UniformIndex("distanceNormalizationFactor");
  secondDistanceUniform_ = secondProgram_->UniformIndex("distanceNormalizationFactor");
  blendAlphaUniform_ = program_->UniformIndex("blendAlphaFactor");
  LogPrint(kLogDebug, "GPUImageBilateralFilter initialize ok: %d,%d", firstDistanceUniform_,
           secondDistanceUniform_);
  return true;
}

void GPUImageBilateralFilter::SetUniforms(int pass) {
  GPUImageTwoPassTextureSamplingFilter::SetUniforms(pass);
  // Each pass sets the distance factor through the location looked up in its own program.
  glUniform1f(pass == 0 ? firstDistanceUniform_ : secondDistanceUniform_, distanceNormalization_);
  // Both programs are built from the same sources, so the location holds in either.
  glUniform1f(blendAlphaUniform_, blendAlpha_);
}

// One spacing applies to both the vertical and the horizontal pass.
void GPUImageBilateralFilter::SetTexelSpacing(float value) {
  SetVerticalTexelSpacing(value);
  SetHorizontalTexelSpacing(value);
}

bool GPUImagePinkStyleFilter::Initialize() {
  if (!InitializeWithShaders(kDefaultVertexShader, kPinkStyleFragmentShader)) return false;
  LogPrint(kLogDebug, "GPUImgePinkStyleFilter initialize ok");
  return true;
}

bool GPUImageSharpenFilter::Initialize() {
  if (!InitializeWithShaders(kSharpenVertexShader, kSharpenFragmentShader)) return false;
  sharpnessUniform_ = program_->UniformIndex("sharpness");
  widthFactorUniform_ = program_->UniformIndex("imageWidthFactor");
  heightFactorUniform_ = program_->UniformIndex("imageHeightFactor");
  return true;
}

void GPUImageSharpenFilter::SetUpForSize(int width, int height) {
  // No factors until a size is known.
  if (!program_ || width <= 0 || height <= 0) return;
  // glUniform writes to the program in use, so this one is selected first.
  program_->Use();
  // Texel size as a fraction of the texture; width 640 gives 0.0015625.
  glUniform1f(widthFactorUniform_, 1.0f / static_cast<float>(width));
  glUniform1f(heightFactorUniform_, 1.0f / static_cast<float>(height));
}

void GPUImageSharpenFilter::BindInputTextures() {
  GPUImageFilter::BindInputTextures();
  // Sent on every bind, so a SetSharpness call applies from the next draw.
  glUniform1f(sharpnessUniform_, sharpness_);
}

}  // namespace e
