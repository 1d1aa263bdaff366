/*
 * Builds a GLSL program from a vertex and a fragment source. The constructor creates the program,
 * compiles both shaders and attaches them; Link links it and frees the shader objects; Use makes
 * it current. A failed compile leaves Built false and keeps the driver's log in slot 1 (vertex) or
 * 2 (fragment). Link then returns false without calling GL.
 */
#include "GLProgram.h"

#include <cstdio>
#include <vector>

#include "Checks.h"
#include "Context.h"

namespace e {

GLProgram::GLProgram(const char* vertexSource, const char* fragmentSource) {
  program_ = glCreateProgram();
  // The || stops at the first failure, so a bad vertex shader leaves the fragment shader
  // uncompiled and its name 0.
  if (!Compile(&vertexShader_, GL_VERTEX_SHADER, vertexSource) ||
      !Compile(&fragmentShader_, GL_FRAGMENT_SHADER, fragmentSource)) {
    SL_ASSERT(!"shader compilation failed");
    return;
  }
  glAttachShader(program_, vertexShader_);
  glAttachShader(program_, fragmentShader_);
  built_ = true;
}

GLProgram::~GLProgram() {
  if (vertexShader_ != 0) glDeleteShader(vertexShader_);
  if (fragmentShader_ != 0) glDeleteShader(fragmentShader_);
  if (program_ != 0) glDeleteProgram(program_);
}

bool GLProgram::Compile(GLuint* shader, GLenum type, const char* source) {
  char header[32];
  std::snprintf(header, sizeof header, "#version %s core\n", GlslVersion().c_str());
  *shader = glCreateShader(type);
  // The version header goes first as its own string, so a source must not carry a #version line of
  // its own.
  const GLchar* sources[2] = {header, source};
  glShaderSource(*shader, 2, sources, nullptr);
  glCompileShader(*shader);
  GLint status = 0;
  glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
  if (status == 1) return true;
  GLint length = 0;
  glGetShaderiv(*shader, GL_INFO_LOG_LENGTH, &length);
  if (length > 0) {
    // The one extra element keeps the copied log terminated.
    std::vector<GLchar> log(static_cast<std::size_t>(length) + 1);
    glGetShaderInfoLog(*shader, length, nullptr, log.data());
    logs_[type == GL_VERTEX_SHADER ? 1 : 2] = log.data();
  }
  return false;
}

void GLProgram::AddAttribute(const std::string& name) {
  if (attributes_.count(name) == 0) {
    // Indices follow the order of first addition: adding a, b, a gives a index 0 and b index 1.
    const int index = static_cast<int>(attributes_.size());
    attributes_[name] = index;
  }
}

int GLProgram::AttributeIndex(const std::string& name) const {
  const auto it = attributes_.find(name);
  return it == attributes_.end() ? -1 : it->second;
}

GLint GLProgram::UniformIndex(const char* name) const {
  return glGetUniformLocation(program_, name);
}

bool GLProgram::Link() {
  if (!built_) return false;
  glLinkProgram(program_);
  GLint status = 0;
  glGetProgramiv(program_, GL_LINK_STATUS, &status);
  if (status == GL_FALSE) return false;
  // Shader objects are freed only after a successful link; after a failed link they stay until the
  // destructor.
  glDeleteShader(vertexShader_);
  glDeleteShader(fragmentShader_);
  vertexShader_ = 0;
  fragmentShader_ = 0;
  linked_ = true;
  return true;
}

void GLProgram::Use() { glUseProgram(program_); }

}  // namespace e
