// The test-pattern camera: a capture source that draws moving colour bars and its frame counter
// (one white or black block per bit along the top) in real time, in a few common formats and
// sizes. The video-input category lists it when CVTB_TEST_CAMERA is set, so every video feature
// runs on a machine without a camera.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "DeviceFilters.h"
#include "SystemFilters.h"
#include "VideoCaptureStream.h"

namespace dshow {
namespace {

constexpr REFERENCE_TIME kFrameTime30 = kUnitsPerSecond / 30;

struct Format {
  GUID subtype;
  WORD bits;
  DWORD compression;
};
const Format kFormats[] = {
    {MEDIASUBTYPE_YUY2, 16, MakeFourcc('Y', 'U', 'Y', '2')},
    {MEDIASUBTYPE_RGB24, 24, BI_RGB},
    {MEDIASUBTYPE_I420, 12, MakeFourcc('I', '4', '2', '0')},
    {MEDIASUBTYPE_RGB32, 32, BI_RGB},
};
const SIZE kSizes[] = {{640, 480}, {1280, 720}, {320, 240}};

std::vector<VideoFormat> PatternFormats() {
  std::vector<VideoFormat> out;
  for (const Format& f : kFormats)
    for (const SIZE& s : kSizes)
      out.push_back({f.subtype, f.bits, f.compression, s.cx, s.cy, kFrameTime30});
  return out;
}

const Format* FormatOf(const GUID& subtype) {
  for (const Format& f : kFormats)
    if (f.subtype == subtype) return &f;
  return nullptr;
}

struct Rgb {
  BYTE r, g, b;
};

// Bars that move one step per frame; the top row of blocks spells the frame counter.
Rgb PatternAt(int x, int y, int w, int h, uint32_t frame) {
  static const Rgb bars[] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                             {235, 16, 235},  {235, 16, 16},  {16, 16, 235},  {16, 16, 16}};
  const int block = std::max(4, w / 32);
  if (y < block) {
    const int bit = x / block;
    if (bit < 32) return ((frame >> (31 - bit)) & 1) ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
  }
  const int barWidth = std::max(1, w / 8);
  return bars[((x + static_cast<int>(frame) * 4) / barWidth) % 8];
}

BYTE Luma(const Rgb& c) {
  return static_cast<BYTE>((66 * c.r + 129 * c.g + 25 * c.b + 128) / 256 + 16);
}
BYTE ChromaU(const Rgb& c) {
  return static_cast<BYTE>((-38 * c.r - 74 * c.g + 112 * c.b + 128) / 256 + 128);
}
BYTE ChromaV(const Rgb& c) {
  return static_cast<BYTE>((112 * c.r - 94 * c.g - 18 * c.b + 128) / 256 + 128);
}

void DrawFrame(const Format& f, LONG w, LONG h, uint32_t frame, BYTE* out) {
  if (f.compression == BI_RGB) {
    const int bpp = f.bits / 8;
    const LONG stride = ((w * f.bits + 31) / 32) * 4;
    for (LONG y = 0; y < h; ++y) {
      BYTE* row = out + (h - 1 - y) * stride;  // bottom-up
      for (LONG x = 0; x < w; ++x) {
        const Rgb c = PatternAt(x, y, w, h, frame);
        BYTE* p = row + x * bpp;
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        if (bpp == 4) p[3] = 0xFF;
      }
    }
  } else if (f.subtype == MEDIASUBTYPE_YUY2) {
    for (LONG y = 0; y < h; ++y) {
      BYTE* row = out + y * w * 2;
      for (LONG x = 0; x + 1 < w; x += 2) {
        const Rgb a = PatternAt(x, y, w, h, frame), b = PatternAt(x + 1, y, w, h, frame);
        row[x * 2] = Luma(a);
        row[x * 2 + 1] = ChromaU(a);
        row[x * 2 + 2] = Luma(b);
        row[x * 2 + 3] = ChromaV(a);
      }
    }
  } else {  // I420
    BYTE* yPlane = out;
    BYTE* uPlane = out + w * h;
    BYTE* vPlane = uPlane + (w / 2) * (h / 2);
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x) {
        const Rgb c = PatternAt(x, y, w, h, frame);
        yPlane[y * w + x] = Luma(c);
        if ((x & 1) == 0 && (y & 1) == 0) {
          uPlane[(y / 2) * (w / 2) + x / 2] = ChromaU(c);
          vPlane[(y / 2) * (w / 2) + x / 2] = ChromaV(c);
        }
      }
  }
}

class PatternStream final : public VideoCaptureStream {
 public:
  PatternStream(HRESULT* result, CSource* filter)
      : VideoCaptureStream(result, filter, PatternFormats()) {}

  HRESULT OnThreadCreate() override {
    frame_ = 0;
    started_ = std::chrono::steady_clock::now();
    return S_OK;
  }

  HRESULT FillBuffer(IMediaSample* sample) override {
    REFERENCE_TIME frameTime = kFrameTime30;
    const VideoFormat* f = Current(&frameTime);
    if (f == nullptr) return E_UNEXPECTED;
    // Real time: frame n is ready n frame times after the start.
    const auto due = started_ + std::chrono::microseconds(frame_ * frameTime / 10);
    while (!StopRequested() && std::chrono::steady_clock::now() < due)
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          due - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
    if (StopRequested()) return S_FALSE;
    const DWORD size = ImageSize(*f);
    if (sample->GetSize() < static_cast<long>(size)) return E_UNEXPECTED;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    DrawFrame(*FormatOf(f->subtype), f->width, f->height, static_cast<uint32_t>(frame_), data);
    sample->SetActualDataLength(static_cast<long>(size));
    REFERENCE_TIME start = frame_ * frameTime, stop = start + frameTime;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    ++frame_;
    return S_OK;
  }

 private:
  LONGLONG frame_ = 0;
  std::chrono::steady_clock::time_point started_;
};

class PatternCamera final : public CameraFilter {
 public:
  explicit PatternCamera(HRESULT* result)
      : CameraFilter(kTestCameraName, CLSID_TestPatternCamera, result) {
    new PatternStream(result, this);  // the filter owns its streams
  }
};

}  // namespace

bool TestCameraEnabled() {
  const char* value = std::getenv("CVTB_TEST_CAMERA");
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

HRESULT CreateTestCamera(REFIID iid, void** object) {
  HRESULT made = S_OK;
  const HRESULT hr = CreateObject<PatternCamera>(iid, object, &made);
  return FAILED(made) ? made : hr;
}

}  // namespace dshow
