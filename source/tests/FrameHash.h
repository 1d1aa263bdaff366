#pragma once
// A checksum of frame bytes that the test and its reader process print the same way.
#include <cstddef>
#include <cstdint>
#include <string>

inline std::string FrameHash(const unsigned char* data, std::size_t length) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::size_t i = 0; i < length; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return std::to_string(h);
}
