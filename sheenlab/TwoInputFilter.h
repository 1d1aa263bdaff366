/*
 * Declares a filter with a second input slot; its state records which inputs have delivered a
 * frame and whether index 0 is taken.
 */
#pragma once
// A filter that reads two frames and renders once per pair, when the later one arrives.
#include "Filter.h"

namespace e {

class GPUImageTwoInputFilter : public GPUImageFilter {
 public:
  void SetInputSize(int width, int height, int index) override;
  void SetInputRotation(const GPUImageRotation& rotation, int index) override;
  void SetInputFramebuffer(AutoPtr<GPUImageFramebuffer> framebuffer, int index) override;
  void NewFrameReady(const Time& time, int index) override;
  // The first link takes index 0; once a framebuffer arrives there, the next link gets 1.
  int NextAvailableTextureIndex() override { return firstTextureSet_ ? 1 : 0; }
  bool InitializeWithShaders(const char* vertex, const char* fragment) override;
  bool Initialize() override;
  void AddAttributes() override;

 protected:
  void BindInputTextures() override;
  void ReleaseInputFramebuffers() override;

  AutoPtr<GPUImageFramebuffer> secondInput_;
  GLint secondInputTextureUniform_ = -1;
  GPUImageRotation secondRotation_;
  Time firstFrameTime_{0};
  Time secondFrameTime_{0};
  bool firstTextureSet_ = false;
  // Each is set by NewFrameReady for its own input, and both are cleared after each pair renders.
  bool firstFrameReceived_ = false;
  bool secondFrameReceived_ = false;
};

}  // namespace e
