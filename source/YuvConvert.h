#pragma once
// Table-driven conversions between packed 24-bit pictures and planar 4:2:0 YUV. The tables are
// process-wide; InitYuvTables must run before each use (it builds them on its first call only).
#include <cstdint>

void InitYuvTables();

// Planar 4:2:0 (chroma planes width / 2 x height / 2, top row first) to 24-bit pixels in the
// byte order blue, green, red, bottom row first. Width and height are even.
void Yuv420ToRgb24(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                   std::uint8_t* out, int width, int height);

// 24-bit pixels (bytes taken as red, green, blue; bottom row first) to planar Y, then U, then V,
// top row first (full-range values). Each chroma sample is the top-left pixel of its 2 x 2 block;
// the last column of an odd width has none.
void Rgb24ToYuv420(const std::uint8_t* in, std::uint8_t* out, int width, int height);
