#pragma once
// Head and tail of every chain: the receiver puts the caller's pixels into a texture and starts
// the graph, the final filter reads the rendered pixels back into the caller's buffer. With
// pixel-buffer objects both alternate two buffers, so the caller gets the frame of two calls ago.
#include "Buffer.h"
#include "Filter.h"

namespace e {

class GPUImageReceiver : public GPUImageOutput {
 public:
  virtual bool Initialize() { return true; }
  // The session passes GL_BGRA; GL_RGBA is taken as it is, any other value as GL_BGRA.
  void Upload(const void* pixels, int width, int height, GLenum format);
  void OutputSize(int* width, int* height) const;

 private:
  AutoPtr<GPUImageBuffer> buffers_[2];
  int index_ = 0;
};

class GPUImageFinalFilter : public GPUImageInput {
 public:
  void SetInputSize(int width, int height, int index) override;
  void SetInputRotation(const GPUImageRotation& rotation, int index) override;
  void SetInputFramebuffer(AutoPtr<GPUImageFramebuffer> framebuffer, int index) override;
  void NewFrameReady(const Time& time, int index) override;
  int NextAvailableTextureIndex() override { return 0; }
  bool IsEnabled() override { return true; }
  virtual bool Initialize() { return true; }

  void SetDestination(void* pixels) { destination_ = pixels; }

 private:
  void ReadBack();

  int inputWidth_ = 0;
  int inputHeight_ = 0;
  GPUImageRotation inputRotation_;
  AutoPtr<GPUImageFramebuffer> inputFramebuffer_;
  AutoPtr<GPUImageBuffer> buffers_[2];
  int index_ = 0;
  void* destination_ = nullptr;
};

}  // namespace e
