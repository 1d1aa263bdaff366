/*
 * Moves pixels between the caller's buffer and textures. The receiver fills a texture-only
 * framebuffer from the caller's frame and notifies its targets. When its frame arrives, the final
 * filter copies its input texture's pixels into the destination buffer and releases the input.
 * With pixel-buffer objects, each side keeps two buffers of the frame's byte size and swaps their
 * roles every call.
 */
#include "Receiver.h"

#include <cstring>

#include "Checks.h"
#include "Context.h"

namespace e {
namespace {

// A buffer of the frame's size; one of another size (the frame size changed) is replaced, so
// no copy ever runs past the end of a buffer.
GPUImageBuffer* BufferOfSize(AutoPtr<GPUImageBuffer>& slot, int bytes,
                             const GPUImageBufferParams& params) {
  // Fetched from the current context's buffer cache; replacing the slot lets go of the old buffer.
  if (!slot || slot->Size() != bytes)
    slot.Reset(GPUImageContext::Current()->BufferCache()->Fetch(bytes, params));
  return slot.Get();
}

}  // namespace

void GPUImageReceiver::OutputSize(int* width, int* height) const {
  *width = outputWidth_;
  *height = outputHeight_;
}

void GPUImageReceiver::Upload(const void* pixels, int width, int height, GLenum format) {
  if (width != outputWidth_ || height != outputHeight_) {
    outputWidth_ = width;
    outputHeight_ = height;
    glViewport(0, 0, width, height);
  }
  // A fresh target each frame. The Reset lets go of the previous one, which returns to the cache
  // once no filter still holds it.
  outputFramebuffer_.Reset(GPUImageContext::Current()->FramebufferCache()->Fetch(
      width, height, outputTextureOptions_, true));
  outputFramebuffer_->Activate();
  if (g_pboSupported) {
    // The buffer filled on the previous call feeds the texture now, and this call's pixels go to
    // the other buffer for the next call. On the first call, the texture gets a buffer nothing has
    // been copied into yet.
    index_ = 1 - index_;
    const int other = 1 - index_;
    const int bytes = width * height * 4;
    GPUImageBuffer* current = BufferOfSize(buffers_[index_], bytes, kUploadBuffer);
    glBindTexture(GL_TEXTURE_2D, outputFramebuffer_->Texture());
    current->BindBuffer();
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    GPUImageBuffer* next = BufferOfSize(buffers_[other], bytes, kUploadBuffer);
    next->BindBuffer();
    // Giving the storage anew with no data lets the driver drop the old contents instead of
    // waiting on them before the map.
    next->BufferData(bytes, nullptr);
    if (void* mapped = next->MapBuffer(true)) {
      SL_ASSERT(bytes % 4 == 0);
      std::memcpy(mapped, pixels, static_cast<std::size_t>(bytes));
      next->UnmapBuffer(true);
    } else {
      glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
  } else {
    glBindTexture(GL_TEXTURE_2D, outputFramebuffer_->Texture());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, format == GL_RGBA ? GL_RGBA : GL_BGRA,
                 GL_UNSIGNED_BYTE, pixels);
  }
  NotifyTargetsWithSize(Time(), outputWidth_, outputHeight_);
}

void GPUImageFinalFilter::SetInputSize(int width, int height, int) {
  inputWidth_ = width;
  inputHeight_ = height;
}

void GPUImageFinalFilter::SetInputRotation(const GPUImageRotation& rotation, int) {
  inputRotation_ = rotation;
}

void GPUImageFinalFilter::SetInputFramebuffer(AutoPtr<GPUImageFramebuffer> framebuffer, int) {
  inputFramebuffer_ = framebuffer;
}

void GPUImageFinalFilter::NewFrameReady(const Time&, int) { ReadBack(); }

void GPUImageFinalFilter::ReadBack() {
  // With nothing to read or nowhere to write, the input is just released.
  if (!inputFramebuffer_ || destination_ == nullptr) {
    inputFramebuffer_.Reset();
    return;
  }
  const int width = inputWidth_;
  const int height = inputHeight_;
  if (g_pboSupported) {
    // Pixels read this call land in one buffer while the other, filled on the previous call, is
    // copied out, so the destination gets the previous frame.
    index_ = (index_ + 1) % 2;
    const int other = (index_ + 1) % 2;
    const int bytes = width * height * 4;
    GPUImageBuffer* current = BufferOfSize(buffers_[index_], bytes, kReadBackBuffer);
    glBindTexture(GL_TEXTURE_2D, inputFramebuffer_->Texture());
    current->BindBuffer();
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    GPUImageBuffer* previous = BufferOfSize(buffers_[other], bytes, kReadBackBuffer);
    previous->BindBuffer();
    if (const void* mapped = previous->MapBuffer(false)) {
      std::memcpy(destination_, mapped, static_cast<std::size_t>(bytes));
      previous->UnmapBuffer(true);
    } else {
      glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
  } else {
    glBindTexture(GL_TEXTURE_2D, inputFramebuffer_->Texture());
    // Without buffers, the texture is read straight into the destination, so this path has no
    // frame of delay.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, destination_);
  }
  inputFramebuffer_.Reset();
}

}  // namespace e
