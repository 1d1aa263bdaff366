/*
 * Declares pixel-buffer objects and their cache. Only the cache constructs buffers, keyed by size,
 * target and usage. Each buffer keeps its target and usage for later binds, refills and mappings.
 */
#pragma once
// Pixel-buffer objects for the upload and the read-back, and their cache.
#include <GL/glew.h>

#include <string>

#include "ObjectCache.h"

namespace e {

struct GPUImageBufferParams {
  GLenum target;
  GLenum usage;
};
// The upload buffer streams CPU pixels into textures; the read-back buffer streams framebuffer
// pixels back to the CPU.
inline constexpr GPUImageBufferParams kUploadBuffer{GL_PIXEL_UNPACK_BUFFER, GL_STREAM_DRAW};
inline constexpr GPUImageBufferParams kReadBackBuffer{GL_PIXEL_PACK_BUFFER, GL_STREAM_READ};

std::string BufferKeyText(int size, const GPUImageBufferParams& params);

class GPUImageBufferCache;

class GPUImageBuffer : public GPUImageCachedObject<GPUImageBuffer> {
 public:
  ~GPUImageBuffer() override;

  void BindBuffer();
  void BufferData(int size, const void* data);
  void* MapBuffer(bool write);
  bool UnmapBuffer(bool unbind);
  GLuint Name() const { return name_; }
  int Size() const { return size_; }

 private:
  friend class GPUImageBufferCache;
  // Private, so buffers come only from GPUImageBufferCache::Fetch.
  GPUImageBuffer(GPUImageBufferCache* cache, int size, const GPUImageBufferParams& params);

  int size_;
  GLuint name_ = 0;
  GLenum target_;
  GLenum usage_;
};

class GPUImageBufferCache : public GPUImageObjectCache<GPUImageBuffer> {
 public:
  GPUImageBufferCache();
  GPUImageBuffer* Fetch(int size, const GPUImageBufferParams& params);

 private:
  // The inputs of a fetch, compared field by field through the defaulted equality.
  struct Request {
    int size;
    GLenum target;
    GLenum usage;
    bool operator==(const Request&) const = default;
  };
  GPUImageKeyMemo<Request> keys_;
};

}  // namespace e
