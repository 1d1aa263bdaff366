#include "OpenCvCapture.h"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "BaseSource.h"
#include "RenderFilter.h"
#include "tools/Tools.h"
#include "win32/Process.h"

namespace {

std::mutex g_testFileLock;
std::string g_testFile;

}  // namespace

struct OpenCvCapture::Device {
  cv::VideoCapture capture;
};

void OpenCvCapture::SetSourceFileForTests(const std::string& path) {
  std::lock_guard<std::mutex> hold(g_testFileLock);
  g_testFile = path;
}

OpenCvCapture::OpenCvCapture()
    : pacer_(15), scaler_(ScalerPixels::kRgb24, ScalerPixels::kBgra, ScalerFilter::kBilinear) {}

OpenCvCapture::~OpenCvCapture() { Stop(); }

void OpenCvCapture::SetParams(int deviceIndex, int width, int height, int fps) {
  deviceIndex_ = deviceIndex;
  width_ = width;
  height_ = height;
  fps_ = fps;
}

bool OpenCvCapture::Start() {
  Stop();
  auto device = std::make_unique<Device>();
  std::string file;
  {
    std::lock_guard<std::mutex> hold(g_testFileLock);
    file = g_testFile;
  }
  const bool opened =
      file.empty() ? device->capture.open(deviceIndex_, cv::CAP_V4L2) : device->capture.open(file);
  if (!opened || !device->capture.isOpened()) return false;
  device->capture.set(cv::CAP_PROP_FRAME_WIDTH, width_);
  device->capture.set(cv::CAP_PROP_FRAME_HEIGHT, height_);
  {
    std::lock_guard<std::mutex> hold(lock_);
    frame_.assign(kCamFrameBytes, 0);
    haveFrame_ = false;
    fitWidth_ = fitHeight_ = 0;
    fit_.clear();
  }
  device_ = std::move(device);
  // The capture runs on the lowest processor the process may use, as does the whole process
  // while it runs.
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    previousMask_ = process;
    SetProcessAffinityMask(GetCurrentProcess(), process & (~process + 1));
  }
  stopRequested_ = false;
  pacer_.Reset();
  thread_ = std::thread(&OpenCvCapture::Loop, this);
  return true;
}

void OpenCvCapture::Loop() {
  cv::Mat picture;
  while (!stopRequested_) {
    if (!device_->capture.read(picture) || picture.empty() || picture.type() != CV_8UC3) {
      // A device may hiccup (and a test's file ends, so it starts over): try again shortly
      // rather than spin.
      device_->capture.set(cv::CAP_PROP_POS_FRAMES, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    const bool take = pacer_.Tick();
    if (pacer_.WindowClosed())
      Log(pacer_.MeasuredRate() <= 10 ? LOG_WARNING : LOG_TRACE,
          "OpenCV DoSample, fps=%.2lf, skip=%.2lf, load=%lf", pacer_.MeasuredRate(),
          pacer_.SkipRate(), pacer_.Load());
    if (!take) continue;
    std::lock_guard<std::mutex> hold(lock_);
    // Fitted from the picture's real size: a device may not give the size it was asked for.
    int fw = 0, fh = 0;
    FitSize(picture.cols, picture.rows, &fw, &fh);
    if (fw != fitWidth_ || fh != fitHeight_) {
      fitWidth_ = fw;
      fitHeight_ = fh;
      fit_.assign(static_cast<size_t>(fw) * fh * 4, 0);
    }
    // Blue-green-red read as red-green-blue and written as blue-green-red-alpha gives red first.
    if (!scaler_.Scale(picture.data, picture.cols, picture.rows, static_cast<int>(picture.step),
                       fit_.data(), fw, fh, fw * 4))
      continue;
    Letterbox(fit_.data(), fw, fh, 4, true, frame_.data(), 640, 480);
    haveFrame_ = true;
  }
}

void OpenCvCapture::Stop() {
  if (!stopRequested_.exchange(true)) {
    if (thread_.joinable()) thread_.join();
    // The system's mask again; where the process may not use all of it, the mask it had.
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) &&
        !SetProcessAffinityMask(GetCurrentProcess(), system) && previousMask_ != 0)
      SetProcessAffinityMask(GetCurrentProcess(), previousMask_);
  }
  if (thread_.joinable()) thread_.join();
  device_.reset();
  std::lock_guard<std::mutex> hold(lock_);
  haveFrame_ = false;
}

bool OpenCvCapture::CopyFrame(std::uint8_t* out) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!haveFrame_) return false;
  std::memcpy(out, frame_.data(), kCamFrameBytes);
  return true;
}
