#pragma once
// Filters that run two programs one after the other; the sampling variant's texel offsets
// follow the frame size (the first pass along the columns, the second along the rows).
#include "Filter.h"

namespace e {

class GPUImageTwoPassFilter : public GPUImageFilter {
 public:
  bool Initialize() override;
  void SetUniforms(int pass) override;
  void Render(const GLfloat* vertices, const GLfloat* textureCoordinates) override;
  AutoPtr<GPUImageFramebuffer> FramebufferForOutput() override;
  void RemoveOutputFramebuffer() override;

  virtual bool InitializeWithTwoPasses(const char* vertex1, const char* fragment1,
                                       const char* vertex2, const char* fragment2);
  virtual void AddSecondAttributes();

 protected:
  // One pass: its program into `target`, reading `input`, which is released afterwards.
  void RenderPass(int pass, AutoPtr<GPUImageFramebuffer>& target,
                  AutoPtr<GPUImageFramebuffer>& input, const GLfloat* vertices,
                  const GLfloat* textureCoordinates);

  AutoPtr<GLProgram> secondProgram_;
  AutoPtr<GPUImageFramebuffer> secondOutputFramebuffer_;
  GLint secondPositionAttribute_ = -1;
  GLint secondTextureCoordinateAttribute_ = -1;
  GLint secondInputTextureUniform_ = -1;
};

class GPUImageTwoPassTextureSamplingFilter : public GPUImageTwoPassFilter {
 public:
  bool Initialize() override;
  bool InitializeWithTwoPasses(const char* vertex1, const char* fragment1, const char* vertex2,
                               const char* fragment2) override;
  void SetUniforms(int pass) override;
  void SetUpForSize(int width, int height) override;

  void SetVerticalTexelSpacing(float value);
  void SetHorizontalTexelSpacing(float value);
  // (width offset, height offset) of the pass.
  float WidthOffset(int pass) const { return pass == 0 ? firstWidth_ : secondWidth_; }
  float HeightOffset(int pass) const { return pass == 0 ? firstHeight_ : secondHeight_; }

 private:
  void SetUpForOutputSize();

  GLint firstWidthUniform_ = -1;
  GLint firstHeightUniform_ = -1;
  GLint secondWidthUniform_ = -1;
  GLint secondHeightUniform_ = -1;
  float firstWidth_ = 0.0f;
  float firstHeight_ = 0.0f;
  float secondWidth_ = 0.0f;
  float secondHeight_ = 0.0f;
  float verticalSpacing_ = 1.0f;
  float horizontalSpacing_ = 1.0f;
};

}  // namespace e
