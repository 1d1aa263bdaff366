/*
 * Creates the texture-backed framebuffers that filters render into and recycles them through a
 * cache keyed by a 32-bit hash. The hash covers the size, the texture options and the texture-only
 * flag. Fetch turns a request into a key, memoized in keys_, and takes an idle object with that
 * key if one exists; otherwise it builds a new framebuffer and hands it over with Adopt. Each
 * framebuffer hashes the same text for itself, so objects and requests meet on equal keys.
 */
#include "Framebuffer.h"

#include <cstdio>

namespace e {

// For each byte: shift left 4 and add the byte. If the top nibble is set, fold it into bits 4 to 7
// and clear it, so h stays below 2^28. Empty text gives 0, and different texts can share a key.
std::uint32_t ElfHash(const char* text) {
  std::uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    h = (h << 4) + *p;
    const std::uint32_t g = h & 0xF0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

std::string FramebufferKeyText(int width, int height, const GPUImageTextureOptions& o,
                               bool textureOnly) {
  char text[160];
  // A 640x480 request starts "640-480:", followed by the seven option values. A "-NOFB" suffix
  // separates texture-only requests from full ones.
  std::snprintf(text, sizeof text, "%d-%d:%d:%d:%d:%d:%d:%d:%d%s", width, height, o.minFilter,
                o.magFilter, o.wrapS, o.wrapT, o.internalFormat, o.format, o.type,
                textureOnly ? "-NOFB" : "");
  return text;
}

GPUImageFramebuffer::GPUImageFramebuffer(GPUImageFramebufferCache* cache, int width, int height,
                                         const GPUImageTextureOptions& options, bool textureOnly)
    : GPUImageCachedObject(
          cache, ElfHash(FramebufferKeyText(width, height, options, textureOnly).c_str())),
      width_(width),
      height_(height),
      textureOnly_(textureOnly),
      options_(options) {
  // A texture-only object gets a texture but no framebuffer object is generated for it.
  if (textureOnly_) {
    CreateTexture();
    return;
  }
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  CreateTexture();
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  // The status is only logged, so an incomplete framebuffer is still returned and cached.
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status == GL_FRAMEBUFFER_COMPLETE)
    LogPrint(kLogDebug, "OpenGL create framebuffer ok: %d x %d", width_, height_);
  else
    LogPrint(kLogDebug, "OpenGL create framebuffer failed: %d", static_cast<int>(status));
  // Unbinds the texture but leaves this framebuffer bound.
  glBindTexture(GL_TEXTURE_2D, 0);
}

GPUImageFramebuffer::~GPUImageFramebuffer() {
  // GL names are deleted only when OwnsGLNames reports true.
  if (!OwnsGLNames()) return;
  if (texture_ != 0) glDeleteTextures(1, &texture_);
  if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
}

void GPUImageFramebuffer::CreateTexture() {
  // Leaves unit 1 active. The null data pointer allocates width x height storage without filling
  // it.
  glActiveTexture(GL_TEXTURE1);
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, options_.magFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, options_.minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, options_.wrapS);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, options_.wrapT);
  glTexImage2D(GL_TEXTURE_2D, 0, options_.internalFormat, width_, height_, 0, options_.format,
               options_.type, nullptr);
  LogPrint(kLogDebug, "OpenGL create texture ok");
}

void GPUImageFramebuffer::Activate() {
  // Filters rely on this one call both to bind the target and to fit the viewport to it.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width_, height_);
}

GPUImageFramebufferCache::GPUImageFramebufferCache()
    : GPUImageObjectCache("GPUImageFramebufferCache memory leak!!! %d") {}

GPUImageFramebuffer* GPUImageFramebufferCache::Fetch(int width, int height,
                                                     const GPUImageTextureOptions& options,
                                                     bool textureOnly) {
  const std::uint32_t key = keys_.KeyFor(Request{width, height, options, textureOnly}, [&] {
    return ElfHash(FramebufferKeyText(width, height, options, textureOnly).c_str());
  });
  // A hit reuses an idle object with an equal key. A miss logs and builds a new one for the cache
  // to take over.
  if (GPUImageFramebuffer* hit = TakeIdle(key)) return hit;
  LogPrint(kLogDebug, "OpenGL lookup framebuffer no hit: key = %u, %d x %d, onlyTexture = %s", key,
           width, height, textureOnly ? "true" : "false");
  return Adopt(new GPUImageFramebuffer(this, width, height, options, textureOnly));
}

}  // namespace e
