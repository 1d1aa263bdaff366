/*
 * Drives a capture device for the composed picture. StartCap and the setters store the device,
 * format and rate, then stop and restart capture. Start tries the capture graph and falls back to
 * an OpenCV capture with the stored index, size and rate. GetFrame copies the newest camera
 * picture from whichever one runs, skips all-black pictures, runs the shared effects over it in
 * place and scales it into the blue-first frame.
 */
#include "CamSourse.h"

#include <algorithm>
#include <cwchar>

#include "CamEffectHolder.h"
#include "tonwell/LiveVideo.h"
#include "tools/Tools.h"
#include "win32/Strings.h"

CCamSourse::CCamSourse(CamEffectHolder* effects)
    : frame_(kFrameBytes, 0), camCopy_(kCamFrameBytes, 0), effects_(effects) {
  type_ = kVideoCamera;
  // The camera frame is red first; the composed frame blue first.
  scaler_ = std::make_unique<FrameScaler>(ScalerPixels::kRgba, ScalerPixels::kBgr24,
                                          ScalerFilter::kBilinear);
}

CCamSourse::~CCamSourse() {
  graph_.TearDown();
  StopFallback();
}

// Only records the format and hands it to the graph; the callers restart capture themselves.
bool CCamSourse::StoreFormat(const wchar_t* subtypeName, int width, int height,
                             const char* prefix) {
  if (subtypeName == nullptr || std::wcslen(subtypeName) > 255 || width == 0 || height == 0)
    return false;
  Log(LOG_INFO, "%sSetDevDataType is from %s change to %s!", prefix,
      win32::ToUtf8(subtype_).c_str(), win32::ToUtf8(subtypeName).c_str());
  Log(LOG_INFO, "%sSetDevResolution from w:%d h:%d to w:%d h:%d", prefix, width_, height_, width,
      height);
  subtype_ = subtypeName;
  width_ = width;
  height_ = height;
  graph_.SetDevDataType(subtype_);
  graph_.SetResolution(width, height);
  return true;
}

bool CCamSourse::StartCap(const wchar_t* devicePath, const wchar_t* subtypeName, int deviceIndex,
                          int width, int height) {
  if (devicePath == nullptr || subtypeName == nullptr || std::wcslen(subtypeName) > 255 ||
      width == 0 || height == 0)
    return false;
  deviceIndex_ = deviceIndex;
  graph_.SetDevicePath(devicePath);
  // The format passed the same checks above, so storing it succeeds; the device index is kept for
  // the fall-back.
  StoreFormat(subtypeName, width, height, "StartCap ");
  StopCam();
  return Start();
}

bool CCamSourse::SetDevDataTypeAndResolution(const wchar_t* subtypeName, int width, int height) {
  if (!StoreFormat(subtypeName, width, height, "")) return false;
  StopCam();
  const bool ok = Start();
  // Start ends with stopped_ cleared; a failed restart sets it again so that GetFrame returns
  // nothing.
  stopped_ = !ok;
  return ok;
}

bool CCamSourse::SetDevName(const wchar_t* devicePath) {
  if (devicePath == nullptr) return false;
  graph_.SetDevicePath(devicePath);
  StopCam();
  return Start();
}

bool CCamSourse::SetDevFrameRate(int fps) {
  // An unchanged rate answers true without a restart. Otherwise the rate is stored even if the
  // graph refuses it, and the fall-back uses it at the next Start.
  if (fps == fps_) return true;
  StopCam();
  const bool answer = graph_.SetFrameRate(fps);
  Start();
  fps_ = fps;
  stopped_ = false;
  return answer;
}

void CCamSourse::StopFallback() {
  fallback_.Stop();
  useOpenCv_ = false;
}

void CCamSourse::StopCam() {
  stopped_ = true;
  graph_.TearDown();
  StopFallback();
  SetCameraStatus(false);
}

bool CCamSourse::Start() {
  graph_.BuildCaptureGraph();
  bool ok = graph_.Run();
  if (!ok) {
    stopped_ = true;
    graph_.TearDown();
    StopFallback();
    SetCameraStatus(false);
    fallback_.SetParams(deviceIndex_, width_, height_, fps_);
    ok = fallback_.Start();
    if (ok) {
      useOpenCv_ = true;
      Log(LOG_INFO, "Start OpenCV Capture Success");
    } else {
      graph_.TearDown();
      SetCameraStatus(false);
      Log(LOG_ERROR, "Start OpenCV Capture fail");
    }
  }
  stopped_ = false;
  // Camera status becomes true only when the graph or the fall-back is running.
  if (ok) SetCameraStatus(true);
  return ok;
}

const unsigned char* CCamSourse::GetFrame(int* len, std::int64_t* start, std::int64_t* stop) {
  if (len != nullptr) *len = kFrameBytes;
  if (start != nullptr) *start = -1;
  if (stop != nullptr) *stop = -1;
  if (stopped_) return nullptr;
  const bool got = useOpenCv_ ? fallback_.CopyFrame(camCopy_.data())
                              : graph_.CopyNewestFrame(camCopy_.data(), start, stop);
  if (!got) return nullptr;
  // A covered or starting camera gives black pictures: keep showing the last one.
  bool black = true;
  // Only the first three bytes of each four-byte pixel are checked; the first non-zero byte ends
  // the scan.
  for (size_t i = 0; i < camCopy_.size() && black; i += 4)
    black = camCopy_[i] == 0 && camCopy_[i + 1] == 0 && camCopy_[i + 2] == 0;
  if (black) return nullptr;
  // The effects work on the 640 x 480 camera copy before scaling, which is the size Apply assumes.
  if (effects_ != nullptr) effects_->Apply(camCopy_.data());
  if (!scaler_->Scale(camCopy_.data(), 640, 480, kCamFrameRowBytes, frame_.data(), kFrameWidth,
                      kFrameHeight, kFrameRowBytes))
    return nullptr;
  return frame_.data();
}
