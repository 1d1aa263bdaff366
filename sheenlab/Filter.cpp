/*
 * Runs the filter graph. An output registers targets, and NotifyTargetsWithSize hands its
 * framebuffer to each enabled target, drops its own reference, then calls NewFrameReady in list
 * order. A filter then renders one quad with its program into a framebuffer fetched from the
 * current context's cache, releases its input, and notifies its own targets. Initialize must run
 * with a context current before Render, because Render uses program_ and the attribute locations
 * that linking fills in.
 */
#include "Filter.h"

#include <algorithm>

#include "Checks.h"
#include "Context.h"
#include "Log.h"
#include "Shaders.h"

namespace e {

// A triangle strip over clip space: bottom-left, bottom-right, top-left, top-right. The texture
// coordinates take the same corners from 0 to 1, so nothing is flipped.
const GLfloat kQuadVertices[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
const GLfloat kQuadTextureCoordinates[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

GPUImageOutput::~GPUImageOutput() { RemoveAllTargets(); }

void GPUImageOutput::AddTarget(GPUImageInput* target) {
  // GPUImageFilter always reports index 0.
  AddTarget(target, target->NextAvailableTextureIndex());
}

void GPUImageOutput::AddTarget(GPUImageInput* target, int index) {
  // A target already in the list is ignored, even when it is asked for with another index. A new
  // target receives the current framebuffer at once.
  const bool known = std::any_of(targets_.begin(), targets_.end(),
                                 [&](const GPUImageTarget& t) { return t.target == target; });
  if (known) return;
  SetInputFramebufferForTarget(target, index);
  targets_.push_back({target, index});
}

void GPUImageOutput::RemoveAllTargets() {
  for (const GPUImageTarget& t : targets_) {
    // For a GPUImageFilter target, the 0x0 size also reaches SetUpForSize(0, 0).
    t.target->SetInputSize(0, 0, t.index);
    t.target->SetInputRotation(GPUImageRotation{}, t.index);
  }
  targets_.clear();
}

void GPUImageOutput::SetInputFramebufferForTarget(GPUImageInput* target, int index) {
  if (target != nullptr) target->SetInputFramebuffer(FramebufferForOutput(), index);
}

void GPUImageOutput::SetOutputTextureOptions(const GPUImageTextureOptions& options) {
  outputTextureOptions_ = options;
  // Only an existing texture is changed here. Framebuffers fetched later receive the options
  // through FetchOutputFramebuffer. Binding texture 0 afterwards clears the active unit's binding.
  if (outputFramebuffer_ && outputFramebuffer_->Texture() != 0) {
    glBindTexture(GL_TEXTURE_2D, outputFramebuffer_->Texture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, options.wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, options.wrapT);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

AutoPtr<GPUImageFramebuffer> GPUImageOutput::FramebufferForOutput() { return outputFramebuffer_; }

void GPUImageOutput::RemoveOutputFramebuffer() { outputFramebuffer_.Reset(); }

void GPUImageOutput::NotifyTargetsWithSize(const Time& time, int width, int height) {
  for (const GPUImageTarget& t : targets_) {
    if (!t.target->IsEnabled()) continue;
    t.target->SetInputSize(width, height, t.index);
    t.target->SetInputFramebuffer(FramebufferForOutput(), t.index);
  }
  // This output holds no reference while its targets render, so the targets' own references decide
  // how long the framebuffer lives.
  RemoveOutputFramebuffer();
  for (const GPUImageTarget& t : targets_)
    if (t.target->IsEnabled()) t.target->NewFrameReady(time, t.index);
}

GPUImageFilter::~GPUImageFilter() { firstInput_.Reset(); }

// The index is ignored, and each input slot writes the same size. SetUpForSize gets the output
// size, which by default equals the input.
void GPUImageFilter::SetInputSize(int width, int height, int) {
  inputWidth_ = width;
  inputHeight_ = height;
  int w = 0, h = 0;
  OutputSize(&w, &h);
  SetUpForSize(w, h);
}

void GPUImageFilter::SetInputRotation(const GPUImageRotation& rotation, int) {
  inputRotation_ = rotation;
}

void GPUImageFilter::SetInputFramebuffer(AutoPtr<GPUImageFramebuffer> framebuffer, int) {
  firstInput_ = framebuffer;
}

// Renders the full quad, then passes the result on to this filter's own targets.
void GPUImageFilter::NewFrameReady(const Time& time, int) {
  Render(kQuadVertices, kQuadTextureCoordinates);
  NotifyTargets(time);
}

void GPUImageFilter::OutputSize(int* width, int* height) const { InputSize(width, height); }

void GPUImageFilter::InputSize(int* width, int* height) const {
  *width = inputWidth_;
  *height = inputHeight_;
}

bool GPUImageFilter::InitializeWithFragmentShader(const char* fragment) {
  return InitializeWithShaders(kDefaultVertexShader, fragment);
}

bool GPUImageFilter::Initialize() {
  return InitializeWithShaders(kDefaultVertexShader, kPassthroughFragmentShader);
}

void GPUImageFilter::AddAttributes() {
  SL_ASSERT(program_);
  if (!program_) return;
  program_->AddAttribute("position");
  program_->AddAttribute("inputTextureCoordinate");
}

// Links only once; an already linked program just has its locations read again. On failure the
// caller's program is released, so program_ becomes empty.
bool GPUImageFilter::LinkProgram(AutoPtr<GLProgram>& program,
                                 const std::function<void()>& addAttributes, GLint* position,
                                 GLint* textureCoordinate, GLint* inputTexture) {
  if (!program->Linked()) {
    addAttributes();
    if (!program->Link()) {
      LogPrint(kLogError, "opengl shader program link failed:prog %s\n", program->Log(0).c_str());
      LogPrint(kLogError, "opengl shader program link failed:vert %s\n", program->Log(1).c_str());
      LogPrint(kLogError, "opengl shader program link failed:frag %s\n", program->Log(2).c_str());
      program.Reset();
      SL_ASSERT(!"shader program link failed");
      return false;
    }
  }
  *position = program->AttributeIndex("position");
  *textureCoordinate = program->AttributeIndex("inputTextureCoordinate");
  *inputTexture = program->UniformIndex("inputImageTexture");
  // The arrays are enabled once per link, and DrawQuad relies on them staying enabled.
  glEnableVertexAttribArray(static_cast<GLuint>(*position));
  glEnableVertexAttribArray(static_cast<GLuint>(*textureCoordinate));
  return true;
}

bool GPUImageFilter::InitializeWithShaders(const char* vertex, const char* fragment) {
  program_.Reset(new GLProgram(vertex, fragment));
  if (!LinkProgram(
          program_, [this] { AddAttributes(); }, &positionAttribute_, &textureCoordinateAttribute_,
          &inputTextureUniform_))
    return false;
  LogPrint(kLogDebug, "GLBaseFilter initialize ok:%d,%d", positionAttribute_,
           textureCoordinateAttribute_);
  return true;
}

// Needs a context made current through MakeCurrent. Passing false asks for a framebuffer object,
// and Activate binds it and sets the viewport to the output size.
void GPUImageFilter::FetchOutputFramebuffer(AutoPtr<GPUImageFramebuffer>& slot) {
  int w = 0, h = 0;
  OutputSize(&w, &h);
  slot.Reset(
      GPUImageContext::Current()->FramebufferCache()->Fetch(w, h, outputTextureOptions_, false));
  slot->Activate();
}

void GPUImageFilter::BindTexture(GLenum unit, const AutoPtr<GPUImageFramebuffer>& framebuffer,
                                 GLint uniform, int unitIndex) {
  glActiveTexture(unit);
  // An empty framebuffer binds texture 0, so the sampler reads nothing bound.
  glBindTexture(GL_TEXTURE_2D, framebuffer ? framebuffer->Texture() : 0);
  glUniform1i(uniform, unitIndex);
}

void GPUImageFilter::BindInputTextures() {
  BindTexture(GL_TEXTURE2, firstInput_, inputTextureUniform_, 2);
}

void GPUImageFilter::DrawQuad(GLint position, GLint textureCoordinate, const GLfloat* vertices,
                              const GLfloat* textureCoordinates) {
  // These are client-side arrays with stride 0, read as packed x, y pairs when glDrawArrays runs.
  glVertexAttribPointer(static_cast<GLuint>(position), 2, GL_FLOAT, GL_FALSE, 0, vertices);
  glVertexAttribPointer(static_cast<GLuint>(textureCoordinate), 2, GL_FLOAT, GL_FALSE, 0,
                        textureCoordinates);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void GPUImageFilter::Render(const GLfloat* vertices, const GLfloat* textureCoordinates) {
  program_->Use();
  FetchOutputFramebuffer(outputFramebuffer_);
  // Pass 0 uniforms are set after Use, so they land on this program.
  SetUniforms(0);
  // No clear: the quad covers every pixel and nothing blends, so it would only cost a pass.
  BindInputTextures();
  DrawQuad(positionAttribute_, textureCoordinateAttribute_, vertices, textureCoordinates);
  ReleaseInputFramebuffers();
}

void GPUImageFilter::NotifyTargets(const Time& time) {
  // The input size is passed on as the targets' size. It matches the output only while OutputSize
  // keeps its default.
  NotifyTargetsWithSize(time, inputWidth_, inputHeight_);
}

}  // namespace e
