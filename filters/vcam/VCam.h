#pragma once
// The virtual camera: a source filter with one output pin that delivers the picture the
// video-source library publishes in the shared frame block, at the size and in the format
// (RGB24 or I420) the connection uses. Opening it in any host also brings the system up.
#include <vector>

#include "FrameScaler.h"
#include "ShareMemoryClient.h"
#include "dshow/Source.h"
#include "dshow/V4l2Output.h"

// {E18AF7A1-06F5-45B5-832C-462F87B13A71}
inline constexpr CLSID CLSID_CorvaneCapture = {
    0xE18AF7A1, 0x06F5, 0x45B5, {0x83, 0x2C, 0x46, 0x2F, 0x87, 0xB1, 0x3A, 0x71}};
inline constexpr wchar_t kCameraName[] = L"Corvane Tembra";

// The library that holds the camera (its folder holds the updater). Until set, the module
// of this code.
void SetCaptureModule(HMODULE module);
HMODULE CaptureModule();

class CVCam;

class CCorvaneCaptureStream final : public CSourceStream,
                                    public IAMStreamConfig,
                                    public IKsPropertySet {
 public:
  enum class OutputMode { kRgb24, kI420 };

  CCorvaneCaptureStream(HRESULT* result, CVCam* parent, LPCWSTR pinName);
  ~CCorvaneCaptureStream() override;

  HRESULT QueryInterface(REFIID iid, void** object) override {
    return NonDelegatingQueryInterface(iid, object);
  }
  ULONG AddRef() override { return NonDelegatingAddRef(); }
  ULONG Release() override { return NonDelegatingRelease(); }
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT OnThreadCreate() override;
  HRESULT OnThreadDestroy() override;

  using CSourceStream::GetMediaType;
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT SetMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
  HRESULT Notify(IBaseFilter*, Quality) override { return E_NOTIMPL; }

  // IAMStreamConfig
  HRESULT SetFormat(AM_MEDIA_TYPE* mt) override;
  HRESULT GetFormat(AM_MEDIA_TYPE** mt) override;
  HRESULT GetNumberOfCapabilities(int* count, int* size) override;
  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) override;
  // IKsPropertySet
  HRESULT Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
  HRESULT Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
              DWORD length, DWORD* returned) override;
  HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

  int OutputWidth() const { return m_width; }
  int OutputHeight() const { return m_height; }
  OutputMode Mode() const { return m_mode; }

 private:
  // Fills the sample from the frame just published; false when it is too small for it.
  bool FillFrame(BYTE* data, long size);
  // Waits for the block's event in slices, so a stopping graph is not held up.
  bool WaitFrame();
  void WriteLoopback(const BYTE* data);

  CShareMemoryClient m_shareMemory;
  CVCam* m_pParent;
  REFERENCE_TIME m_rtLastStop = 0;
  ULONGLONG m_startTime = 0;
  int m_width = kDefaultWidth;
  int m_height = kDefaultHeight;
  int m_bitCount = 24;
  long m_imageSize = kDefaultWidth * kDefaultHeight * 3;
  bool m_firstNegotiated = false;
  bool m_blockOpen = false;
  std::vector<BYTE> m_blockCopy;
  std::vector<BYTE> m_swapped;
  std::vector<BYTE> m_resized;
  OutputMode m_mode = OutputMode::kRgb24;
  FrameScaler m_scaler;
  // The pin's current type: kept apart from the connection's, which a failed connection clears.
  CMediaType m_format;
  // The v4l2loopback device other programs read, with its conversion buffers.
  dshow::V4l2Output m_loopback;
  std::vector<BYTE> m_loopbackRgb;
  std::vector<BYTE> m_loopbackYuv;

  static constexpr int kDefaultWidth = 640;
  static constexpr int kDefaultHeight = 480;
};

class CVCam final : public CSource {
 public:
  static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* result);
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

 private:
  CVCam(LPUNKNOWN outer, HRESULT* result);
};

// The settings file naming the v4l2loopback device ("" when none is named).
std::wstring LoopbackDevicePath();
