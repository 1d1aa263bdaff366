#pragma once
// A V4L2 output device (v4l2loopback) that other programs open as a camera, fed with planar
// YUV 4:2:0 pictures by plain writes. A regular file takes the same writes without the device's
// format call, so the stream can be checked without the kernel module.
#include <cstddef>
#include <string>

#include "win32/Types.h"

namespace dshow {

class V4l2Output {
 public:
  V4l2Output() = default;
  ~V4l2Output();
  V4l2Output(const V4l2Output&) = delete;
  V4l2Output& operator=(const V4l2Output&) = delete;

  // Opens an existing output device (never creates a file) and sets its picture format to
  // width x height YUV 4:2:0. False when it is missing, not an output device, or refuses.
  bool Open(const std::wstring& path, int width, int height);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Bytes of one picture.
  std::size_t PictureSize() const { return pictureSize_; }
  // Writes one whole picture. A device that cannot take it now drops it; a failing one is
  // closed.
  bool Write(const BYTE* picture, std::size_t length);

 private:
  int fd_ = -1;
  std::size_t pictureSize_ = 0;
};

}  // namespace dshow
