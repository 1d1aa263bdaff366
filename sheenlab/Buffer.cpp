/*
 * Creates GL pixel-buffer objects with a fixed size, target and usage, and hands them out through
 * a cache keyed by a hash of those three values. The constructor allocates storage and leaves
 * nothing bound. Callers then bind, map or refill a buffer and unmap it when done. Fetch reuses an
 * idle buffer with the same key before creating a new one.
 */
#include "Buffer.h"

#include <cstdio>

#include "Checks.h"

namespace e {

std::string BufferKeyText(int size, const GPUImageBufferParams& params) {
  char text[64];
  // Size 1024 with the upload parameters gives "1024:" followed by the target and usage in decimal
  // and the suffix "-UNPBO"; the text is only hashed.
  std::snprintf(text, sizeof text, "%d:%d:%d-%s", size, static_cast<int>(params.target),
                static_cast<int>(params.usage),
                params.target == GL_PIXEL_UNPACK_BUFFER ? "UNPBO" : "PBO");
  return text;
}

GPUImageBuffer::GPUImageBuffer(GPUImageBufferCache* cache, int size,
                               const GPUImageBufferParams& params)
    : GPUImageCachedObject(cache, ElfHash(BufferKeyText(size, params).c_str())),
      size_(size),
      target_(params.target),
      usage_(params.usage) {
  glGenBuffers(1, &name_);
  SL_CHECK_GL("glGenBuffers", "e::GPUImageBuffer::Create");
  SL_ASSERT(name_ != 0);
  glBindBuffer(target_, name_);
  SL_CHECK_GL("glBindBuffer", "e::GPUImageBuffer::Create");
  // Null data reserves size_ bytes without copying anything.
  glBufferData(target_, size_, nullptr, usage_);
  SL_CHECK_GL("glBufferData", "e::GPUImageBuffer::Create");
  // Unbound again so that creating a buffer does not redirect later pixel transfers on this
  // target.
  glBindBuffer(target_, 0);
  SL_CHECK_GL("glBindBuffer", "e::GPUImageBuffer::Create");
}

GPUImageBuffer::~GPUImageBuffer() {
  if (OwnsGLNames() && name_ != 0) glDeleteBuffers(1, &name_);
}

void GPUImageBuffer::BindBuffer() {
  SL_ASSERT(name_ != 0);
  glBindBuffer(target_, name_);
  SL_CHECK_GL("glBindBufferARB", "e::GPUImageBuffer::BindBuffer");
}

void GPUImageBuffer::BufferData(int size, const void* data) {
  // Acts on whatever is bound to target_, so BindBuffer must come first; the usage stays the one
  // given at creation.
  if (name_ != 0) glBufferData(target_, size, data, usage_);
}

void* GPUImageBuffer::MapBuffer(bool write) {
  // Maps the buffer currently bound to target_; the pointer is valid until UnmapBuffer.
  return glMapBuffer(target_, write ? GL_WRITE_ONLY : GL_READ_ONLY);
}

bool GPUImageBuffer::UnmapBuffer(bool unbind) {
  // GL_FALSE means the data store became corrupt while mapped and its contents are undefined.
  const bool ok = glUnmapBuffer(target_) == GL_TRUE;
  SL_ASSERT(ok);
  SL_CHECK_GL("glUnmapBuffer", "e::GPUImageBuffer::UnmapBuffer");
  if (unbind) {
    glBindBuffer(target_, 0);
    SL_CHECK_GL("glBindBuffer", "e::GPUImageBuffer::UnmapBuffer");
  }
  return ok;
}

GPUImageBufferCache::GPUImageBufferCache()
    : GPUImageObjectCache("GPUImageBufferCache memory leak!!! %d") {}

GPUImageBuffer* GPUImageBufferCache::Fetch(int size, const GPUImageBufferParams& params) {
  // keys_ supplies the key for this request, using the lambda to hash the key text when needed.
  const std::uint32_t key = keys_.KeyFor(Request{size, params.target, params.usage}, [&] {
    return ElfHash(BufferKeyText(size, params).c_str());
  });
  // An idle buffer with the same key is reused before a new one is made.
  if (GPUImageBuffer* hit = TakeIdle(key)) return hit;
  LogPrint(kLogDebug,
           "OpenGL lookup buffer no hit: key = %u, size = %d, target = 0x%04X, usage = 0x%04X", key,
           size, params.target, params.usage);
  // The new buffer was created with this cache as its owner, and the cache takes it in.
  return Adopt(new GPUImageBuffer(this, size, params));
}

}  // namespace e
