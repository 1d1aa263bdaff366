/*
 * Writes raw I420 pictures to a regular file or to a V4L2 video-output character device. Open
 * checks the size, opens the path without blocking and, for a device, sets a matching output
 * format. Write then takes whole pictures of exactly width × height × 3 / 2 bytes. A write that
 * fails for any reason other than a retryable one closes the output, and every later Write returns
 * false until Open succeeds again.
 */
#include "dshow/V4l2Output.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "win32/Strings.h"

namespace dshow {

namespace {

// Checks that the node can take video output, then asks for planar YUV420 at the given size. It
// returns true only if the driver keeps both the size and the pixel format it was given.
bool SetOutputFormat(int fd, int width, int height) {
  v4l2_capability caps{};
  if (ioctl(fd, VIDIOC_QUERYCAP, &caps) != 0) return false;
  // When V4L2_CAP_DEVICE_CAPS is set, device_caps describes this node; capabilities may cover
  // every node of the device.
  const unsigned device =
      (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
  if ((device & V4L2_CAP_VIDEO_OUTPUT) == 0) return false;
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  format.fmt.pix.width = static_cast<unsigned>(width);
  format.fmt.pix.height = static_cast<unsigned>(height);
  format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUV420;
  format.fmt.pix.field = V4L2_FIELD_NONE;
  // In planar YUV420 the luma row is one byte per pixel, so for example 640 × 480 gives 640 bytes
  // per line and a sizeimage of 307200 × 3 / 2 = 460800.
  format.fmt.pix.bytesperline = static_cast<unsigned>(width);
  format.fmt.pix.sizeimage = static_cast<unsigned>(width * height * 3 / 2);
  format.fmt.pix.colorspace = V4L2_COLORSPACE_SRGB;
  if (ioctl(fd, VIDIOC_S_FMT, &format) != 0) return false;
  return format.fmt.pix.width == static_cast<unsigned>(width) &&
         format.fmt.pix.height == static_cast<unsigned>(height) &&
         format.fmt.pix.pixelformat == V4L2_PIX_FMT_YUV420;
}

}  // namespace

V4l2Output::~V4l2Output() { Close(); }

bool V4l2Output::Open(const std::wstring& path, int width, int height) {
  Close();
  // Even sizes are needed because both chroma planes are half the width and half the height of the
  // picture.
  if (path.empty() || width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) return false;
  // O_NONBLOCK makes a write with no reader on the other end fail with EAGAIN instead of blocking
  // the caller.
  const int fd = open(win32::ToUtf8(path).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  const bool ok =
      fstat(fd, &info) == 0 &&
      (S_ISREG(info.st_mode) || (S_ISCHR(info.st_mode) && SetOutputFormat(fd, width, height)));
  if (!ok) {
    close(fd);
    return false;
  }
  fd_ = fd;
  // This is computed in size_t, and Write refuses any length that differs from it.
  pictureSize_ = static_cast<std::size_t>(width) * height * 3 / 2;
  return true;
}

void V4l2Output::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  pictureSize_ = 0;
}

bool V4l2Output::Write(const BYTE* picture, std::size_t length) {
  if (fd_ < 0 || picture == nullptr || length != pictureSize_) return false;
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = write(fd_, picture + done, length - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Nobody reading yet: the picture is dropped, the next one tries again.
    if (n < 0 && errno == EAGAIN && done == 0) return false;
    Close();
    return false;
  }
  return true;
}

}  // namespace dshow
