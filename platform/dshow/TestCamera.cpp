// The test-pattern camera: a capture source that draws moving colour bars and its frame counter
// (one white or black block per bit along the top) in real time, in a few common formats and
// sizes. The video-input category lists it when CVTB_TEST_CAMERA is set, so every video feature
// runs on a machine without a camera.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "CapturePin.h"
#include "DeviceFilters.h"
#include "SystemFilters.h"
#include "dshow/Source.h"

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

DWORD ImageSize(const Format& f, LONG w, LONG h) {
  if (f.compression == BI_RGB) return static_cast<DWORD>(((w * f.bits + 31) / 32) * 4 * h);
  return static_cast<DWORD>(w * h * f.bits / 8);
}

void MakeVideoType(const Format& f, LONG w, LONG h, REFERENCE_TIME frameTime, CMediaType* mt) {
  mt->InitMediaType();
  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(&f.subtype);
  mt->SetFormatType(&FORMAT_VideoInfo);
  mt->SetTemporalCompression(FALSE);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  vih->AvgTimePerFrame = frameTime;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = w;
  vih->bmiHeader.biHeight = h;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = f.bits;
  vih->bmiHeader.biCompression = f.compression;
  vih->bmiHeader.biSizeImage = ImageSize(f, w, h);
  vih->dwBitRate =
      static_cast<DWORD>(vih->bmiHeader.biSizeImage * 8 * (kUnitsPerSecond / frameTime));
  mt->SetSampleSize(vih->bmiHeader.biSizeImage);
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

class PatternStream final : public CSourceStream, public IKsPropertySet, public IAMStreamConfig {
 public:
  PatternStream(HRESULT* result, CSource* filter)
      : CSourceStream(L"test pattern stream", result, filter, L"Capture") {
    MakeVideoType(kFormats[0], kSizes[0].cx, kSizes[0].cy, kFrameTime30, &preferred_);
  }
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return NonDelegatingQueryInterface(iid, object);
  }
  ULONG AddRef() override { return NonDelegatingAddRef(); }
  ULONG Release() override { return NonDelegatingRelease(); }
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), object);
    if (iid == IID_IAMStreamConfig)
      return GetInterface(static_cast<IAMStreamConfig*>(this), object);
    return CSourceStream::NonDelegatingQueryInterface(iid, object);
  }

  HRESULT GetMediaType(int position, CMediaType* mt) override {
    if (position < 0) return E_INVALIDARG;
    if (position == 0) {
      *mt = preferred_;
      return S_OK;
    }
    // Once a format was set, as with a camera driver, it is the only one offered.
    int count = 0, size = 0;
    GetNumberOfCapabilities(&count, &size);
    if (formatSet_ || position > count) return VFW_S_NO_MORE_ITEMS;
    CapabilityType(position - 1, mt);
    return S_OK;
  }

  HRESULT CheckMediaType(const CMediaType* mt) override {
    if (mt->majortype != MEDIATYPE_Video) return E_INVALIDARG;
    const VIDEOINFOHEADER* vih = VideoInfoOf(mt);
    const Format* f = FormatOf(mt->subtype);
    if (vih == nullptr || f == nullptr) return E_INVALIDARG;
    const BITMAPINFOHEADER& bmi = vih->bmiHeader;
    if (bmi.biWidth < 16 || bmi.biWidth > 1920 || bmi.biHeight < 16 || bmi.biHeight > 1080 ||
        (bmi.biWidth & 1) || (bmi.biHeight & 1) || bmi.biBitCount != f->bits)
      return E_INVALIDARG;
    return S_OK;
  }

  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override {
    const VIDEOINFOHEADER* vih = VideoInfoOf(&m_mt);
    if (vih == nullptr) return E_UNEXPECTED;
    ALLOCATOR_PROPERTIES want = *props;
    want.cBuffers = std::max<LONG>(want.cBuffers, 3);
    want.cbBuffer = static_cast<LONG>(
        ImageSize(*FormatOf(m_mt.subtype), vih->bmiHeader.biWidth, vih->bmiHeader.biHeight));
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(&want, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer < want.cbBuffer ? E_FAIL : S_OK;
  }

  HRESULT OnThreadCreate() override {
    frame_ = 0;
    started_ = std::chrono::steady_clock::now();
    return S_OK;
  }

  HRESULT FillBuffer(IMediaSample* sample) override {
    const VIDEOINFOHEADER* vih = VideoInfoOf(&m_mt);
    const Format* f = FormatOf(m_mt.subtype);
    const REFERENCE_TIME frameTime = vih->AvgTimePerFrame > 0 ? vih->AvgTimePerFrame : kFrameTime30;
    // Real time: frame n is ready n frame times after the start.
    const auto due = started_ + std::chrono::microseconds(frame_ * frameTime / 10);
    while (!StopRequested() && std::chrono::steady_clock::now() < due)
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          due - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
    if (StopRequested()) return S_FALSE;
    const DWORD size = ImageSize(*f, vih->bmiHeader.biWidth, vih->bmiHeader.biHeight);
    if (sample->GetSize() < static_cast<long>(size)) return E_UNEXPECTED;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    DrawFrame(*f, vih->bmiHeader.biWidth, vih->bmiHeader.biHeight, static_cast<uint32_t>(frame_),
              data);
    sample->SetActualDataLength(static_cast<long>(size));
    REFERENCE_TIME start = frame_ * frameTime, stop = start + frameTime;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    ++frame_;
    return S_OK;
  }

  // IKsPropertySet
  HRESULT Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
  HRESULT Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD length,
              DWORD* returned) override {
    return GetCapturePinCategory(set, id, data, length, returned);
  }
  HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
    return QueryCapturePinCategory(set, id, support);
  }

  // IAMStreamConfig
  HRESULT SetFormat(AM_MEDIA_TYPE* mt) override {
    if (mt == nullptr) return E_POINTER;
    CMediaType type(*mt);
    if (CheckMediaType(&type) != S_OK) return E_INVALIDARG;
    CAutoLock hold(m_pFilter->pStateLock());
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    preferred_ = type;
    formatSet_ = true;
    if (IsConnected()) return m_pFilter->ReconnectPin(this, mt);
    return S_OK;
  }
  HRESULT GetFormat(AM_MEDIA_TYPE** mt) override {
    if (mt == nullptr) return E_POINTER;
    *mt = CreateMediaType(IsConnected() ? &m_mt : &preferred_);
    return *mt != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT GetNumberOfCapabilities(int* count, int* size) override {
    if (count == nullptr || size == nullptr) return E_POINTER;
    *count = static_cast<int>(std::size(kFormats) * std::size(kSizes));
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
  }
  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) override {
    if (mt == nullptr || caps == nullptr) return E_POINTER;
    int count = 0, size = 0;
    GetNumberOfCapabilities(&count, &size);
    if (index < 0 || index >= count) return S_FALSE;
    CMediaType type;
    CapabilityType(index, &type);
    const SIZE& s = kSizes[static_cast<size_t>(index) % std::size(kSizes)];
    VIDEO_STREAM_CONFIG_CAPS c{};
    c.guid = FORMAT_VideoInfo;
    c.InputSize = s;
    c.MinCroppingSize = c.MaxCroppingSize = s;
    c.MinOutputSize = c.MaxOutputSize = s;
    c.CropGranularityX = c.CropGranularityY = c.OutputGranularityX = c.OutputGranularityY = 2;
    c.MinFrameInterval = kUnitsPerSecond / 60;
    c.MaxFrameInterval = kUnitsPerSecond;
    std::memcpy(caps, &c, sizeof(c));
    *mt = CreateMediaType(&type);
    return *mt != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  static void CapabilityType(int index, CMediaType* mt) {
    const Format& f = kFormats[static_cast<size_t>(index) / std::size(kSizes)];
    const SIZE& s = kSizes[static_cast<size_t>(index) % std::size(kSizes)];
    MakeVideoType(f, s.cx, s.cy, kFrameTime30, mt);
  }

  CMediaType preferred_;
  bool formatSet_ = false;
  LONGLONG frame_ = 0;
  std::chrono::steady_clock::time_point started_;
};

class PatternCamera final : public CSource, public ISpecifyPropertyPages {
 public:
  explicit PatternCamera(HRESULT* result)
      : CSource(kTestCameraName, nullptr, CLSID_TestPatternCamera, result) {
    new PatternStream(result, this);  // the filter owns its streams
  }
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_ISpecifyPropertyPages)
      return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    return CSource::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT GetPages(CAUUID* pages) override {
    if (pages == nullptr) return E_POINTER;
    pages->cElems = 0;
    pages->pElems = nullptr;
    return S_OK;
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
