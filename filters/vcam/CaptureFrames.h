#pragma once
// The picture work of the camera's stream: from the 640 x 480 frame of the shared block (blue,
// green, red; bottom row first) to the size and format a connection asked for.
#include <cstdint>

inline constexpr int kBlockWidth = 640;
inline constexpr int kBlockHeight = 480;

// Exchanges bytes 0 and 2 of every 3-byte pixel.
void SwapRedBlue(const std::uint8_t* source, std::uint8_t* target, int pixels);

// Nearest-neighbour resize of a 640 x 480 24-bit picture to width x height (packed rows).
void ResizeNearest(std::uint8_t* target, int width, int height, const std::uint8_t* source);

// Planar 4:2:0 (Y, U, V; top row first) of a packed picture whose bytes are red, green, blue.
void ConvertRgb24ToI420(const std::uint8_t* source, std::uint8_t* target, int width, int height);

// A 5 x 5 unsharp mask over a packed picture, written into rows of `targetRowLength` bytes; a
// two-pixel border keeps its values.
void SharpenFrame(const std::uint8_t* source, std::uint8_t* target, int width, int height,
                  int targetRowLength);

// Bytes of a 24-bit row padded to 4, as a bitmap lays it out.
inline int BitmapRowLength(int width) { return (width * 3 + 3) & ~3; }
