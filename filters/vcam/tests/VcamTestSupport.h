#pragma once
// Pictures and types for the camera's tests: a frame of four coloured quadrants and the check
// that a picture of any size shows them upright.
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dshow/MediaType.h"
#include "testsupport/Sandbox.h"

namespace vcamtest {

// Red, green, blue of the top-left, top-right, bottom-left and bottom-right quadrants.
inline constexpr std::array<std::array<int, 3>, 4> kQuadrants = {
    {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {220, 220, 220}}};

inline int QuadrantAt(int x, int y, int width, int height) {
  return (y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1);  // y counted from the top
}

// 640 x 480, bytes blue, green, red, bottom row first.
inline std::vector<BYTE> QuadrantFrame() {
  std::vector<BYTE> f(640 * 480 * 3);
  for (int row = 0; row < 480; ++row)
    for (int x = 0; x < 640; ++x) {
      const auto& c = kQuadrants[static_cast<size_t>(QuadrantAt(x, 479 - row, 640, 480))];
      BYTE* p = &f[static_cast<size_t>((row * 640 + x) * 3)];
      p[0] = static_cast<BYTE>(c[2]);
      p[1] = static_cast<BYTE>(c[1]);
      p[2] = static_cast<BYTE>(c[0]);
    }
  return f;
}

// A packed bottom-up picture (blue, green, red) shows each quadrant's colour at its centre.
inline bool ShowsQuadrants(const std::vector<BYTE>& picture, int width, int height, int tolerance) {
  if (picture.size() < static_cast<size_t>(width * height * 3)) return false;
  for (int q = 0; q < 4; ++q) {
    const int x = (q % 2) * width / 2 + width / 4;
    const int y = (q / 2) * height / 2 + height / 4;
    const BYTE* p = &picture[static_cast<size_t>(((height - 1 - y) * width + x) * 3)];
    const auto& c = kQuadrants[static_cast<size_t>(q)];
    if (std::abs(p[2] - c[0]) > tolerance || std::abs(p[1] - c[1]) > tolerance ||
        std::abs(p[0] - c[2]) > tolerance)
      return false;
  }
  return true;
}

// Planar 4:2:0 (top row first, full-range values) shows each quadrant's colour at its centre.
inline bool ShowsQuadrantsI420(const std::vector<BYTE>& yuv, int width, int height) {
  if (yuv.size() < static_cast<size_t>(width * height * 3 / 2)) return false;
  const BYTE* u = yuv.data() + width * height;
  const BYTE* v = u + width * height / 4;
  for (int q = 0; q < 4; ++q) {
    const int x = (q % 2) * width / 2 + width / 4;
    const int y = (q / 2) * height / 2 + height / 4;
    const auto& c = kQuadrants[static_cast<size_t>(q)];
    const double want[3] = {0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2],
                            -0.1687 * c[0] - 0.3313 * c[1] + 0.5 * c[2] + 128,
                            0.5 * c[0] - 0.4187 * c[1] - 0.0813 * c[2] + 128};
    const int got[3] = {yuv[static_cast<size_t>(y * width + x)], u[(y / 2) * (width / 2) + x / 2],
                        v[(y / 2) * (width / 2) + x / 2]};
    for (int i = 0; i < 3; ++i)
      if (std::abs(got[i] - want[i]) > 3) return false;  // the tables truncate each term
  }
  return true;
}

// A VIDEOINFOHEADER type of the subtype (RGB24 or I420) and size, image size filled in.
inline CMediaType VideoType(const GUID& subtype, LONG width, LONG height) {
  CMediaType mt;
  mt.InitMediaType();
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  vih->AvgTimePerFrame = 666667;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biPlanes = 1;
  const bool i420 = subtype == MEDIASUBTYPE_I420;
  vih->bmiHeader.biBitCount = i420 ? 12 : (subtype == MEDIASUBTYPE_RGB32 ? 32 : 24);
  vih->bmiHeader.biCompression = i420 ? MakeFourcc('I', '4', '2', '0') : BI_RGB;
  const long long size = i420 ? 1LL * width * height * 3 / 2
                              : 1LL * ((width * vih->bmiHeader.biBitCount / 8 + 3) & ~3) * height;
  vih->bmiHeader.biSizeImage = static_cast<DWORD>(size);
  mt.SetSampleSize(vih->bmiHeader.biSizeImage);
  return mt;
}

// The camera's library copied into `folder`, with a fake updater beside it that adds a line to
// "updater-started" there each time it runs. Returns the library's path.
inline std::filesystem::path CameraFolder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  const fs::path library = folder / "libCorvaneCapture.so";
  fs::copy_file(testsupport::ProgramDir() / "libCorvaneCapture.so", library);
  const fs::path updater = folder / "CvtbUpdate";
  testsupport::WriteFile(updater,
                         "#!/bin/sh\necho started >> \"$(dirname \"$0\")/updater-started\"\n");
  fs::permissions(updater, fs::perms::owner_all);
  return library;
}

inline int UpdaterStarts(const std::filesystem::path& folder) {
  const std::string lines = testsupport::ReadFile(folder / "updater-started");
  int count = 0;
  for (char c : lines) count += c == '\n';
  return count;
}

}  // namespace vcamtest
