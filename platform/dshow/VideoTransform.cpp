// Video decoders and the colour space converter over libavcodec and libswscale: "MJPEG
// Decompressor", "WMVideo Decoder DMO", a general decoder for the other compressed video the
// media splitter offers, and "Color Space Converter" for uncompressed pictures. Each delivers
// bottom-up RGB24 (or RGB32) bitmaps of the input's size, on the upstream thread; the codec
// folder's decoder offers the YUV kinds a real decoder offers first (top row first).
#include <algorithm>
#include <memory>
#include <vector>

#include "BufferRequest.h"
#include "CodecDecoder.h"
#include "InlineTransform.h"
#include "MediaFormats.h"
#include "SystemFilters.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace dshow {
namespace {

// Maps an uncompressed input subtype to the libav pixel format the converter reads it as.
struct RawFormat {
  GUID subtype;
  AVPixelFormat format;
  bool swapChroma;  // V plane before U
};
// Several subtypes share a layout: HDYC is read as UYVY, IYUV as I420, and YV12 as I420 with its
// chroma plane pointers swapped after the arrays are filled.
const RawFormat kRawFormats[] = {
    {MEDIASUBTYPE_YUY2, AV_PIX_FMT_YUYV422, false},
    {MEDIASUBTYPE_UYVY, AV_PIX_FMT_UYVY422, false},
    {MEDIASUBTYPE_YVYU, AV_PIX_FMT_YVYU422, false},
    {MEDIASUBTYPE_HDYC, AV_PIX_FMT_UYVY422, false},
    {MEDIASUBTYPE_I420, AV_PIX_FMT_YUV420P, false},
    {MEDIASUBTYPE_IYUV, AV_PIX_FMT_YUV420P, false},
    {MEDIASUBTYPE_YV12, AV_PIX_FMT_YUV420P, true},
    {MEDIASUBTYPE_NV12, AV_PIX_FMT_NV12, false},
    {MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24, false},
    {MEDIASUBTYPE_RGB32, AV_PIX_FMT_BGR0, false},
    {MEDIASUBTYPE_RGB565, AV_PIX_FMT_RGB565LE, false},
    {MEDIASUBTYPE_RGB555, AV_PIX_FMT_RGB555LE, false},
};

// Returns null for any subtype not listed, which includes every compressed input, so input_format_
// is null for compressed input.
const RawFormat* RawFormatOf(const GUID& subtype) {
  for (const RawFormat& f : kRawFormats)
    if (f.subtype == subtype) return &f;
  return nullptr;
}

// These subtypes are DIBs, where a positive height means the rows are stored bottom row first.
bool IsRgb(const GUID& subtype) {
  return subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32 ||
         subtype == MEDIASUBTYPE_RGB565 || subtype == MEDIASUBTYPE_RGB555;
}

// A decoder runs libavcodec before scaling; a converter hands the input picture straight to the
// scaler.
enum class Role { kDecoder, kConverter };

// What an output picture is, in the order the decoder offers them.
struct OutputKind {
  GUID subtype;
  AVPixelFormat format;
  WORD bits;
  bool yuv;  // planar or packed YUV, top row first; else a bottom-up RGB bitmap
};
// The YUV kinds come first so they are offered first. The last two entries are the RGB kinds.
const OutputKind kYuvFirst[] = {
    {MEDIASUBTYPE_NV12, AV_PIX_FMT_NV12, 12, true},
    {MEDIASUBTYPE_I420, AV_PIX_FMT_YUV420P, 12, true},
    {MEDIASUBTYPE_YV12, AV_PIX_FMT_YUV420P, 12, true},
    {MEDIASUBTYPE_YUY2, AV_PIX_FMT_YUYV422, 16, true},
    {MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24, 24, false},
    {MEDIASUBTYPE_RGB32, AV_PIX_FMT_BGRA, 32, false},
};
// Points at the RGB24 entry, so the RGB-only list is the last two entries of the same table. This
// lets KindOf find every kind in one search.
const OutputKind* const kRgbOnly = kYuvFirst + 4;

// Bytes of one picture of the kind.
DWORD PictureBytes(const OutputKind& k, LONG w, LONG h) {
  // RGB rows are padded to 4 bytes: RGB24 at 638 wide is (15312 + 31) / 32 * 4 = 1916 bytes a row.
  if (!k.yuv) return static_cast<DWORD>(((w * k.bits + 31) / 32) * 4 * h);
  // YUV kinds are unpadded: NV12 at 640x480 and 12 bits is 460800 bytes.
  return static_cast<DWORD>(w * h * k.bits / 8);
}

class VideoTransform;

// An output pin whose type list and type checks come from the filter's output kinds.
class TransformOutput final : public InlineTransformOutput {
 public:
  TransformOutput(VideoTransform* filter, CCritSec* lock);
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;

 private:
  VideoTransform* filter_;
};

class VideoTransform final : public InlineTransformFilter {
 public:
  // An empty codec list accepts any codec that CodecOfMediaType recognises. In this file
  // yuvOutputs is set only by NewMediaVideoDecoder.
  VideoTransform(Role role, REFCLSID clsid, LPCWSTR name, std::vector<AVCodecID> codecs,
                 bool yuvOutputs = false)
      : InlineTransformFilter(name, clsid, L"video input", L"video position"),
        role_(role),
        codecs_(std::move(codecs)),
        yuvOutputs_(yuvOutputs),
        output_(this, &lock_) {}
  ~VideoTransform() override { Close(); }

  InlineTransformOutput* Output() override { return &output_; }

  bool Takes(const CMediaType* mt) const override {
    const BITMAPINFOHEADER* bmi = BitmapHeaderOf(mt);
    // Accepts widths of 1 to 8192 and nonzero heights up to 8192 of either sign.
    if (mt->majortype != MEDIATYPE_Video || bmi == nullptr || bmi->biWidth <= 0 ||
        bmi->biHeight == 0 || bmi->biWidth > 8192 || std::abs(bmi->biHeight) > 8192)
      return false;
    if (role_ == Role::kConverter) return RawFormatOf(mt->subtype) != nullptr;
    const AVCodecID id = CodecOfMediaType(mt);
    if (id == AV_CODEC_ID_NONE) return false;
    return codecs_.empty() || std::find(codecs_.begin(), codecs_.end(), id) != codecs_.end();
  }

  // Closes first so a reconnection frees the previous scaler and decoder before new ones are made.
  HRESULT Open(const CMediaType& mt) override {
    Close();
    const BITMAPINFOHEADER* bmi = BitmapHeaderOf(&mt);
    width_ = bmi->biWidth;
    // The height is stored positive. ConvertRaw reads the sign again from the input type where it
    // matters.
    height_ = std::abs(bmi->biHeight);
    input_format_ = RawFormatOf(mt.subtype);
    if (role_ == Role::kConverter) return S_OK;
    const AVCodec* codec = avcodec_find_decoder(CodecOfMediaType(&mt));
    if (codec == nullptr) return VFW_E_TYPE_NOT_ACCEPTED;
    AVCodecContext* context = decoder_.Allocate(codec);
    if (context == nullptr) return E_OUTOFMEMORY;
    context->width = width_;
    context->height = height_;
    context->codec_tag = bmi->biCompression;
    // Bytes after the video header are passed to the decoder as extradata. Any format type other
    // than FORMAT_VideoInfo is measured as a VIDEOINFOHEADER2. For example, a FORMAT_VideoInfo
    // block 4 bytes longer than its header gives 4 bytes of extradata.
    const size_t header =
        mt.formattype == FORMAT_VideoInfo ? sizeof(VIDEOINFOHEADER) : sizeof(VIDEOINFOHEADER2);
    if (mt.cbFormat > header &&
        decoder_.SetExtradata(mt.pbFormat + header, mt.cbFormat - header) != S_OK)
      return E_OUTOFMEMORY;
    return decoder_.Start(codec);
  }

  // The scaler pointer is cleared so a later Close, or the destructor, does not free it a second
  // time.
  void Close() override {
    if (scaler_ != nullptr) {
      sws_freeContext(scaler_);
      scaler_ = nullptr;
    }
    decoder_.Close();
  }

  // The kinds offered for the connected input: YUV ones only for even sizes, which their
  // half-size chroma needs.
  int OutputCount() const {
    // With yuvOutputs, a 640x480 input offers all six kinds, but a 641x480 input offers only the
    // two RGB kinds.
    return yuvOutputs_ && width_ % 2 == 0 && height_ % 2 == 0
               ? static_cast<int>(std::size(kYuvFirst))
               : 2;
  }
  const OutputKind* OutputAt(int position) const {
    const OutputKind* first = OutputCount() == 2 ? kRgbOnly : kYuvFirst;
    // Positions index into the RGB-only list when only two kinds are offered.
    return position >= 0 && position < OutputCount() ? first + position : nullptr;
  }
  // Searches the whole table whatever the count, so it resolves any subtype an offered kind could
  // have.
  static const OutputKind* KindOf(const GUID& subtype) {
    for (const OutputKind& k : kYuvFirst)
      if (k.subtype == subtype) return &k;
    return nullptr;
  }

  // Leaves mt untouched for a position beyond the offered kinds.
  void OutputType(int position, CMediaType* mt) {
    const OutputKind* kind = OutputAt(position);
    if (kind == nullptr) return;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Video);
    mt->SetSubtype(&kind->subtype);
    mt->SetFormatType(&FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (vih == nullptr) return;
    vih->rcSource = {0, 0, width_, height_};
    vih->rcTarget = vih->rcSource;
    // The frame time is copied from the input only when the input type has a VIDEOINFOHEADER.
    if (const VIDEOINFOHEADER* in = VideoInfoOf(&InputType()))
      vih->AvgTimePerFrame = in->AvgTimePerFrame;
    // A positive height makes the RGB kinds bottom-up DIBs. The YUV kinds carry their FOURCC as
    // compression, taken from the first field of the subtype GUID.
    vih->bmiHeader = {sizeof(BITMAPINFOHEADER),
                      width_,
                      height_,
                      1,
                      kind->bits,
                      kind->yuv ? kind->subtype.Data1 : BI_RGB,  // the FOURCC
                      0,
                      0,
                      0,
                      0,
                      0};
    vih->bmiHeader.biSizeImage = PictureBytes(*kind, width_, height_);
    mt->SetSampleSize(vih->bmiHeader.biSizeImage);
  }

  // Samples without a time are converted or decoded untimed. Converter samples go straight to the
  // scaler; decoder samples go through the codec first.
  HRESULT Transform(IMediaSample* sample) override {
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const long length = sample->GetActualDataLength();
    if (role_ == Role::kConverter) return ConvertRaw(data, length, timed ? &start : nullptr, stop);
    if (!decoder_.IsOpen()) return VFW_E_NOT_CONNECTED;
    // A damaged frame is skipped.
    if (!decoder_.Send(data, length, timed ? start : AV_NOPTS_VALUE)) return S_OK;
    // Each frame the decoder hands back after this packet goes through DeliverFrame.
    return decoder_.Drain([this](AVFrame* frame) { return DeliverFrame(frame); });
  }

  // At end of stream, the decoder's remaining frames go out through the same delivery path.
  HRESULT Finish() override {
    return decoder_.Finish([this](AVFrame* frame) { return DeliverFrame(frame); });
  }

  void Flush() override { decoder_.Flush(); }

 private:
  // The start time sent with the packet comes back as the frame's best-effort timestamp, and the
  // stop time adds one frame time. The frame's own size is passed, so the scaler maps it to the
  // connected size even if the decoded size differs from the type's.
  HRESULT DeliverFrame(AVFrame* frame) {
    REFERENCE_TIME start = frame->best_effort_timestamp;
    const bool timed = start != AV_NOPTS_VALUE;
    const REFERENCE_TIME stop = timed ? start + FrameTime() : 0;
    return Deliver(frame->data, frame->linesize, static_cast<AVPixelFormat>(frame->format),
                   frame->width, frame->height, timed ? &start : nullptr, stop);
  }

  REFERENCE_TIME FrameTime() {
    const VIDEOINFOHEADER* in = VideoInfoOf(&InputType());
    // Falls back to one twenty-fifth of kUnitsPerSecond when the input type gives no positive
    // frame time.
    return in != nullptr && in->AvgTimePerFrame > 0 ? in->AvgTimePerFrame : kUnitsPerSecond / 25;
  }

  HRESULT ConvertRaw(BYTE* data, long length, REFERENCE_TIME* start, REFERENCE_TIME stop) {
    const CMediaType& in = InputType();
    if (input_format_ == nullptr) return VFW_E_NOT_CONNECTED;
    const BITMAPINFOHEADER* bmi = BitmapHeaderOf(&in);
    uint8_t* planes[4] = {};
    int strides[4] = {};
    if (av_image_fill_arrays_checked(planes, strides, data, input_format_->format, width_,
                                     height_) > length)
      return S_OK;  // a sample shorter than one picture is skipped
    // The plane pointers are swapped so the scaler receives the planes in I420 order.
    if (input_format_->swapChroma) std::swap(planes[1], planes[2]);
    // Bottom-up RGB bitmaps are read from their last row upwards.
    if (IsRgb(in.subtype) && bmi->biHeight > 0) {
      // For 320x240 RGB24 the padded stride is 960, so the start moves 960 * 239 bytes in and each
      // row step goes back 960 bytes.
      planes[0] += static_cast<ptrdiff_t>(strides[0]) * (height_ - 1);
      strides[0] = -strides[0];
    }
    return Deliver(planes, strides, input_format_->format, width_, height_, start, stop);
  }

  static int av_image_fill_arrays_checked(uint8_t* planes[4], int strides[4], BYTE* data,
                                          AVPixelFormat format, int w, int h) {
    // With alignment 1, libav gives unpadded rows. That suits the YUV layouts but not DIB rows.
    const int bytes = av_image_fill_arrays(planes, strides, data, format, w, h, 1);
    // DIB rows of RGB pictures are padded to 4 bytes.
    if (format == AV_PIX_FMT_BGR24 || format == AV_PIX_FMT_RGB565LE ||
        format == AV_PIX_FMT_RGB555LE) {
      // RGB565 at 3 pixels wide has 6-byte rows, rounded up to 8, so the picture size becomes 8 *
      // h. RGB32 rows are always a multiple of 4 and need no rounding.
      strides[0] = (strides[0] + 3) & ~3;
      return strides[0] * h;
    }
    return bytes;
  }

  // Scales one w x h picture in the given format to the connected output kind at the input type's
  // size, writes it into a delivery buffer and sends it downstream.
  HRESULT Deliver(uint8_t* const planes[], const int strides[], AVPixelFormat format, int w, int h,
                  REFERENCE_TIME* start, REFERENCE_TIME stop) {
    const CMediaType& out = output_.CurrentMediaType();
    const OutputKind* kind = KindOf(out.subtype);
    if (kind == nullptr) return E_FAIL;
    // The cached context is reused while the source size, the formats and the target stay the
    // same, and is replaced otherwise.
    scaler_ = sws_getCachedContext(scaler_, w, h, format, width_, height_, kind->format,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) return E_FAIL;
    IMediaSample* sample = nullptr;
    HRESULT hr = output_.GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const DWORD bytes = PictureBytes(*kind, width_, height_);
    // A buffer smaller than one picture is released and the picture is dropped with E_FAIL.
    if (sample->GetSize() < static_cast<long>(bytes)) {
      sample->Release();
      return E_FAIL;
    }
    uint8_t* dst[4] = {};
    int dstStride[4] = {};
    if (kind->yuv) {
      // Top row first, planes packed one after the other; YV12 puts V before U.
      av_image_fill_arrays(dst, dstStride, data, kind->format, width_, height_, 1);
      if (kind->subtype == MEDIASUBTYPE_YV12) std::swap(dst[1], dst[2]);
    } else {
      // Written from the bottom row up: a DIB with a positive height.
      const int stride = ((width_ * kind->bits + 31) / 32) * 4;
      dst[0] = data + static_cast<ptrdiff_t>(stride) * (height_ - 1);
      dstStride[0] = -stride;
    }
    sws_scale(scaler_, planes, strides, 0, h, dst, dstStride);
    sample->SetActualDataLength(static_cast<long>(bytes));
    if (start != nullptr) sample->SetTime(start, &stop);
    // Every output picture is uncompressed and stands alone, so each one is a sync point.
    sample->SetSyncPoint(TRUE);
    hr = output_.Deliver(sample);
    // The delivery buffer is released here whether or not the delivery succeeded.
    sample->Release();
    return hr;
  }

  Role role_;
  std::vector<AVCodecID> codecs_;
  bool yuvOutputs_;
  TransformOutput output_;
  CodecDecoder decoder_;
  // Kept across pictures so sws_getCachedContext can reuse it.
  SwsContext* scaler_ = nullptr;
  // Null for compressed input, which goes to the decoder instead.
  const RawFormat* input_format_ = nullptr;
  // The picture size from the input type, with the height made positive. It is also the output
  // size.
  LONG width_ = 0;
  LONG height_ = 0;
};

TransformOutput::TransformOutput(VideoTransform* filter, CCritSec* lock)
    : InlineTransformOutput(filter, lock, L"video output"), filter_(filter) {}

HRESULT TransformOutput::GetMediaType(int position, CMediaType* mt) {
  if (position < 0) return E_INVALIDARG;
  // No kinds are offered until the input is connected, since the output size comes from the input.
  if (!InputConnected() || position >= filter_->OutputCount()) return VFW_S_NO_MORE_ITEMS;
  filter_->OutputType(position, mt);
  return S_OK;
}

// Accepts a type only if its subtype, width, signed height and bit count match an offered kind, so
// a type with a negative (top-down) height is refused. A mismatch returns S_FALSE.
HRESULT TransformOutput::CheckMediaType(const CMediaType* mt) {
  for (int i = 0; i < filter_->OutputCount(); ++i) {
    CMediaType mine;
    if (GetMediaType(i, &mine) == S_OK && mine.subtype == mt->subtype &&
        mt->formattype == FORMAT_VideoInfo) {
      const BITMAPINFOHEADER* a = BitmapHeaderOf(&mine);
      const BITMAPINFOHEADER* b = BitmapHeaderOf(mt);
      if (b != nullptr && a->biWidth == b->biWidth && a->biHeight == b->biHeight &&
          a->biBitCount == b->biBitCount)
        return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT TransformOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  const BITMAPINFOHEADER* bmi = BitmapHeaderOf(&m_mt);
  if (bmi == nullptr) return E_UNEXPECTED;
  ALLOCATOR_PROPERTIES want = *props;
  // Asks for at least two buffers, each sized by GetBitmapSize from the connected header.
  want.cBuffers = std::max<LONG>(want.cBuffers, 2);
  want.cbBuffer = static_cast<LONG>(GetBitmapSize(bmi));
  return RequestBuffers(allocator, want);
}

// Leaves yuvOutputs at false, so every filter made through this function offers RGB only.
HRESULT Make(Role role, REFCLSID clsid, LPCWSTR name, std::vector<AVCodecID> codecs, REFIID iid,
             void** object) {
  return CreateObject<VideoTransform>(iid, object, role, clsid, name, std::move(codecs));
}

}  // namespace

HRESULT CreateMjpegDecompressor(REFIID iid, void** object) {
  return Make(Role::kDecoder, CLSID_MjpegDec, L"MJPEG Decompressor", {AV_CODEC_ID_MJPEG}, iid,
              object);
}

HRESULT CreateWmvDecoderDmo(REFIID iid, void** object) {
  return Make(Role::kDecoder, CLSID_CWMVDecMediaObject, L"WMVideo Decoder DMO",
              {AV_CODEC_ID_WMV1, AV_CODEC_ID_WMV2, AV_CODEC_ID_WMV3}, iid, object);
}

// The only maker here that turns on the YUV outputs. It returns the new object directly and sets
// result to S_OK.
CUnknown* NewMediaVideoDecoder(REFCLSID clsid, LPCWSTR name, HRESULT* result) {
  *result = S_OK;
  return new VideoTransform(Role::kDecoder, clsid, name, {}, true);
}

// Uses the same empty codec list as NewMediaVideoDecoder, but offers RGB outputs only.
HRESULT CreateMediaVideoDecoder(REFIID iid, void** object) {
  return Make(Role::kDecoder, CLSID_MediaVideoDecoder, L"Media Video Decoder", {}, iid, object);
}

// The converter takes the raw subtypes of kRawFormats, so it needs no codec list.
HRESULT CreateColorConverter(REFIID iid, void** object) {
  return Make(Role::kConverter, CLSID_Colour, L"Color Space Converter", {}, iid, object);
}

}  // namespace dshow
