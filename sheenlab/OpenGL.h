#pragma once
// One beauty session on a caller's window: its context, its six filters and the chain of the
// current mode.
#include "BeautyFilters.h"
#include "Context.h"
#include "CurveFilter.h"
#include "Receiver.h"
#include "Time.h"

namespace e {

class OpenGL {
 public:
  explicit OpenGL(HWND window);
  virtual ~OpenGL();
  OpenGL(const OpenGL&) = delete;
  OpenGL& operator=(const OpenGL&) = delete;

  void SetMode(int mode);
  void Set(int type, float value);
  void SetCurve(int channel, const double* points, int count);
  // Filters the width x height BGRA frame in place.
  bool Process(int* data, int width, int height);

  int Mode() const { return mode_; }

 private:
  bool Init(int width, int height);
  void BuildChain();
  void EmptyChain();
  void CountFrame();

  HWND window_;
  GPUImageContext* context_ = nullptr;
  GPUImageReceiver* receiver_ = nullptr;
  GPUImageBilateralFilter* bilateral_ = nullptr;
  GPUImagePinkStyleFilter* pinkStyle_ = nullptr;
  GPUImageCurveFilter* curve_ = nullptr;
  GPUImageSharpenFilter* sharpen_ = nullptr;
  GPUImageFinalFilter* final_ = nullptr;
  int mode_ = 2;
  bool chainDirty_ = false;
  // The mode of the chain as last built: it decides the order of teardown.
  int builtMode_ = 2;
  Time fpsStamp_;
  int frames_ = 0;
};

}  // namespace e
