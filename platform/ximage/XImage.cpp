/*
 * Holds a picture as bottom-up, 4-byte-padded blue-green-red rows with an optional bottom-up alpha
 * plane. The pixels come either from the decoders' top-down RGBA through FromRgbaTopDown or from
 * caller rows through CreateFromArray. Load reads the whole file and hands the bytes to Decode,
 * which picks a decoder by the format number; for GIF with all frames requested, it keeps each
 * frame as a separate CxImage. Encode produces JPEG bytes in a malloc'd buffer that FreeMemory
 * releases, and Save writes that buffer out. Resample and SetFrame replace the pixels in place.
 */
#include "ximage/XImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Codecs.h"
#include "win32/Strings.h"

namespace {

std::vector<std::uint8_t> ReadWholeFile(const wchar_t* path) {
  std::ifstream in(win32::ToUtf8(path), std::ios::binary);
  // An unreadable file gives an empty vector, which Load treats like an empty file: failure.
  if (!in) return {};
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Rounds three bytes a pixel up to a multiple of 4; width 5 gives 15, plus 3 is 18, masked to 16.
std::uint32_t RowBytesOf(std::uint32_t width) { return (width * 3 + 3) & ~3u; }

}  // namespace

CxImage::CxImage(const wchar_t* path, std::uint32_t format) { Load(path, format); }

bool CxImage::Load(const wchar_t* path, std::uint32_t format) {
  if (path == nullptr) return false;
  const std::vector<std::uint8_t> data = ReadWholeFile(path);
  return !data.empty() && Decode(data.data(), static_cast<std::uint32_t>(data.size()), format);
}

void CxImage::FromRgbaTopDown(const std::uint8_t* rgba, int width, int height, bool keepAlpha) {
  width_ = static_cast<std::uint32_t>(width);
  height_ = static_cast<std::uint32_t>(height);
  rowBytes_ = RowBytesOf(width_);
  // Zero-filled so the padding bytes at each row's end are defined.
  bits_.assign(static_cast<size_t>(rowBytes_) * height_, 0);
  alpha_.clear();
  if (keepAlpha) alpha_.resize(static_cast<size_t>(width_) * height_);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = rgba + static_cast<size_t>(y) * width * 4;
    // Top-down input row y lands in bitmap row height - 1 - y, so the picture's top is the last
    // row in memory.
    const int row = height - 1 - y;
    std::uint8_t* out = bits_.data() + static_cast<size_t>(row) * rowBytes_;
    for (int x = 0; x < width; ++x) {
      // Input bytes are red, green, blue, alpha; output is blue, green, red, so the first and
      // third bytes swap.
      out[3 * x] = in[4 * x + 2];
      out[3 * x + 1] = in[4 * x + 1];
      out[3 * x + 2] = in[4 * x];
      // The alpha plane uses a stride of width rather than rowBytes_, and is flipped like the
      // pixels.
      if (keepAlpha) alpha_[static_cast<size_t>(row) * width + x] = in[4 * x + 3];
    }
  }
}

bool CxImage::Decode(const std::uint8_t* data, std::uint32_t size, std::uint32_t format) {
  // A failed decode drops the old frame list but leaves the previous pixels and size in place.
  frames_.clear();
  ximage::RgbaPicture picture;
  switch (format) {
    case CXIMAGE_FORMAT_JPG:
      if (!ximage::DecodeJpeg(data, size, &picture)) return false;
      break;
    case CXIMAGE_FORMAT_PNG:
      if (!ximage::DecodePng(data, size, &picture)) return false;
      break;
    case CXIMAGE_FORMAT_BMP:
      if (!ximage::DecodeBmp(data, size, &picture)) return false;
      break;
    case CXIMAGE_FORMAT_GIF: {
      std::vector<ximage::RgbaPicture> frames;
      if (!ximage::DecodeGif(data, size, &frames) || frames.empty()) return false;
      if (retrieveAll_)
        for (const ximage::RgbaPicture& f : frames) {
          auto frame = std::make_shared<CxImage>();
          // Frames keep no alpha, and the GIF picture itself gets none either, since its hasAlpha
          // stays false.
          frame->FromRgbaTopDown(f.pixels.data(), f.width, f.height, false);
          frames_.push_back(std::move(frame));
        }
      // The image shows the last frame; frames_ is filled only when retrieveAll_ is set.
      picture = std::move(frames.back());
      break;
    }
    default:
      return false;
  }
  FromRgbaTopDown(picture.pixels.data(), picture.width, picture.height, picture.hasAlpha);
  return true;
}

bool CxImage::Encode(std::uint8_t*& buffer, std::int32_t& size, std::uint32_t format) const {
  buffer = nullptr;
  size = 0;
  if (format != CXIMAGE_FORMAT_JPG || !IsValid()) return false;
  std::vector<std::uint8_t> out;
  if (!ximage::EncodeJpeg(bits_.data(), static_cast<int>(width_), static_cast<int>(height_),
                          static_cast<int>(rowBytes_), &out))
    return false;
  // Copied into a malloc block so that callers release it through FreeMemory.
  buffer = static_cast<std::uint8_t*>(std::malloc(out.size()));
  if (buffer == nullptr) return false;
  std::memcpy(buffer, out.data(), out.size());
  size = static_cast<std::int32_t>(out.size());
  return true;
}

bool CxImage::Save(const wchar_t* path, std::uint32_t format) const {
  std::uint8_t* buffer = nullptr;
  std::int32_t size = 0;
  if (path == nullptr || !Encode(buffer, size, format)) return false;
  std::ofstream out(win32::ToUtf8(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(buffer), size);
  FreeMemory(buffer);
  out.close();
  // Checked after close, so a failed open, write or flush all report false.
  return static_cast<bool>(out);
}

void CxImage::FreeMemory(void* buffer) { std::free(buffer); }

bool CxImage::CreateFromArray(const std::uint8_t* bits, std::uint32_t width, std::uint32_t height,
                              std::uint32_t bpp, std::uint32_t rowBytes, bool flip) {
  // rowBytes is the source stride and may exceed width * 3; only width * 3 bytes of each row are
  // copied.
  if (bits == nullptr || width == 0 || height == 0 || bpp != 24 || rowBytes < width * 3)
    return false;
  frames_.clear();
  alpha_.clear();
  width_ = width;
  height_ = height;
  rowBytes_ = RowBytesOf(width);
  bits_.assign(static_cast<size_t>(rowBytes_) * height, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    // With flip, source row 0 becomes the last stored row, the top of the bottom-up bitmap.
    const std::uint32_t from = flip ? height - 1 - y : y;
    std::memcpy(bits_.data() + static_cast<size_t>(y) * rowBytes_,
                bits + static_cast<size_t>(from) * rowBytes, static_cast<size_t>(width) * 3);
  }
  return true;
}

bool CxImage::Resample(std::int32_t width, std::int32_t height, int mode) {
  if (!IsValid() || width <= 0 || height <= 0 || mode != 1) return false;
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  const std::uint32_t rowBytes = RowBytesOf(w);
  std::vector<std::uint8_t> out(static_cast<size_t>(rowBytes) * h, 0);
  std::vector<std::uint8_t> alpha(alpha_.empty() ? 0 : static_cast<size_t>(w) * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    // 64-bit products keep y * height_ from overflowing. Going from height 1 to 3 gives sy 0 for
    // every row, and from width 2 to 4 gives sx 0, 0, 1, 1.
    const std::uint32_t sy =
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(y) * height_ / h);
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t sx =
          static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) * width_ / w);
      std::memcpy(out.data() + static_cast<size_t>(y) * rowBytes + 3 * x,
                  bits_.data() + static_cast<size_t>(sy) * rowBytes_ + 3 * sx, 3);
      if (!alpha.empty())
        alpha[static_cast<size_t>(y) * w + x] = alpha_[static_cast<size_t>(sy) * width_ + sx];
    }
  }
  // Members change only here, after every check has passed and the new planes are complete.
  width_ = w;
  height_ = h;
  rowBytes_ = rowBytes;
  bits_ = std::move(out);
  alpha_ = std::move(alpha);
  return true;
}

std::uint8_t* CxImage::GetBits(std::uint32_t row) {
  // Rows count from the bottom, so row 0 is the picture's last line.
  if (!IsValid() || row >= height_) return nullptr;
  return bits_.data() + static_cast<size_t>(row) * rowBytes_;
}

std::uint8_t CxImage::AlphaGet(std::int32_t x, std::int32_t y) const {
  if (alpha_.empty() || x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= width_ ||
      static_cast<std::uint32_t>(y) >= height_)
    return 255;
  return alpha_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)];
}

CxImage* CxImage::GetFrame(std::int32_t index) {
  if (index < 0 || index >= GetNumFrames()) return nullptr;
  // The frame stays owned by frames_; the next Decode or CreateFromArray clears the list and
  // invalidates the pointer.
  return frames_[static_cast<size_t>(index)].get();
}

void CxImage::SetFrame(std::int32_t index) {
  CxImage* frame = GetFrame(index);
  if (frame == nullptr) return;
  width_ = frame->width_;
  height_ = frame->height_;
  rowBytes_ = frame->rowBytes_;
  bits_ = frame->bits_;
  // Frames are stored without alpha, so the shown frame has none; frames_ is kept so another index
  // can be selected later.
  alpha_.clear();
}
