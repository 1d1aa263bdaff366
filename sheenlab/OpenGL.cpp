/*
 * Runs one beauty session. The first Process call creates the GL context and the six filters. Each
 * later call makes the context current, rebuilds the chain if the mode changed and uploads the
 * frame through the receiver. The chain ends in the final filter, which writes back into the same
 * buffer. A filter that fails to initialise stays null and is skipped when linking, setting and
 * destroying.
 */
#include "OpenGL.h"

#include <algorithm>

#include "Checks.h"
#include "Log.h"

namespace e {
namespace {

template <class T>
T* MakeFilter() {
  auto* filter = new T();
  if (filter->Initialize()) return filter;
  delete filter;
  return nullptr;
}

void Link(GPUImageOutput* from, GPUImageInput* to) {
  if (from != nullptr && to != nullptr) from->AddTarget(to);
}

template <class T>
void Destroy(T*& filter) {
  delete filter;
  filter = nullptr;
}

}  // namespace

OpenGL::OpenGL(HWND window) : window_(window) {}

OpenGL::~OpenGL() {
  // If the session's context cannot be made current, no context is left current, so the GL deletes
  // below touch no other context's objects.
  if (context_ != nullptr && !context_->MakeCurrent()) wglMakeCurrent(nullptr, nullptr);
  // Each filter goes before every filter it feeds: a filter that goes detaches its targets.
  Destroy(receiver_);
  if (builtMode_ == 1) {
    Destroy(curve_);
    Destroy(bilateral_);
    Destroy(pinkStyle_);
    Destroy(sharpen_);
  } else {
    Destroy(bilateral_);
    Destroy(pinkStyle_);
    Destroy(sharpen_);
    Destroy(curve_);
  }
  Destroy(final_);
  delete context_;
}

void OpenGL::SetMode(int mode) {
  if (mode == mode_) return;
  mode_ = mode;
  // The chain is rebuilt on the next Process, after the context has been made current.
  chainDirty_ = true;
}

void OpenGL::Set(int type, float value) {
  struct Parameter {
    float lower;
    float upper;
    const char* format;
  };
  static const Parameter kParameters[] = {
      {0.0f, 1.0f, "OpenGL blendAlpha %f"},
      {0.0f, 10.0f, "OpenGL texelSpacing %f"},
      {0.0f, 10.0f, "OpenGL distanceNormalization %f"},
      {0.0f, 1.0f, "OpenGL sharpness %f"},
  };
  if (type < 0 || type > 3) {
    SL_ASSERT(!"unknown parameter type");
    return;
  }
  const Parameter& p = kParameters[type];
  // Values are clamped to the type's range: a texel spacing of 12 becomes 10, and a blend alpha of
  // -0.2 becomes 0.
  value = value < p.lower ? p.lower : (value > p.upper ? p.upper : value);
  if (type == 3) {
    // Filters exist only after the first frame, so a value set earlier is dropped and not logged.
    if (sharpen_ == nullptr) return;
    sharpen_->SetSharpness(value);
  } else {
    if (bilateral_ == nullptr) return;
    if (type == 0) bilateral_->SetBlendAlpha(value);
    if (type == 1) bilateral_->SetTexelSpacing(value);
    if (type == 2) bilateral_->SetDistanceNormalization(value);
  }
  LogPrint(kLogDebug, p.format, value);
}

void OpenGL::SetCurve(int channel, const double* points, int count) {
  if (curve_ != nullptr) curve_->SetCurve(channel, points, count);
}

bool OpenGL::Init(int width, int height) {
  context_ = GPUImageContext::Create(window_, width, height);
  if (context_ == nullptr || !g_glUsable) return false;
  receiver_ = MakeFilter<GPUImageReceiver>();
  bilateral_ = MakeFilter<GPUImageBilateralFilter>();
  pinkStyle_ = MakeFilter<GPUImagePinkStyleFilter>();
  sharpen_ = MakeFilter<GPUImageSharpenFilter>();
  curve_ = MakeFilter<GPUImageCurveFilter>();
  final_ = MakeFilter<GPUImageFinalFilter>();
  BuildChain();
  return true;
}

void OpenGL::BuildChain() {
  // Recorded so teardown follows the links actually built, even after SetMode has changed mode_.
  builtMode_ = mode_;
  if (mode_ == 1) {
    Link(receiver_, curve_);
    Link(curve_, final_);
  } else if (mode_ == 2 || mode_ == 3) {
    // The skin-tone blend takes the frame as it came on input 0 and the smoothed one on 1.
    Link(receiver_, pinkStyle_);
    Link(receiver_, bilateral_);
    Link(bilateral_, pinkStyle_);
    Link(pinkStyle_, sharpen_);
    if (mode_ == 2) {
      Link(sharpen_, final_);
    } else {
      Link(sharpen_, curve_);
      Link(curve_, final_);
    }
  }
}

void OpenGL::EmptyChain() {
  for (GPUImageOutput* output :
       std::initializer_list<GPUImageOutput*>{receiver_, bilateral_, pinkStyle_, sharpen_, curve_})
    if (output != nullptr) output->RemoveAllTargets();
}

bool OpenGL::Process(int* data, int width, int height) {
  try {
    if (context_ == nullptr) {
      // Setup waits for the first frame because it needs the frame's size; once g_glInitFailed is
      // set, no further attempt is made.
      if (g_glInitFailed || !Init(width, height)) return false;
    } else if (!context_->MakeCurrent()) {
      // Never run GL on whatever context the thread happens to hold.
      return false;
    }
    if (!g_glUsable) return false;
    if (chainDirty_) {
      EmptyChain();
      BuildChain();
      chainDirty_ = false;
    }
    // In mode 0 the frame is left as it is, yet the call still counts the frame and returns true.
    if (mode_ != 0 && receiver_ != nullptr && final_ != nullptr) {
      // The destination is set before the upload starts the chain, since the final filter reads
      // back into it when its frame arrives.
      final_->SetDestination(data);
      receiver_->Upload(data, width, height, GL_BGRA);
    }
  } catch (...) {
    // After any exception GL is marked unusable, so every later call returns false.
    g_glUsable = false;
    LogPrint(kLogWarn, "opengl sample prcess throw exception!");
    return false;
  }
  CountFrame();
  return true;
}

void OpenGL::CountFrame() {
#if SHEENLAB_DEBUG
  ++frames_;
  const Time now;
  const Time elapsed = now - fpsStamp_;
  if (elapsed.Milliseconds() > 1000) {
    LogPrint(kLogDebug, "OpenGL sample process fps = %d", frames_);
    // Advancing by elapsed moves the stamp to now. After 1200 ms with 30 frames, the line reads 30
    // and counting restarts.
    fpsStamp_ = fpsStamp_ + elapsed;
    frames_ = 0;
  }
#endif
}

}  // namespace e
