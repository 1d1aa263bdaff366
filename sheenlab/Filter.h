#pragma once
// The filter graph: outputs hand their framebuffer to their targets, each filter renders one
// full-screen quad with its program into a framebuffer of its own and hands that on.
#include <GL/glew.h>

#include <functional>
#include <vector>

#include "Framebuffer.h"
#include "GLProgram.h"
#include "RefObject.h"
#include "Time.h"

namespace e {

struct GPUImageRotation {
  int degrees = 0;
  bool flipHorizontal = false;
  bool flipVertical = false;
};

class GPUImageInput {
 public:
  virtual ~GPUImageInput() = default;
  virtual void SetInputSize(int width, int height, int index) = 0;
  virtual void SetInputRotation(const GPUImageRotation& rotation, int index) = 0;
  virtual void SetInputFramebuffer(AutoPtr<GPUImageFramebuffer> framebuffer, int index) = 0;
  virtual void NewFrameReady(const Time& time, int index) = 0;
  virtual int NextAvailableTextureIndex() = 0;
  virtual bool IsEnabled() = 0;
};

struct GPUImageTarget {
  GPUImageInput* target;
  int index;
};

class GPUImageOutput : public GPUImageRefObject {
 public:
  GPUImageOutput() = default;
  ~GPUImageOutput() override;

  void AddTarget(GPUImageInput* target);
  void AddTarget(GPUImageInput* target, int index);
  void RemoveAllTargets();
  const std::vector<GPUImageTarget>& Targets() const { return targets_; }

  virtual void SetInputFramebufferForTarget(GPUImageInput* target, int index);
  virtual void SetOutputTextureOptions(const GPUImageTextureOptions& options);
  virtual AutoPtr<GPUImageFramebuffer> FramebufferForOutput();
  virtual GPUImageTextureOptions OutputTextureOptions() const { return outputTextureOptions_; }
  virtual void RemoveOutputFramebuffer();
  virtual void SetSecondFlag(bool value) { secondFlag_ = value; }

 protected:
  // Hands the output framebuffer to every enabled target with the size given, drops this
  // output's own reference, then lets each target render in list order.
  void NotifyTargetsWithSize(const Time& time, int width, int height);

  AutoPtr<GPUImageFramebuffer> outputFramebuffer_;
  GPUImageTextureOptions outputTextureOptions_;
  int outputWidth_ = 0;
  int outputHeight_ = 0;
  bool firstFlag_ = false;
  bool secondFlag_ = true;
  std::vector<GPUImageTarget> targets_;
};

// The full-screen quad every pass draws.
extern const GLfloat kQuadVertices[8];
extern const GLfloat kQuadTextureCoordinates[8];

class GPUImageFilter : public GPUImageInput, public GPUImageOutput {
 public:
  GPUImageFilter() = default;
  ~GPUImageFilter() override;

  // GPUImageInput
  void SetInputSize(int width, int height, int index) override;
  void SetInputRotation(const GPUImageRotation& rotation, int index) override;
  void SetInputFramebuffer(AutoPtr<GPUImageFramebuffer> framebuffer, int index) override;
  void NewFrameReady(const Time& time, int index) override;
  int NextAvailableTextureIndex() override { return 0; }
  bool IsEnabled() override { return enabled_; }

  virtual void OutputSize(int* width, int* height) const;
  virtual void InputSize(int* width, int* height) const;
  virtual bool InitializeWithFragmentShader(const char* fragment);
  virtual bool InitializeWithShaders(const char* vertex, const char* fragment);
  virtual bool Initialize();
  virtual void AddAttributes();
  virtual void SetUniforms(int pass) {}
  virtual void SetUpForSize(int width, int height) {}
  virtual void Render(const GLfloat* vertices, const GLfloat* textureCoordinates);
  virtual void NotifyTargets(const Time& time);

  void SetEnabled(bool enabled) { enabled_ = enabled; }
  GLProgram* Program() const { return program_.Get(); }

 protected:
  // Fetches a framebuffer with an object for the output size into `slot` and activates it.
  void FetchOutputFramebuffer(AutoPtr<GPUImageFramebuffer>& slot);
  // Binds the input textures (unit 2 onwards) and their sampler uniforms.
  virtual void BindInputTextures();
  virtual void ReleaseInputFramebuffers() { firstInput_.Reset(); }
  static void BindTexture(GLenum unit, const AutoPtr<GPUImageFramebuffer>& framebuffer,
                          GLint uniform, int unitIndex);
  static void DrawQuad(GLint position, GLint textureCoordinate, const GLfloat* vertices,
                       const GLfloat* textureCoordinates);
  // Enters the attributes, links and takes the locations; false (program released) on failure.
  static bool LinkProgram(AutoPtr<GLProgram>& program, const std::function<void()>& addAttributes,
                          GLint* position, GLint* textureCoordinate, GLint* inputTexture);

  AutoPtr<GLProgram> program_;
  GLint positionAttribute_ = -1;
  GLint textureCoordinateAttribute_ = -1;
  GLint inputTextureUniform_ = -1;
  int inputWidth_ = 0;
  int inputHeight_ = 0;
  GPUImageRotation inputRotation_;
  GPUImageTextureOptions textureOptions_;
  AutoPtr<GPUImageFramebuffer> firstInput_;
  bool enabled_ = true;
};

}  // namespace e
