/*
 * Turns encoded JPEG, PNG, BMP and GIF bytes into top-down RGBA pictures, and bottom-up
 * blue-green-red rows into JPEG bytes, each through its own library. Both JPEG paths split into a
 * public wrapper, which installs the error manager and destroys the libjpeg object on every path,
 * and an inner body that owns the setjmp point that libjpeg's errors jump back to. PNG goes
 * through libpng's simplified API. BMP and GIF go through stb_image, whose only compiled-in
 * loaders are those two.
 */
#include "Codecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#include <stb_image.h>

namespace ximage {
namespace {

// libjpeg reports errors by calling error_exit, which must not return: jump back instead.
struct JpegError {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// The cast holds because info->err points at base, JpegError's first member, so both share one
// address; the jump makes the inner body's setjmp return 1.
void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// Drops libjpeg's warnings and trace messages so nothing is printed.
void JpegSilent(j_common_ptr /*info*/, int /*level*/) {}

// Plain C-style bodies: nothing with a destructor lives across the jump.
bool DecodeJpegInto(const std::uint8_t* data, std::uint32_t size, jpeg_decompress_struct* info,
                    JpegError* error, RgbaPicture* out) {
  // libjpeg failures below land here with false; the caller still destroys the object.
  if (setjmp(error->jump) != 0) return false;
  jpeg_create_decompress(info);
  jpeg_mem_src(info, data, size);
  if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
  // The libjpeg-turbo extension writes four bytes a pixel with alpha set opaque, so rows fit the
  // RGBA layout directly.
  info->out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(info);
  out->width = static_cast<int>(info->output_width);
  out->height = static_cast<int>(info->output_height);
  out->pixels.resize(static_cast<size_t>(out->width) * out->height * 4);
  while (info->output_scanline < info->output_height) {
    // output_scanline counts from the top, so picture row y goes to byte offset y * width * 4.
    JSAMPROW row = out->pixels.data() + static_cast<size_t>(info->output_scanline) * out->width * 4;
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  return true;
}

bool EncodeJpegInto(const std::uint8_t* bits, int width, int height, int rowBytes,
                    jpeg_compress_struct* info, JpegError* error, unsigned char** buffer,
                    unsigned long* size) {
  if (setjmp(error->jump) != 0) return false;
  jpeg_create_compress(info);
  jpeg_mem_dest(info, buffer, size);
  info->image_width = static_cast<JDIMENSION>(width);
  info->image_height = static_cast<JDIMENSION>(height);
  info->input_components = 3;
  // Matches the bitmap's byte order, so rows are fed without swapping channels.
  info->in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(info);
  jpeg_start_compress(info, TRUE);
  while (info->next_scanline < info->image_height) {
    // The bitmap's last row is the picture's top.
    const int row = height - 1 - static_cast<int>(info->next_scanline);
    JSAMPROW line = const_cast<JSAMPROW>(bits + static_cast<size_t>(row) * rowBytes);
    jpeg_write_scanlines(info, &line, 1);
  }
  jpeg_finish_compress(info);
  return true;
}

}  // namespace

bool DecodeJpeg(const std::uint8_t* data, std::uint32_t size, RgbaPicture* out) {
  jpeg_decompress_struct info{};
  JpegError error{};
  // The error manager must be in place before jpeg_create_decompress, which can already report
  // through it.
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = JpegFail;
  error.base.emit_message = JpegSilent;
  const bool ok = DecodeJpegInto(data, size, &info, &error, out);
  jpeg_destroy_decompress(&info);
  // No partial pixels survive a mid-stream failure, though width and height keep what the header
  // gave.
  if (!ok) out->pixels.clear();
  return ok && out->width > 0 && out->height > 0;
}

bool EncodeJpeg(const std::uint8_t* bits, int width, int height, int rowBytes,
                std::vector<std::uint8_t>* out) {
  jpeg_compress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = JpegFail;
  error.base.emit_message = JpegSilent;
  // jpeg_mem_dest allocates and grows this buffer with malloc, so it is released with std::free
  // whether or not encoding succeeded.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = EncodeJpegInto(bits, width, height, rowBytes, &info, &error, &buffer, &size);
  jpeg_destroy_compress(&info);
  if (ok) out->assign(buffer, buffer + size);
  std::free(buffer);
  return ok;
}

bool DecodePng(const std::uint8_t* data, std::uint32_t size, RgbaPicture* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, data, size) == 0) return false;
  // Taken from the file's own format before the next line overrides it.
  out->hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_RGBA;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  // With a row stride of 0, libpng packs rows top-down at width * 4 bytes, which this size
  // matches.
  out->pixels.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    out->pixels.clear();
    return false;
  }
  return out->width > 0 && out->height > 0;
}

bool DecodeBmp(const std::uint8_t* data, std::uint32_t size, RgbaPicture* out) {
  int w = 0, h = 0, channels = 0;
  // Requesting 4 components makes stb_image expand any layout to RGBA; channels gets the file's
  // own count and is not used.
  stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
  if (pixels == nullptr) return false;
  out->width = w;
  out->height = h;
  out->hasAlpha = false;
  out->pixels.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  stbi_image_free(pixels);
  return true;
}

bool DecodeGif(const std::uint8_t* data, std::uint32_t size, std::vector<RgbaPicture>* frames) {
  int* delays = nullptr;
  int w = 0, h = 0, count = 0, channels = 0;
  // One block holds every frame back to back, each w * h * 4 bytes; the per-frame delays are freed
  // unused.
  stbi_uc* pixels = stbi_load_gif_from_memory(data, static_cast<int>(size), &delays, &w, &h, &count,
                                              &channels, 4);
  if (pixels == nullptr) return false;
  const size_t frameBytes = static_cast<size_t>(w) * h * 4;
  for (int i = 0; i < count; ++i) {
    RgbaPicture f;
    f.width = w;
    f.height = h;
    f.pixels.assign(pixels + frameBytes * i, pixels + frameBytes * (i + 1));
    frames->push_back(std::move(f));
  }
  stbi_image_free(pixels);
  STBI_FREE(delays);
  return true;
}

}  // namespace ximage
