#pragma once
// What the OpenCV module (libCvtbOpenCv.so, beside the code that loads it) gives: a capture
// device or file opened by number or name, its pictures (blue, green, red; rows top first) read
// one by one. Loaded on the first start of the camera fall-back.
#include <cstdint>

struct OpenCvPicture {
  const std::uint8_t* data;
  int cols;
  int rows;
  int step;
};

// The module's entry points, by the names it exports.
using OpenCvOpenFn = void* (*)(int device, const char* file, int width, int height);
using OpenCvReadFn = int (*)(void* device, OpenCvPicture* out);
using OpenCvRewindFn = void (*)(void* device);
using OpenCvCloseFn = void (*)(void* device);
