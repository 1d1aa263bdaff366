/*
 * Decodes an encoded picture with gdk-pixbuf into a packed ARGB array kept by the Bitmap, then
 * turns that array into a 32-bit DIB composited over a background colour. Startup checks the
 * version and hands out increasing tokens, and shutdown does nothing. status_ becomes Ok only when
 * decoding succeeds. Otherwise GetHBITMAP returns the status the Bitmap held from construction,
 * and it makes no DIB.
 */
#include "win32/GdiPlus.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <atomic>

namespace Gdiplus {

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void*) {
  // The atomic counter gives each call its own token, starting at 1, even when calls come from
  // several threads.
  static std::atomic<ULONG_PTR> next{1};
  // Only GdiplusVersion 1 is accepted.
  if (token == nullptr || input == nullptr || input->GdiplusVersion != 1) return InvalidParameter;
  *token = next++;
  return Ok;
}

void GdiplusShutdown(ULONG_PTR) {}

Bitmap::Bitmap(const void* bytes, size_t size) {
  if (bytes == nullptr || size == 0) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const bool read =
      gdk_pixbuf_loader_write(loader, static_cast<const guchar*>(bytes), size, nullptr) != 0;
  // Closing the loader finishes the decode. A failure in either the write or the close leaves the
  // picture unloaded, and the loader is released on every path.
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr) != 0;
  GdkPixbuf* picture = read && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // Only 8-bit samples with 3 or 4 channels are read. Any other layout leaves status_ unchanged.
  if (picture != nullptr && gdk_pixbuf_get_bits_per_sample(picture) == 8 &&
      gdk_pixbuf_get_n_channels(picture) >= 3) {
    width_ = gdk_pixbuf_get_width(picture);
    height_ = gdk_pixbuf_get_height(picture);
    const int channels = gdk_pixbuf_get_n_channels(picture);
    const int stride = gdk_pixbuf_get_rowstride(picture);
    const guchar* pixels = gdk_pixbuf_read_pixels(picture);
    argb_.resize(static_cast<size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        const guchar* p = pixels + static_cast<ptrdiff_t>(y) * stride + x * channels;
        // Three-channel pictures are fully opaque. The R, G, B bytes go to bits 16, 8 and 0, so
        // RGBA (10, 20, 30, 255) becomes 0xFF0A141E.
        const uint32_t a = channels == 4 ? p[3] : 255u;
        argb_[static_cast<size_t>(y) * width_ + x] = (a << 24) |
                                                     (static_cast<uint32_t>(p[0]) << 16) |
                                                     (static_cast<uint32_t>(p[1]) << 8) | p[2];
      }
    status_ = Ok;
  }
  g_object_unref(loader);
}

Status Bitmap::GetHBITMAP(const Color& background, HBITMAP* out) const {
  if (out == nullptr) return InvalidParameter;
  *out = nullptr;
  if (status_ != Ok) return status_;
  void* bits = nullptr;
  HBITMAP dib = win32::CreateDib32(nullptr, width_, height_, &bits);
  if (dib == nullptr || bits == nullptr) return OutOfMemory;
  const ARGB bg = background.GetValue();
  const uint32_t bgA = bg >> 24;
  auto* dst = static_cast<BYTE*>(bits);
  for (size_t i = 0; i < argb_.size(); ++i, dst += 4) {
    const uint32_t c = argb_[i], a = c >> 24;
    // Source over the background, both premultiplied.
    const uint32_t outA = a + (bgA * (255 - a) + 127) / 255;
    for (int k = 0; k < 3; ++k) {
      // k walks the value from its low byte, so the DIB bytes come out in the order blue, green,
      // red, with alpha last.
      const uint32_t s = (c >> (8 * k)) & 0xFF, b = (bg >> (8 * k)) & 0xFF;
      // For example, red 255 at a 128 over opaque white gives sp 128, bp 255 and 128 + (255 * 127
      // + 127) / 255 = 255, with outA also 255.
      const uint32_t sp = (s * a + 127) / 255, bp = (b * bgA + 127) / 255;
      dst[k] = static_cast<BYTE>(sp + (bp * (255 - a) + 127) / 255);
    }
    dst[3] = static_cast<BYTE>(outA);
  }
  *out = dib;
  return Ok;
}

}  // namespace Gdiplus
