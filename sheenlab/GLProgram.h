#pragma once
// A GLSL program of one vertex and one fragment shader, compiled behind the version header.
#include <GL/glew.h>

#include <map>
#include <string>

#include "RefObject.h"

namespace e {

class GLProgram : public GPUImageRefObject {
 public:
  GLProgram(const char* vertexSource, const char* fragmentSource);
  ~GLProgram() override;

  // Both shaders compiled and attached.
  bool Built() const { return built_; }
  void AddAttribute(const std::string& name);
  int AttributeIndex(const std::string& name) const;
  GLint UniformIndex(const char* name) const;
  bool Link();
  bool Linked() const { return linked_; }
  void Use();
  // 0 program, 1 vertex shader, 2 fragment shader.
  std::string Log(int i) const { return logs_[((i % 3) + 3) % 3]; }

 private:
  bool Compile(GLuint* shader, GLenum type, const char* source);

  GLuint program_ = 0;
  GLuint vertexShader_ = 0;
  GLuint fragmentShader_ = 0;
  std::string logs_[3];
  bool built_ = false;
  bool linked_ = false;
  std::map<std::string, int> attributes_;
};

}  // namespace e
