/*
 * Extends the single-input filter with a second framebuffer and texture. Index 0 feeds the base
 * filter's input path, and any other index feeds the second input. NewFrameReady pairs the frames
 * from the two inputs, runs the base render once both have arrived, then resets the pair. The
 * second texture is bound on unit 3 to the program's "inputImageTexture2" uniform, and both inputs
 * are released together after use.
 */
#include "TwoInputFilter.h"

#include "Checks.h"
#include "Log.h"
#include "Shaders.h"

namespace e {

void GPUImageTwoInputFilter::SetInputSize(int width, int height, int index) {
  // Only the first input's size is kept, so the output size follows index 0.
  if (index != 0) return;
  GPUImageFilter::SetInputSize(width, height, index);
  // A zero size, as sent when targets are removed, frees index 0 for the next link.
  if (width == 0 && height == 0) firstTextureSet_ = false;
}

void GPUImageTwoInputFilter::SetInputRotation(const GPUImageRotation& rotation, int index) {
  if (index == 0)
    inputRotation_ = rotation;
  else
    secondRotation_ = rotation;
}

void GPUImageTwoInputFilter::SetInputFramebuffer(AutoPtr<GPUImageFramebuffer> framebuffer,
                                                 int index) {
  if (index == 0) {
    firstInput_ = framebuffer;
    firstTextureSet_ = true;
  } else {
    secondInput_ = framebuffer;
  }
}

void GPUImageTwoInputFilter::NewFrameReady(const Time& time, int index) {
  if (firstFrameReceived_ && secondFrameReceived_) return;
  if (index == 0) {
    firstFrameReceived_ = true;
    firstFrameTime_ = time;
  } else {
    secondFrameReceived_ = true;
    secondFrameTime_ = time;
  }
  if (firstFrameReceived_ && secondFrameReceived_) {
    // The pair renders with the timestamp of the frame that completed it.
    GPUImageFilter::NewFrameReady(time, 0);
    firstFrameReceived_ = false;
    secondFrameReceived_ = false;
  }
}

bool GPUImageTwoInputFilter::InitializeWithShaders(const char* vertex, const char* fragment) {
  if (!GPUImageFilter::InitializeWithShaders(vertex, fragment)) return false;
  secondInputTextureUniform_ = program_->UniformIndex("inputImageTexture2");
  LogPrint(kLogDebug, "GPUImageTwoInputFilter initialize ok: %d", secondInputTextureUniform_);
  return true;
}

bool GPUImageTwoInputFilter::Initialize() {
  return InitializeWithShaders(kDefaultVertexShader, kTwoInputFragmentShader);
}

void GPUImageTwoInputFilter::AddAttributes() {
  SL_ASSERT(program_);
  GPUImageFilter::AddAttributes();
}

void GPUImageTwoInputFilter::BindInputTextures() {
  GPUImageFilter::BindInputTextures();
  BindTexture(GL_TEXTURE3, secondInput_, secondInputTextureUniform_, 3);
}

void GPUImageTwoInputFilter::ReleaseInputFramebuffers() {
  firstInput_.Reset();
  secondInput_.Reset();
}

}  // namespace e
