/*
 * Turns each camera sample, whatever its uncompressed subtype, into one fixed 640 x 480 camera
 * frame that other threads copy out. SetMediaType classifies the subtype and has Prepare size the
 * buffers and build a scaler; DoRenderSample lets the pacer drop samples, checks the length and
 * calls Convert, which either scales the picture straight into a fitted buffer and letterboxes it,
 * or converts it to 24-bit rows, letterboxes it onto a 4:3 canvas and scales that. lock_ covers
 * every format field and buffer, so a format change and CopyNewestFrame never meet a half-written
 * frame.
 */
#include "RenderFilter.h"

#include <cstdlib>
#include <cstring>

#include "BaseSource.h"
#include "YuvConvert.h"
#include "dshow/MediaType.h"
#include "tonwell/LiveVideo.h"
#include "tools/Tools.h"

namespace {

// The 4:3 canvas a converted picture is letterboxed into before it is scaled to the frame.
void CanvasSize(int w, int h, int* cw, int* ch) {
  // The 0.0001 band keeps a float rounding of an exact 4:3 size from being treated as wider or
  // narrower. For 1280 x 720, r is about 0.44, so the height becomes 1280 / 1.333 = 960 (1280 x
  // 960); 480 x 480 gives r < 0 and a width of 640; 640 x 480 stays as it is.
  const float r = static_cast<float>(w) / static_cast<float>(h) - 640.0f / 480.0f;
  *cw = w;
  *ch = h;
  if (r > 0.0001f)
    *ch = static_cast<int>(w / (640.0 / 480.0));
  else if (r < -0.0001f)
    *cw = static_cast<int>(h * (640.0 / 480.0));
}

// The kinds the scaler reads as they come: RGB24, UYVY and YUY2, plus YVYU once Convert has
// swapped its chroma bytes. All the others go through a 24-bit conversion first.
bool IsDirect(CRenderFilter::Kind kind) {
  return kind == CRenderFilter::kRgb24 || kind == CRenderFilter::kUyvy ||
         kind == CRenderFilter::kYuy2 || kind == CRenderFilter::kYvyu;
}

}  // namespace

// The pacer is built for 15 frames a second.
CRenderFilter::CRenderFilter(HRESULT* result, FramePacer::Clock clock)
    : CBaseRenderer(CLSID_CvtbRenderFilter, L"Video Render Filter", nullptr, result),
      pacer_(15, std::move(clock)) {}

CRenderFilter::~CRenderFilter() = default;

CRenderFilter::Kind CRenderFilter::KindOf(const GUID& s) {
  if (s == MEDIASUBTYPE_RGB24) return kRgb24;
  if (s == MEDIASUBTYPE_IYUV) return kIyuv;
  if (s == MEDIASUBTYPE_RGB32) return kRgb32;
  if (s == MEDIASUBTYPE_YV12) return kYv12;
  // HDYC goes through the UYVY conversion.
  if (s == MEDIASUBTYPE_UYVY || s == MEDIASUBTYPE_HDYC) return kUyvy;
  if (s == MEDIASUBTYPE_YUY2) return kYuy2;
  if (s == MEDIASUBTYPE_YVYU) return kYvyu;
  if (s == MEDIASUBTYPE_I420) return kI420;
  return kOther;
}

const char* CRenderFilter::KindName(Kind kind) {
  switch (kind) {
    case kRgb24:
      return "RGB24";
    case kIyuv:
      return "IYUV";
    case kRgb32:
      return "RGB32";
    case kYv12:
      return "YV12";
    case kUyvy:
      return "UYVY";
    case kYuy2:
      return "YUY2";
    case kYvyu:
      return "YVYU";
    case kI420:
      return "I420";
    case kOther:
      break;
  }
  return "UNKNOWN";
}

// For 640 x 480, YUY2 gives 614400 bytes and I420 460800. RGB24 uses padded rows, so a
// 150-pixel-wide picture has 452-byte rows instead of 450.
long CRenderFilter::ExpectedLength(Kind kind, int w, int h) {
  const long pixels = static_cast<long>(w) * h;
  switch (kind) {
    case kRgb24:
      return static_cast<long>(PaddedRowBytes(w, 3)) * h;
    case kRgb32:
      return pixels * 4;
    case kUyvy:
    case kYuy2:
    case kYvyu:
      return pixels * 2;
    case kIyuv:
    case kYv12:
    case kI420:
      return pixels * 3 / 2;
    case kOther:
      break;
  }
  return 0;
}

HRESULT CRenderFilter::CheckMediaType(const CMediaType* mt) {
  // Only video with a format block that really holds a bitmap header; any such subtype is
  // taken, and the ones not converted simply show nothing.
  if (mt == nullptr || mt->majortype != MEDIATYPE_Video) return E_FAIL;
  const BITMAPINFOHEADER* bmi = BitmapHeaderOf(mt);
  // A negative height (top-down rows) passes here; SetMediaType keeps only its magnitude.
  if (bmi == nullptr || bmi->biWidth <= 0 || bmi->biHeight == 0) return E_FAIL;
  return S_OK;
}

HRESULT CRenderFilter::SetMediaType(const CMediaType* mt) {
  const BITMAPINFOHEADER* bmi = BitmapHeaderOf(mt);
  if (bmi == nullptr) return E_FAIL;
  const Kind kind = KindOf(mt->subtype);
  const int w = bmi->biWidth;
  const int h = std::abs(bmi->biHeight);
  Log(LOG_INFO, "Renderfilter type:%s w:%d h:%d", KindName(kind), w, h);
  std::lock_guard<std::mutex> hold(lock_);
  Prepare(kind, w, h);
  return S_OK;
}

// Runs with lock_ held. The state is reset before the early return, so even a reconnect at the
// same format and size hands out no frame until a new sample is converted.
void CRenderFilter::Prepare(Kind kind, int w, int h) {
  accepted_ = kind != kOther;
  haveFrame_ = false;
  start_ = stop_ = -1;
  // The same kind and size keep every buffer and the scaler. An empty camFrame_ means it was never
  // prepared for an accepted kind.
  if (kind == kind_ && w == width_ && h == height_ && !camFrame_.empty()) return;
  kind_ = kind;
  width_ = w;
  height_ = h;
  converted_.clear();
  scratch_.clear();
  if (!accepted_) return;
  camFrame_.assign(kCamFrameBytes, 0);
  ScalerPixels from = ScalerPixels::kRgb24;
  if (IsDirect(kind)) {
    FitSize(w, h, &fitWidth_, &fitHeight_);
    from = kind == kRgb24 ? ScalerPixels::kBgr24
                          : (kind == kUyvy ? ScalerPixels::kUyvy : ScalerPixels::kYuyv);
    if (kind == kYvyu) scratch_.resize(static_cast<size_t>(w) * h * 2);
  } else {
    CanvasSize(w, h, &fitWidth_, &fitHeight_);
    converted_.assign(static_cast<size_t>(PaddedRowBytes(w, 3)) * h, 0);
    // The 4:2:0 converter writes blue first; RGB32 is reordered to red first here.
    from = kind == kRgb32 ? ScalerPixels::kRgb24 : ScalerPixels::kBgr24;
  }
  // fit_ is sized for 4 bytes a pixel on padded rows. The converting kinds reuse it as their
  // 3-byte canvas, which always fits.
  fit_.assign(static_cast<size_t>(PaddedRowBytes(fitWidth_, 4)) * fitHeight_, 0);
  scaler_ = std::make_unique<FrameScaler>(from, ScalerPixels::kRgba, ScalerFilter::kBilinear);
}

void CRenderFilter::OnReceiveFirstSample(IMediaSample*) { pacer_.Reset(); }

HRESULT CRenderFilter::DoRenderSample(IMediaSample* sample) {
  // Tick runs for every sample, taken or not.
  const bool take = pacer_.Tick();
  // A closed measuring window logs the rates, as a warning when the camera delivers 10 frames a
  // second or fewer.
  if (pacer_.WindowClosed())
    Log(pacer_.MeasuredRate() <= 10 ? LOG_WARNING : LOG_TRACE,
        "cvtb RenderSample, fps=%.2lf, skip=%.2lf, load=%lf\n", pacer_.MeasuredRate(),
        pacer_.SkipRate(), pacer_.Load());
  if (!take) return S_OK;
  StatCameraFrameCount();
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || data == nullptr) return S_OK;
  const long length = sample->GetActualDataLength();
  REFERENCE_TIME start = -1, stop = -1;
  sample->GetTime(&start, &stop);
  std::lock_guard<std::mutex> hold(lock_);
  if (!accepted_) return S_OK;
  const long expected = ExpectedLength(kind_, width_, height_);
  // A longer sample is still converted, and only its first expected bytes are read.
  if (length != expected) {
    Log(LOG_WARNING, "RenderFilter printLog not equal total=%d len=%d", static_cast<int>(length),
        static_cast<int>(expected));
    // A short sample would be read past its end.
    if (length < expected) return S_OK;
  }
  Convert(data);
  start_ = start;
  stop_ = stop;
  haveFrame_ = true;
  return S_OK;
}

// Called with lock_ held, after DoRenderSample has checked that data holds at least ExpectedLength
// bytes.
void CRenderFilter::Convert(const std::uint8_t* data) {
  const int w = width_, h = height_;
  const long pixels = static_cast<long>(w) * h;
  const int fitRow = PaddedRowBytes(fitWidth_, 4);
  if (IsDirect(kind_)) {
    const std::uint8_t* in = data;
    int inRow = kind_ == kRgb24 ? PaddedRowBytes(w, 3) : w * 2;
    if (kind_ == kYvyu) {
      // YVYU is YUY2 with the chroma bytes exchanged.
      for (long i = 0; i + 3 < pixels * 2; i += 4) {
        scratch_[i] = data[i];
        scratch_[i + 1] = data[i + 3];
        scratch_[i + 2] = data[i + 2];
        scratch_[i + 3] = data[i + 1];
      }
      in = scratch_.data();
    }
    if (!scaler_->Scale(in, w, h, inRow, fit_.data(), fitWidth_, fitHeight_, fitRow)) return;
    // RGB comes bottom row first already; the packed 4:2:2 kinds come top row first.
    Letterbox(fit_.data(), fitWidth_, fitHeight_, 4, kind_ != kRgb24, camFrame_.data(), 640, 480);
    return;
  }
  const int row = PaddedRowBytes(w, 3);
  switch (kind_) {
    case kIyuv:
    case kI420:
      InitYuvTables();
      // The planes follow the luma at pixels and pixels * 5 / 4, which is 307200 and 384000 for
      // 640 x 480. IYUV and I420 store U before V.
      Yuv420ToRgb24(data, data + pixels, data + pixels * 5 / 4, converted_.data(), w, h);
      break;
    case kYv12:
      InitYuvTables();
      // YV12 stores V first, so the two chroma plane addresses are passed the other way round.
      Yuv420ToRgb24(data, data + pixels * 5 / 4, data + pixels, converted_.data(), w, h);
      break;
    case kRgb32:
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = data + static_cast<size_t>(y) * w * 4;
        std::uint8_t* out = converted_.data() + static_cast<size_t>(y) * row;
        for (int x = 0; x < w; ++x) {
          // Each 4-byte pixel's blue, green and red bytes are written in reverse order and alpha
          // is dropped, which is why Prepare gives RGB32 the red-first scaler input.
          out[3 * x] = in[4 * x + 2];
          out[3 * x + 1] = in[4 * x + 1];
          out[3 * x + 2] = in[4 * x];
        }
      }
      break;
    default:
      return;
  }
  // The converter packs rows of w x 3 bytes; pad them when w x 3 is not a multiple of 4.
  if (row != w * 3)
    for (int y = h - 1; y > 0; --y)
      std::memmove(converted_.data() + static_cast<size_t>(y) * row,
                   converted_.data() + static_cast<size_t>(y) * w * 3, static_cast<size_t>(w) * 3);
  const int canvasRow = PaddedRowBytes(fitWidth_, 3);
  std::vector<std::uint8_t>& canvas = fit_;  // sized for 4 bytes a pixel: room enough
  Letterbox(converted_.data(), w, h, 3, false, canvas.data(), fitWidth_, fitHeight_);
  scaler_->Scale(canvas.data(), fitWidth_, fitHeight_, canvasRow, camFrame_.data(), 640, 480,
                 kCamFrameRowBytes);
}

// out must hold kCamFrameBytes. It is left untouched when false is returned.
bool CRenderFilter::CopyNewestFrame(std::uint8_t* out, std::int64_t* start, std::int64_t* stop) {
  std::lock_guard<std::mutex> hold(lock_);
  const bool ok = accepted_ && haveFrame_;
  if (start != nullptr) *start = ok ? start_ : -1;
  if (stop != nullptr) *stop = ok ? stop_ : -1;
  if (ok) std::memcpy(out, camFrame_.data(), kCamFrameBytes);
  return ok;
}
