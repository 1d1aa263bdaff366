/*
 * Each source is a CSource with one CSourceStream pin. FillBuffer stamps consecutive times and
 * returns S_FALSE after a set count, which ends that stream. FillPictureType and PictureBytes both
 * read the same PictureSpec, so the announced type and the frame bytes agree in size. Make and
 * MakeScribe return new filters held by one CComPtr reference, and OutputOf returns a filter's
 * first pin.
 */
#pragma once
// Push sources for the ASF writer's tests (pictures of known colours, a PCM tone), and a
// read-back of written files through libavformat.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AsfScribe.h"
#include "com/ComPtr.h"
#include "dshow/Allocator.h"
#include "dshow/MediaType.h"
#include "dshow/Source.h"
#include "wmftest/ReadBack.h"

namespace asftest {

using wmftest::ReadBack;
using wmftest::ReadFile;
using wmftest::Rgb;

// The two source classes differ only in their last byte.
constexpr CLSID kPictureSourceClass = {
    0x6A1D0C31, 0x3131, 0x4C4C, {0x90, 0x31, 0x31, 0x31, 0x31, 0x31, 0x31, 0x01}};
constexpr CLSID kToneSourceClass = {
    0x6A1D0C31, 0x3131, 0x4C4C, {0x90, 0x31, 0x31, 0x31, 0x31, 0x31, 0x31, 0x02}};

// 25 frames a second; the first half of the frames in `first`, the rest in `second`.
struct PictureSpec {
  GUID subtype = MEDIASUBTYPE_RGB24;
  LONG width = 320;
  LONG height = 240;  // negative: top-down rows
  int frames = 50;
  Rgb first{200, 40, 40};
  Rgb second{30, 60, 210};
};

// AvgTimePerFrame is 40 ms in 100 ns units. The sample size comes from GetBitmapSize over the
// header filled here. RGB8 reserves 1024 bytes for a palette, which is left zeroed.
inline void FillPictureType(const PictureSpec& spec, CMediaType* mt) {
  mt->InitMediaType();
  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(&spec.subtype);
  mt->SetFormatType(&FORMAT_VideoInfo);
  const bool rgb8 = spec.subtype == MEDIASUBTYPE_RGB8;
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(
      mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER) + (rgb8 ? 1024 : 0)));
  vih->AvgTimePerFrame = 400000;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = spec.width;
  vih->bmiHeader.biHeight = spec.height;
  vih->bmiHeader.biPlanes = 1;
  const bool yuy2 = spec.subtype == MEDIASUBTYPE_YUY2;
  vih->bmiHeader.biBitCount = rgb8 ? 8 : yuy2 ? 16 : 24;
  // For YUY2, biCompression is the four-character code that the subtype GUID carries in Data1.
  vih->bmiHeader.biCompression = yuy2 ? MEDIASUBTYPE_YUY2.Data1 : BI_RGB;
  vih->bmiHeader.biSizeImage = GetBitmapSize(&vih->bmiHeader);
  mt->SetSampleSize(vih->bmiHeader.biSizeImage);
}

// The bytes of one frame of a single colour.
inline std::vector<BYTE> PictureBytes(const PictureSpec& spec, const Rgb& c) {
  // The absolute height is used, so top-down specs produce the same bytes.
  const size_t w = static_cast<size_t>(spec.width), h = static_cast<size_t>(std::labs(spec.height));
  std::vector<BYTE> bytes;
  if (spec.subtype == MEDIASUBTYPE_YUY2) {
    // BT.601 studio-range conversion. The fractions truncate toward zero in the cast.
    const auto y = static_cast<BYTE>(16 + 0.257 * c[0] + 0.504 * c[1] + 0.098 * c[2]);
    const auto u = static_cast<BYTE>(128 - 0.148 * c[0] - 0.291 * c[1] + 0.439 * c[2]);
    const auto v = static_cast<BYTE>(128 + 0.439 * c[0] - 0.368 * c[1] - 0.071 * c[2]);
    // Each {Y, U, Y, V} group covers two pixels. For example, 320 x 240 gives 38400 groups, which
    // is 153600 bytes, two per pixel.
    for (size_t i = 0; i < w * h / 2; ++i) bytes.insert(bytes.end(), {y, u, y, v});
    return bytes;
  }
  // Rows are padded to 4 bytes; for example, width 321 gives 963 bytes, rounded up to 964.
  // Components are stored c[2], c[1], c[0].
  const size_t row = (w * 3 + 3) & ~size_t{3};
  bytes.assign(row * h, 0);
  for (size_t r = 0; r < h; ++r)
    for (size_t x = 0; x < w; ++x) {
      bytes[r * row + x * 3] = static_cast<BYTE>(c[2]);
      bytes[r * row + x * 3 + 1] = static_cast<BYTE>(c[1]);
      bytes[r * row + x * 3 + 2] = static_cast<BYTE>(c[0]);
    }
  return bytes;
}

class PictureStream final : public CSourceStream {
 public:
  PictureStream(HRESULT* hr, CSource* filter, PictureSpec spec)
      : CSourceStream(L"pictures", hr, filter, L"Out"), spec_(spec) {}
  HRESULT GetMediaType(CMediaType* mt) override {
    FillPictureType(spec_, mt);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override {
    // Asks for two buffers of one frame each; the properties actually granted are not checked.
    props->cBuffers = 2;
    props->cbBuffer = static_cast<LONG>(m_mt.GetSampleSize());
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(props, &actual);
  }
  // Restarting the streaming thread begins again at frame 0.
  HRESULT OnThreadCreate() override {
    frame_ = 0;
    return S_OK;
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    // S_FALSE makes the base class end the stream. With 50 frames, frames 0 to 24 use `first` and
    // frames 25 to 49 use `second`.
    if (frame_ == spec_.frames) return S_FALSE;
    const auto bytes = PictureBytes(spec_, frame_ < spec_.frames / 2 ? spec_.first : spec_.second);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memcpy(data, bytes.data(), bytes.size());
    sample->SetActualDataLength(static_cast<long>(bytes.size()));
    // Frame n spans n x 40 ms, so 50 frames cover 2 s.
    REFERENCE_TIME start = frame_ * 400000LL, stop = start + 400000;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    ++frame_;
    return S_OK;
  }

 private:
  PictureSpec spec_;
  int frame_ = 0;
};

inline void FillToneType(CMediaType* mt) {
  mt->InitMediaType();
  mt->SetType(&MEDIATYPE_Audio);
  mt->SetSubtype(&MEDIASUBTYPE_PCM);
  mt->SetFormatType(&FORMAT_WaveFormatEx);
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  wf->wFormatTag = WAVE_FORMAT_PCM;
  wf->nChannels = 2;
  wf->nSamplesPerSec = 44100;
  wf->wBitsPerSample = 16;
  // Block alignment is 2 channels times 2 bytes, and the byte rate is 44100 x 4 = 176400.
  wf->nBlockAlign = 4;
  wf->nAvgBytesPerSec = 44100 * 4;
}

// A 440 Hz stereo tone in blocks of 100 ms.
class ToneStream final : public CSourceStream {
 public:
  ToneStream(HRESULT* hr, CSource* filter, int blocks)
      : CSourceStream(L"tone", hr, filter, L"Out"), blocks_(blocks) {}
  HRESULT GetMediaType(CMediaType* mt) override {
    FillToneType(mt);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override {
    props->cBuffers = 2;
    // 4410 stereo 16-bit frames is 100 ms at 44100 Hz, or 17640 bytes.
    props->cbBuffer = 4410 * 4;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(props, &actual);
  }
  HRESULT OnThreadCreate() override {
    block_ = 0;
    return S_OK;
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    if (block_ == blocks_) return S_FALSE;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    auto* pcm = reinterpret_cast<int16_t*>(data);
    for (int i = 0; i < 4410; ++i) {
      // t counts from the start of the stream, so the sine's phase carries on across blocks. The
      // amplitude 8000 stays well inside int16, and both channels get the same value.
      const double t = (block_ * 4410 + i) / 44100.0;
      pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * t));
    }
    sample->SetActualDataLength(4410 * 4);
    // Block n spans n x 100 ms in 100 ns units.
    REFERENCE_TIME start = block_ * 1000000LL, stop = start + 1000000;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    ++block_;
    return S_OK;
  }

 private:
  int blocks_;
  int block_ = 0;
};

class PictureSource final : public CSource {
 public:
  explicit PictureSource(const PictureSpec& spec)
      : CSource(L"picture source", nullptr, kPictureSourceClass) {
    HRESULT hr = S_OK;
    // The stream registers itself as the source's pin when constructed, so nothing else keeps the
    // pointer.
    new PictureStream(&hr, this, spec);
  }
};

class ToneSource final : public CSource {
 public:
  explicit ToneSource(int blocks) : CSource(L"tone source", nullptr, kToneSourceClass) {
    HRESULT hr = S_OK;
    new ToneStream(&hr, this, blocks);
  }
};

// Holds a new filter object through its IBaseFilter.
template <class T, class... Args>
CComPtr<IBaseFilter> Make(T** raw, Args&&... args) {
  *raw = new T(std::forward<Args>(args)...);
  // A new object starts with no references. The temporary AddRef keeps it alive during the query,
  // and after the Release the returned pointer holds the only reference.
  CComPtr<IBaseFilter> filter;
  (*raw)->NonDelegatingAddRef();
  (*raw)->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  (*raw)->NonDelegatingRelease();
  return filter;
}

inline CComPtr<IBaseFilter> MakeScribe(CAsfScribe** raw) {
  HRESULT hr = E_FAIL;
  CUnknown* made = CAsfScribe::CreateInstance(nullptr, &hr);
  // EXPECT_EQ records a failure but lets the test go on.
  EXPECT_EQ(hr, S_OK);
  *raw = static_cast<CAsfScribe*>(made);
  CComPtr<IBaseFilter> filter;
  made->NonDelegatingAddRef();
  made->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  made->NonDelegatingRelease();
  return filter;
}

inline CComPtr<IPin> OutputOf(IBaseFilter* filter) {
  CComPtr<IEnumPins> pins;
  filter->EnumPins(&pins);
  CComPtr<IPin> pin;
  // The sources here have one pin, so the first pin is their output.
  pins->Next(1, &pin, nullptr);
  return pin;
}

}  // namespace asftest
