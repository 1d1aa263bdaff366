#pragma once
// Keeps what a test saw on the display as a PNG in the tests' "screenshots" folder, for a person
// to look at. Include it after the project's headers: X11's macros must not reach them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "testsupport/Sandbox.h"

namespace testsupport {

inline void SaveScreenshot(XImage* image, const std::string& name) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, image->width, image->height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x)
      reinterpret_cast<uint32_t*>(data + y * stride)[x] =
          static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
  cairo_surface_mark_dirty(surface);
  const auto folder = ProgramDir().parent_path() / "tests" / "screenshots";
  std::filesystem::create_directories(folder);
  cairo_surface_write_to_png(surface, (folder / name).c_str());
  cairo_surface_destroy(surface);
}

}  // namespace testsupport
