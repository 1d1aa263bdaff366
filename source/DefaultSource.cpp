#include "DefaultSource.h"

#include <cstring>
#include <string>

#include "win32/Module.h"
#include "ximage/XImage.h"

DefaultSource::DefaultSource() { type_ = kVideoDefault; }

void DefaultSource::Load() {
  frame_.assign(kFrameBytes, 0);
  CxImage picture((win32::ProgramFolder() + L"/begin.png").c_str(), CXIMAGE_FORMAT_PNG);
  // Without the picture the frame stays black.
  if (picture.IncreaseBpp(24) && picture.Resample(kFrameWidth, kFrameHeight, 1))
    std::memcpy(frame_.data(), picture.GetBits(), kFrameBytes);
}

const unsigned char* DefaultSource::GetFrame(int* len, std::int64_t* start, std::int64_t* stop) {
  if (len != nullptr) *len = kFrameBytes;
  if (start != nullptr) *start = -1;
  if (stop != nullptr) *stop = -1;
  // Made and decoded at the first request, by the writer, rather than by the UI thread that
  // makes the source at start.
  std::call_once(loaded_, [this] { Load(); });
  return frame_.data();
}
