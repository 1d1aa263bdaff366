/*
 * Describes render targets by size, texture options and whether a framebuffer object goes with the
 * texture, and declares the cache that hands them out. Only the cache constructs framebuffers. Its
 * Request memo remembers the keys of recently fetched descriptions, so repeated fetches of one
 * description reuse one key.
 */
#pragma once
// Render targets (a texture, with or without a framebuffer object) and their cache.
#include <GL/glew.h>

#include <string>

#include "ObjectCache.h"

namespace e {

class GPUImageTextureOptions {
 public:
  virtual ~GPUImageTextureOptions() = default;
  GPUImageTextureOptions() = default;
  GPUImageTextureOptions(const GPUImageTextureOptions&) = default;
  GPUImageTextureOptions& operator=(const GPUImageTextureOptions&) = default;
  // Compares all seven fields, so two option sets that differ only in wrap mode count as different
  // requests.
  bool operator==(const GPUImageTextureOptions&) const = default;

  int minFilter = GL_LINEAR;
  int magFilter = GL_LINEAR;
  int wrapS = GL_CLAMP_TO_EDGE;
  int wrapT = GL_CLAMP_TO_EDGE;
  int internalFormat = GL_RGBA;
  int format = GL_RGBA;
  int type = GL_UNSIGNED_BYTE;
};

class GPUImageFramebuffer;
class GPUImageFramebufferCache;

std::string FramebufferKeyText(int width, int height, const GPUImageTextureOptions& options,
                               bool textureOnly);

class GPUImageFramebuffer : public GPUImageCachedObject<GPUImageFramebuffer> {
 public:
  ~GPUImageFramebuffer() override;

  void Activate();
  GLuint Texture() const { return texture_; }
  GLuint FramebufferName() const { return framebuffer_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool TextureOnly() const { return textureOnly_; }
  const GPUImageTextureOptions& Options() const { return options_; }

 private:
  friend class GPUImageFramebufferCache;
  // Private, and only the friend cache calls it, so every framebuffer has a cache and a key.
  GPUImageFramebuffer(GPUImageFramebufferCache* cache, int width, int height,
                      const GPUImageTextureOptions& options, bool textureOnly);
  void CreateTexture();

  int width_;
  int height_;
  // Zero means no GL name yet.
  GLuint texture_ = 0;
  GLuint framebuffer_ = 0;
  bool textureOnly_;
  GPUImageTextureOptions options_;
};

class GPUImageFramebufferCache : public GPUImageObjectCache<GPUImageFramebuffer> {
 public:
  GPUImageFramebufferCache();
  GPUImageFramebuffer* Fetch(int width, int height, const GPUImageTextureOptions& options,
                             bool textureOnly);

 private:
  struct Request {
    int width;
    int height;
    GPUImageTextureOptions options;
    bool textureOnly;
    // Defaulted equality over every field, options included, is what the memo's linear search
    // matches on.
    bool operator==(const Request&) const = default;
  };
  GPUImageKeyMemo<Request> keys_;
};

}  // namespace e
