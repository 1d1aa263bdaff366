#pragma once
// The decoders and the JPEG encoder behind the image kit, each over its own library.
#include <cstdint>
#include <vector>

namespace ximage {

struct RgbaPicture {
  int width = 0;
  int height = 0;
  bool hasAlpha = false;
  std::vector<std::uint8_t> pixels;  // red, green, blue, alpha; top row first
};

bool DecodeJpeg(const std::uint8_t* data, std::uint32_t size, RgbaPicture* out);
bool DecodePng(const std::uint8_t* data, std::uint32_t size, RgbaPicture* out);
bool DecodeBmp(const std::uint8_t* data, std::uint32_t size, RgbaPicture* out);
// Every frame composed onto the ones before it, as a player shows them.
bool DecodeGif(const std::uint8_t* data, std::uint32_t size, std::vector<RgbaPicture>* frames);
// Bottom-up blue-green-red rows to a JPEG file's bytes at the default quality (75).
bool EncodeJpeg(const std::uint8_t* bits, int width, int height, int rowBytes,
                std::vector<std::uint8_t>* out);

}  // namespace ximage
