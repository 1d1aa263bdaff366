// OpenCV's video capture behind a few plain functions, in a module of its own: OpenCV brings
// in a great many libraries (image formats, GDAL, GStreamer), which only a start of the camera
// fall-back should load, never the program's start.
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "OpenCvDevice.h"

namespace {

struct Device {
  cv::VideoCapture capture;
  cv::Mat picture;
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* CvtbOpenCvOpen(int device, const char* file, int width,
                                                            int height) {
  auto* d = new Device;
  // A file goes to FFmpeg alone: trying every back end would also ask the camera-by-USB one,
  // whose library never frees what it lists.
  const bool opened = file != nullptr && file[0] != '\0' ? d->capture.open(file, cv::CAP_FFMPEG)
                                                         : d->capture.open(device, cv::CAP_V4L2);
  if (!opened || !d->capture.isOpened()) {
    delete d;
    return nullptr;
  }
  d->capture.set(cv::CAP_PROP_FRAME_WIDTH, width);
  d->capture.set(cv::CAP_PROP_FRAME_HEIGHT, height);
  return d;
}

__attribute__((visibility("default"))) int CvtbOpenCvRead(void* device, OpenCvPicture* out) {
  auto* d = static_cast<Device*>(device);
  if (!d->capture.read(d->picture) || d->picture.empty() || d->picture.type() != CV_8UC3) return 0;
  out->data = d->picture.data;
  out->cols = d->picture.cols;
  out->rows = d->picture.rows;
  out->step = static_cast<int>(d->picture.step);
  return 1;
}

__attribute__((visibility("default"))) void CvtbOpenCvRewind(void* device) {
  static_cast<Device*>(device)->capture.set(cv::CAP_PROP_POS_FRAMES, 0);
}

__attribute__((visibility("default"))) void CvtbOpenCvClose(void* device) {
  auto* d = static_cast<Device*>(device);
  d->capture.release();
  delete d;
}

}  // extern "C"
