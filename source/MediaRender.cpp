/*
 * Accepts any video connection whose bitmap header has a width and a height, and picks a
 * conversion kind from the subtype in SetMediaType. DoRenderSample converts each sample the pacer
 * lets through into picture_, under lock_. RGB and packed 4:2:2 kinds are converted directly.
 * Planar 4:2:0 kinds are first repacked to the converted width when their rows differ, then split
 * into Y, U and V planes, run through the shared 4:2:0 converter into scratch_, and reordered to
 * red first. CopyPicture and CurrentSize read the result under the same lock, so a format change
 * never overlaps a copy.
 */
#include "MediaRender.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "BaseSource.h"
#include "YuvConvert.h"
#include "dshow/MediaType.h"
#include "tools/Tools.h"

namespace {

// The value is clamped before the cast, and the cast then truncates: 300.7 gives 255, -3 gives 0,
// 12.9 gives 12.
std::uint8_t Clamp(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }

// Packed 4:2:2 to red, green, blue, the picture's rows turned over (the sample's top row comes
// first). Byte offsets of Y0, Y1, U and V in each 4-byte pair; `a` picks the first converter.
void Convert422(const std::uint8_t* in, int w, int h, int y0, int y1, int u, int v, bool a,
                std::uint8_t* out, int outRow) {
  // Each pair of pixels shares one U and one V. With an odd width the last column is never written
  // and keeps its earlier bytes.
  for (int row = 0; row < h; ++row) {
    const std::uint8_t* s = in + static_cast<size_t>(row) * w * 2;
    // Sample row 0 lands in the last output row: with h = 480 it goes to row 479.
    std::uint8_t* o = out + static_cast<size_t>(h - 1 - row) * outRow;
    for (int x = 0; x + 1 < w; x += 2, s += 4) {
      // Chroma is centred on 128, so bytes of 128 add no colour and Y reaches all three channels
      // unchanged.
      const double U = s[u] - 128.0, V = s[v] - 128.0;
      for (int k = 0; k < 2; ++k) {
        const double Y = s[k == 0 ? y0 : y1];
        std::uint8_t* p = o + 3 * (x + k);
        if (a) {
          p[0] = Clamp(Y + 8 + 1.402 * V);
          p[1] = Clamp(Y - 0.34413 * U - 0.71414 * V);
          p[2] = Clamp(Y + 1.772 * U);
        } else {
          p[0] = Clamp(Y + 1.370705 * V);
          p[1] = Clamp(Y - 0.698001 * V - 0.337633 * U);
          p[2] = Clamp(Y + 1.732446 * U);
        }
      }
    }
  }
}

}  // namespace

CMediaRender::CMediaRender(HRESULT* result)
    : CBaseRenderer(CLSID_CvtbMediaRender, L"Video Render Filter", nullptr, result) {}

// Any video subtype passes here. One without a conversion kind still connects, but its samples are
// never converted, so CopyPicture stays false.
HRESULT CMediaRender::CheckMediaType(const CMediaType* mt) {
  if (mt == nullptr || mt->majortype != MEDIATYPE_Video) return E_FAIL;
  const BITMAPINFOHEADER* bmi = BitmapHeaderOf(mt);
  return bmi != nullptr && bmi->biWidth > 0 && bmi->biHeight != 0 ? S_OK : E_FAIL;
}

HRESULT CMediaRender::SetMediaType(const CMediaType* mt) {
  const BITMAPINFOHEADER* bmi = BitmapHeaderOf(mt);
  if (bmi == nullptr) return E_FAIL;
  const GUID& s = mt->subtype;
  Kind kind = kOther;
  if (s == MEDIASUBTYPE_RGB24)
    kind = kRgb24;
  else if (s == MEDIASUBTYPE_IYUV || s == MEDIASUBTYPE_I420 || s == MEDIASUBTYPE_IMC1 ||
           s == MEDIASUBTYPE_IMC4)
    kind = kIyuv;
  else if (s == MEDIASUBTYPE_RGB32)
    kind = kRgb32;
  else if (s == MEDIASUBTYPE_YV12 || s == MEDIASUBTYPE_IMC2 || s == MEDIASUBTYPE_IMC3)
    kind = kYv12;
  else if (s == MEDIASUBTYPE_UYVY)
    kind = kUyvy;
  else if (s == MEDIASUBTYPE_YUY2)
    kind = kYuy2;
  else if (s == MEDIASUBTYPE_YVYU)
    kind = kYvyu;
  else if (s == MEDIASUBTYPE_NV12)
    kind = kNv12;
  // The picture's size is the source rectangle when one is given, else the bitmap's.
  int w = bmi->biWidth, h = std::abs(bmi->biHeight);
  const RECT* src = nullptr;
  if (const VIDEOINFOHEADER* vih = VideoInfoOf(mt))
    src = &vih->rcSource;
  else if (const VIDEOINFOHEADER2* vih2 = VideoInfo2Of(mt))
    src = &vih2->rcSource;
  // A 1920 x 1088 bitmap with a 1920 x 1080 source rectangle gives a 1920 x 1080 picture. The
  // rectangle's height is taken as an absolute value.
  if (src != nullptr && src->right > src->left && src->bottom != src->top) {
    w = src->right - src->left;
    h = std::abs(src->bottom - src->top);
  }
  // NV12 rows are converted at a width rounded up to a multiple of 4; the columns added stay
  // in the picture.
  const int pad = kind == kNv12 && w % 4 != 0 ? 4 - w % 4 : 0;
  std::lock_guard<std::mutex> hold(lock_);
  kind_ = kind;
  width_ = w + pad;
  height_ = h;
  nv12Pad_ = pad;
  // Strides come from the bitmap width, not the picture width. RGB24 rows are padded to 4 bytes,
  // so 638 pixels give 1916 bytes. RGB32 rows have 4 bytes a pixel and 4:2:2 rows have 2. Planar
  // kinds give their luma row width.
  strideBytes_ = kind == kRgb24   ? PaddedRowBytes(bmi->biWidth, 3)
                 : kind == kRgb32 ? bmi->biWidth * 4
                 : (kind == kUyvy || kind == kYuy2 || kind == kYvyu) ? bmi->biWidth * 2
                                                                     : bmi->biWidth;
  // picture_ holds padded red-green-blue rows. scratch_ holds the converter's packed rows of 3
  // bytes a pixel.
  picture_.assign(static_cast<size_t>(PaddedRowBytes(width_, 3)) * h, 0);
  scratch_.assign(static_cast<size_t>(width_) * h * 3, 0);
  repacked_.clear();
  // Until the next sample is converted, CopyPicture reports no picture, so an old picture is never
  // handed out with the new size.
  have_ = false;
  return S_OK;
}

HRESULT CMediaRender::DoRenderSample(IMediaSample* sample) {
  // A sample the pacer does not take is dropped before its data is touched. When the pacer's
  // window closes the rates are logged, as a warning at 10 or fewer pictures a second.
  const bool take = pacer_.Tick();
  if (pacer_.WindowClosed())
    Log(pacer_.MeasuredRate() <= 10 ? LOG_WARNING : LOG_TRACE,
        "cvtb RenderSample, fps=%.2lf, skip=%.2lf, load=%lf\n", pacer_.MeasuredRate(),
        pacer_.SkipRate(), pacer_.Load());
  if (!take) return S_OK;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || data == nullptr) return S_OK;
  const long length = sample->GetActualDataLength();
  LONGLONG start = -1, stop = -1;
  // The times stay -1 when the sample carries none.
  sample->GetMediaTime(&start, &stop);
  std::lock_guard<std::mutex> hold(lock_);
  if (kind_ == kOther || width_ <= 0) return S_OK;
  // A planar stride of 640 with 480 rows needs 640 x 720 = 460800 bytes, the luma plus two
  // quarter-size chroma planes. Packed kinds need stride x height.
  const long planar = static_cast<long>(strideBytes_) * (height_ + height_ / 2);
  const long expected = (kind_ == kIyuv || kind_ == kYv12 || kind_ == kNv12)
                            ? planar
                            : static_cast<long>(strideBytes_) * height_;
  // A short sample would be read past its end.
  if (length < expected) {
    Log(LOG_WARNING, "MediaRender short sample total=%d len=%d", static_cast<int>(length),
        static_cast<int>(expected));
    return S_OK;
  }
  // Conversion and times are updated under one lock, so CopyPicture never pairs a picture with
  // another sample's times.
  Convert(data);
  start_ = start;
  stop_ = stop;
  have_ = true;
  return S_OK;
}

void CMediaRender::Convert(const std::uint8_t* data) {
  const int w = width_, h = height_;
  const int row = PaddedRowBytes(w, 3);
  std::uint8_t* out = picture_.data();
  // The RGB kinds turn each pixel's bytes from blue, green, red (and alpha, dropped) into red,
  // green, blue. Their rows keep the sample's order.
  switch (kind_) {
    case kRgb24:
    case kRgb32: {
      const int bpp = kind_ == kRgb24 ? 3 : 4;
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = data + static_cast<size_t>(y) * strideBytes_;
        std::uint8_t* o = out + static_cast<size_t>(y) * row;
        for (int x = 0; x < w; ++x) {
          o[3 * x] = s[bpp * x + 2];
          o[3 * x + 1] = s[bpp * x + 1];
          o[3 * x + 2] = s[bpp * x];
        }
      }
      return;
    }
    case kUyvy:
      // The byte orders are U Y0 V Y1 for UYVY, Y0 U Y1 V for YUY2 and Y0 V Y1 U for YVYU. Only
      // UYVY uses the first set of coefficients.
      Convert422(data, w, h, 1, 3, 0, 2, true, out, row);
      return;
    case kYuy2:
      Convert422(data, w, h, 0, 2, 1, 3, false, out, row);
      return;
    case kYvyu:
      Convert422(data, w, h, 0, 2, 3, 1, false, out, row);
      return;
    default:
      break;
  }
  // Rows of another length than the converted width (an NV12 width padded to a multiple of 4,
  // or a decoder's aligned rows) are copied at the converted width first.
  if (strideBytes_ != w) {
    // NV12 has one interleaved chroma plane whose rows are as long as the luma rows. The other
    // planar kinds have two planes of half-width rows. Every chroma plane has h / 2 rows.
    const int chromaRows = h / 2, chromaPlanes = kind_ == kNv12 ? 1 : 2;
    const int inChroma = kind_ == kNv12 ? strideBytes_ : strideBytes_ / 2;
    const int outChroma = kind_ == kNv12 ? w : w / 2;
    repacked_.assign(static_cast<size_t>(w) * (h + h / 2), 0);
    // The added columns repeat each row's last sample (`unit` bytes: a U, V pair in NV12).
    const auto copyRows = [](const std::uint8_t* in, int inRow, std::uint8_t* out, int outRow,
                             int rows, int unit) {
      const int n = std::min(inRow, outRow);
      for (int r = 0; r < rows; ++r) {
        std::uint8_t* o = out + static_cast<size_t>(r) * outRow;
        std::memcpy(o, in + static_cast<size_t>(r) * inRow, static_cast<size_t>(n));
        // For NV12 at 638 bytes padded to 640, luma columns 638 and 639 repeat byte 637. In the
        // chroma rows, byte 638 takes byte 636 and byte 639 takes byte 637, which repeats the last
        // U, V pair.
        for (int x = n; x < outRow && n >= unit; ++x) o[x] = o[x - unit];
      }
    };
    copyRows(data, strideBytes_, repacked_.data(), w, h, 1);
    const std::uint8_t* inPlane = data + static_cast<size_t>(strideBytes_) * h;
    std::uint8_t* outPlane = repacked_.data() + static_cast<size_t>(w) * h;
    for (int p = 0; p < chromaPlanes; ++p) {
      copyRows(inPlane, inChroma, outPlane, outChroma, chromaRows, kind_ == kNv12 ? 2 : 1);
      inPlane += static_cast<size_t>(inChroma) * chromaRows;
      outPlane += static_cast<size_t>(outChroma) * chromaRows;
    }
    data = repacked_.data();
  }
  // Planar 4:2:0 with the chroma planes in their true roles.
  const long pixels = static_cast<long>(w) * h;
  const std::uint8_t* u = data + pixels;
  // For 640 x 480, U starts at byte 307200 and V at byte 384000, each plane a quarter of the luma.
  const std::uint8_t* v = data + pixels * 5 / 4;
  std::vector<std::uint8_t> planes;
  // YV12 and its kin store V before U.
  if (kind_ == kYv12) std::swap(u, v);
  if (kind_ == kNv12) {
    // Interleaved U, V pairs split into their planes.
    planes.resize(static_cast<size_t>(pixels / 2));
    const std::uint8_t* uv = data + pixels;
    // For 640 x 480 this splits 76800 U, V pairs into the two planes.
    for (long i = 0; i < pixels / 4; ++i) {
      planes[static_cast<size_t>(i)] = uv[2 * i];
      planes[static_cast<size_t>(pixels / 4 + i)] = uv[2 * i + 1];
    }
    u = planes.data();
    v = planes.data() + pixels / 4;
  }
  InitYuvTables();
  Yuv420ToRgb24(data, u, v, scratch_.data(), w, h);
  // The converter writes blue first and packed rows.
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = scratch_.data() + static_cast<size_t>(y) * w * 3;
    std::uint8_t* o = out + static_cast<size_t>(y) * row;
    for (int x = 0; x < w; ++x) {
      // Bytes 0 and 2 of each pixel change places, turning blue-first into red-first while the
      // rows keep their order.
      o[3 * x] = s[3 * x + 2];
      o[3 * x + 1] = s[3 * x + 1];
      o[3 * x + 2] = s[3 * x];
    }
  }
}

bool CMediaRender::CopyPicture(std::vector<std::uint8_t>* out, int* width, int* height,
                               std::int64_t* start, std::int64_t* stop) {
  // The picture is copied under the lock, so a concurrent SetMediaType cannot resize it mid-copy.
  std::lock_guard<std::mutex> hold(lock_);
  *start = have_ ? start_ : -1;
  *stop = have_ ? stop_ : -1;
  if (!have_) return false;
  *width = width_;
  *height = height_;
  *out = picture_;
  return true;
}

void CMediaRender::CurrentSize(int* width, int* height) {
  std::lock_guard<std::mutex> hold(lock_);
  *width = width_;
  *height = height_;
}
