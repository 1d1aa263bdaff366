/*
 * Runs two shader programs in sequence: the first renders the input into an intermediate
 * framebuffer, and the second renders that into the framebuffer handed to targets. Each pass uses
 * its own program, texture unit and attribute locations, and releases its input once drawn. The
 * sampling variant looks up texel offset uniforms in both programs and recomputes the offsets from
 * the output size whenever a spacing changes.
 */
#include "TwoPassFilter.h"

#include "Checks.h"
#include "Log.h"
#include "Shaders.h"

namespace e {

bool GPUImageTwoPassFilter::Initialize() {
  return InitializeWithTwoPasses(kDefaultVertexShader, kPassthroughFragmentShader,
                                 kDefaultVertexShader, kPassthroughFragmentShader);
}

bool GPUImageTwoPassFilter::InitializeWithTwoPasses(const char* vertex1, const char* fragment1,
                                                    const char* vertex2, const char* fragment2) {
  // The first program goes through the base filter; the second is built here and linked with a
  // callback that names its two attributes, which fills in its attribute and uniform locations.
  if (!GPUImageFilter::InitializeWithShaders(vertex1, fragment1)) return false;
  secondProgram_.Reset(new GLProgram(vertex2, fragment2));
  if (!LinkProgram(
          secondProgram_, [this] { AddSecondAttributes(); }, &secondPositionAttribute_,
          &secondTextureCoordinateAttribute_, &secondInputTextureUniform_))
    return false;
  LogPrint(kLogDebug, "GPUImageTwoPassFilter initialize ok: %d,%d,%d", secondPositionAttribute_,
           secondTextureCoordinateAttribute_, secondInputTextureUniform_);
  return true;
}

void GPUImageTwoPassFilter::AddSecondAttributes() {
  SL_ASSERT(secondProgram_);
  if (!secondProgram_) return;
  secondProgram_->AddAttribute("position");
  secondProgram_->AddAttribute("inputTextureCoordinate");
}

void GPUImageTwoPassFilter::SetUniforms(int pass) {
  if (pass == 0)
    program_->Use();
  else
    secondProgram_->Use();
}

void GPUImageTwoPassFilter::RenderPass(int pass, AutoPtr<GPUImageFramebuffer>& target,
                                       AutoPtr<GPUImageFramebuffer>& input, const GLfloat* vertices,
                                       const GLfloat* textureCoordinates) {
  // Pass 0 draws with the base program and locations; any other pass uses the second set.
  GLProgram* program = pass == 0 ? program_.Get() : secondProgram_.Get();
  program->Use();
  FetchOutputFramebuffer(target);
  SetUniforms(pass);
  // No clear: each pass's quad covers every pixel.
  if (pass == 0) {
    // Pass 0 samples its input on texture unit 2 and pass 1 on unit 3, each through its own
    // program's uniform.
    BindTexture(GL_TEXTURE2, input, inputTextureUniform_, 2);
    DrawQuad(positionAttribute_, textureCoordinateAttribute_, vertices, textureCoordinates);
  } else {
    BindTexture(GL_TEXTURE3, input, secondInputTextureUniform_, 3);
    DrawQuad(secondPositionAttribute_, secondTextureCoordinateAttribute_, vertices,
             textureCoordinates);
  }
  // Releasing the input here hands the first pass's output back as soon as the second pass has
  // read it.
  input.Reset();
}

void GPUImageTwoPassFilter::Render(const GLfloat* vertices, const GLfloat* textureCoordinates) {
  RenderPass(0, outputFramebuffer_, firstInput_, vertices, textureCoordinates);
  // The second pass reads the first one's result, which then goes back to the cache.
  RenderPass(1, secondOutputFramebuffer_, outputFramebuffer_, vertices, textureCoordinates);
}

// Targets receive the second pass's result, not the intermediate one.
AutoPtr<GPUImageFramebuffer> GPUImageTwoPassFilter::FramebufferForOutput() {
  return secondOutputFramebuffer_;
}

void GPUImageTwoPassFilter::RemoveOutputFramebuffer() { secondOutputFramebuffer_.Reset(); }

bool GPUImageTwoPassTextureSamplingFilter::Initialize() {
  return InitializeWithTwoPasses(kDefaultVertexShader, kPassthroughFragmentShader,
                                 kDefaultVertexShader, kPassthroughFragmentShader);
}

bool GPUImageTwoPassTextureSamplingFilter::InitializeWithTwoPasses(const char* vertex1,
                                                                   const char* fragment1,
                                                                   const char* vertex2,
                                                                   const char* fragment2) {
  if (!GPUImageTwoPassFilter::InitializeWithTwoPasses(vertex1, fragment1, vertex2, fragment2))
    return false;
  // The lookups run only after both programs have linked, and both programs are expected to
  // declare texelWidthOffset and texelHeightOffset.
  firstWidthUniform_ = program_->UniformIndex("texelWidthOffset");
  firstHeightUniform_ = program_->UniformIndex("texelHeightOffset");
  secondWidthUniform_ = secondProgram_->UniformIndex("texelWidthOffset");
  secondHeightUniform_ = secondProgram_->UniformIndex("texelHeightOffset");
  // Each setter recomputes the offsets from the current output size; while that size is still
  // zero, the offsets stay as they are.
  SetVerticalTexelSpacing(1.0f);
  SetHorizontalTexelSpacing(1.0f);
  return true;
}

void GPUImageTwoPassTextureSamplingFilter::SetUniforms(int pass) {
  GPUImageTwoPassFilter::SetUniforms(pass);
  // The base call has already put this pass's program in use, so these uniforms land on it.
  if (pass == 1) {
    glUniform1f(secondWidthUniform_, secondWidth_);
    glUniform1f(secondHeightUniform_, secondHeight_);
  } else {
    glUniform1f(firstWidthUniform_, firstWidth_);
    glUniform1f(firstHeightUniform_, firstHeight_);
  }
}

void GPUImageTwoPassTextureSamplingFilter::SetUpForSize(int width, int height) {
  // Until a size is known the offsets keep their values rather than divide by zero.
  if (width <= 0 || height <= 0) return;
  firstWidth_ = 0.0f;
  // The first pass steps down the columns and the second along the rows. At 640x480 with spacing
  // 1, firstHeight_ is 1/480 and secondWidth_ is 1/640; with spacing 2 at 320x240, firstHeight_
  // becomes 2/240.
  firstHeight_ = verticalSpacing_ / static_cast<float>(height);
  secondWidth_ = horizontalSpacing_ / static_cast<float>(width);
  secondHeight_ = 0.0f;
}

void GPUImageTwoPassTextureSamplingFilter::SetUpForOutputSize() {
  int w = 0, h = 0;
  OutputSize(&w, &h);
  SetUpForSize(w, h);
}

void GPUImageTwoPassTextureSamplingFilter::SetVerticalTexelSpacing(float value) {
  verticalSpacing_ = value;
  SetUpForOutputSize();
}

void GPUImageTwoPassTextureSamplingFilter::SetHorizontalTexelSpacing(float value) {
  horizontalSpacing_ = value;
  SetUpForOutputSize();
}

}  // namespace e
