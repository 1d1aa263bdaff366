#pragma once
// The image kit: a picture held as a device-independent bitmap (24 bits a pixel, bytes blue,
// green, red, rows bottom-up and padded to 4 bytes), with an optional alpha plane. Decodes
// BMP, JPEG, PNG and GIF (all frames on request), encodes JPEG, resamples.
#include <cstdint>
#include <memory>
#include <vector>

enum ENUM_CXIMAGE_FORMATS {
  CXIMAGE_FORMAT_UNKNOWN = 0,
  CXIMAGE_FORMAT_BMP = 1,
  CXIMAGE_FORMAT_GIF = 2,
  CXIMAGE_FORMAT_JPG = 3,
  CXIMAGE_FORMAT_PNG = 4,
};

class CxImage {
 public:
  CxImage() = default;
  // Decodes a file of the given format; an undecodable file leaves the image invalid.
  CxImage(const wchar_t* path, std::uint32_t format);
  CxImage(const CxImage&) = default;
  CxImage& operator=(const CxImage&) = default;

  bool Load(const wchar_t* path, std::uint32_t format);
  bool Decode(const std::uint8_t* data, std::uint32_t size, std::uint32_t format);
  // JPEG only. The buffer comes from the kit; give it back with FreeMemory.
  bool Encode(std::uint8_t*& buffer, std::int32_t& size, std::uint32_t format) const;
  bool Save(const wchar_t* path, std::uint32_t format) const;
  static void FreeMemory(void* buffer);

  // 24-bit pixels in blue, green, red order; flip when the array's first row is the top one.
  bool CreateFromArray(const std::uint8_t* bits, std::uint32_t width, std::uint32_t height,
                       std::uint32_t bpp, std::uint32_t rowBytes, bool flip);
  // The kit keeps 24 bits a pixel already; asking for 24 is always granted.
  bool IncreaseBpp(std::uint32_t bpp) { return bpp == 24 && IsValid(); }
  // mode 1: nearest pixel (the only one callers use).
  bool Resample(std::int32_t width, std::int32_t height, int mode = 1);

  bool IsValid() const { return width_ > 0 && height_ > 0; }
  std::uint8_t* GetBits(std::uint32_t row = 0);
  std::uint32_t GetEffWidth() const { return rowBytes_; }
  std::uint32_t GetWidth() const { return width_; }
  std::uint32_t GetHeight() const { return height_; }
  std::uint32_t GetBpp() const { return IsValid() ? 24 : 0; }
  bool AlphaIsValid() const { return !alpha_.empty(); }
  // Alpha of a pixel, rows bottom-up like the bits; 255 without alpha plane.
  std::uint8_t AlphaGet(std::int32_t x, std::int32_t y) const;

  // Animated GIF: with all frames retrieved, the frames stay available after the load; the
  // image itself shows the selected frame (the last one after a load).
  void SetRetreiveAllFrames(bool all) { retrieveAll_ = all; }
  std::int32_t GetNumFrames() const { return static_cast<std::int32_t>(frames_.size()); }
  CxImage* GetFrame(std::int32_t index);
  void SetFrame(std::int32_t index);

 private:
  // Fills the image from top-down 8-bit RGBA pixels.
  void FromRgbaTopDown(const std::uint8_t* rgba, int width, int height, bool keepAlpha);

  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t rowBytes_ = 0;
  std::vector<std::uint8_t> bits_;
  std::vector<std::uint8_t> alpha_;  // width x height, bottom-up; empty without alpha
  bool retrieveAll_ = false;
  std::vector<std::shared_ptr<CxImage>> frames_;
};
