/*
 * Plays a media file through MediaGraph and fits the renderer's newest picture into the fixed-size
 * frame. A picture of exactly the frame's size has its red and blue swapped byte by byte. Any
 * other size goes through ScaleIntoFrame, with a scaler set from red-green-blue to blue-green-red.
 * GetFrame returns pictures only after StartPlayMedia succeeds. StopPlayMedia and the destructor
 * tear the graph down.
 */
#include "MediaSource.h"

#include <algorithm>

#include "tools/Tools.h"
#include "win32/Strings.h"

CMediaSource::CMediaSource() : frame_(kFrameBytes, 0) {
  type_ = kVideoMedia;
  fitMode_ = kKeepAspect;
  scaler_ = std::make_unique<FrameScaler>(ScalerPixels::kRgb24, ScalerPixels::kBgr24,
                                          ScalerFilter::kBilinear);
}

CMediaSource::~CMediaSource() { graph_.TearDown(); }

bool CMediaSource::StartPlayMedia(const wchar_t* path, HWND notify,
                                  const std::wstring& audioDevice) {
  if (path == nullptr) return false;
  Log(LOG_INFO, "StartPlayMedia:%s", win32::ToUtf8(path).c_str());
  graph_.SetPath(path);
  graph_.SetAudioDevice(audioDevice);
  // A failed build or run tears down whatever was built. stopped_ stays set, so GetFrame keeps
  // returning null.
  if (FAILED(graph_.Build()) || FAILED(graph_.Run(notify))) {
    graph_.TearDown();
    return false;
  }
  stopped_ = false;
  return true;
}

void CMediaSource::StopPlayMedia() {
  stopped_ = true;
  graph_.TearDown();
}

const unsigned char* CMediaSource::GetFrame(int* len, std::int64_t* start, std::int64_t* stop) {
  // The length is always the full frame, even when null is returned.
  if (len != nullptr) *len = kFrameBytes;
  std::int64_t s = -1, e = -1;
  if (start != nullptr) *start = -1;
  if (stop != nullptr) *stop = -1;
  if (stopped_ || !graph_.IsRunning() || graph_.Renderer() == nullptr) return nullptr;
  int w = 0, h = 0;
  // The copy takes the picture's own size each time, so no size change can overrun it.
  if (!graph_.Renderer()->CopyPicture(&copy_, &w, &h, &s, &e) || w <= 0 || h <= 0) return nullptr;
  if (start != nullptr) *start = s;
  if (stop != nullptr) *stop = e;
  const int row = PaddedRowBytes(w, 3);
  if (w == kFrameWidth && h == kFrameHeight) {
    // Bytes i and i + 2 change places, giving the same blue-green-red order the scaler writes for
    // other sizes.
    for (int i = 0; i < kFrameBytes; i += 3) {
      frame_[i] = copy_[i + 2];
      frame_[i + 1] = copy_[i + 1];
      frame_[i + 2] = copy_[i];
    }
  } else if (!ScaleIntoFrame(copy_.data(), w, h, row, frame_.data())) {
    return nullptr;
  }
  // Black before the first decoded picture: keep showing the last frame.
  if (std::all_of(frame_.begin(), frame_.end(), [](unsigned char b) { return b == 0; }))
    return nullptr;
  return frame_.data();
}
