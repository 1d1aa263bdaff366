// The camera's output pin: formats, negotiation and the delivery of each frame.
#include <cstdio>
#include <cstring>

#include "CaptureFrames.h"
#include "SystemStart.h"
#include "VCam.h"
#include "dshow/CapturePin.h"
#include "win32/Debug.h"
#include "win32/Time.h"

namespace {

constexpr REFERENCE_TIME kFrameTime = 666667;  // 15 frames a second
// The whole wait for one frame is 2500 ms, taken in 50 ms slices so a stop request is seen within
// one slice.
constexpr DWORD kFrameWaitMs = 2500;
constexpr DWORD kWaitSliceMs = 50;
// Without a writer the stream paces itself at one frame period instead of spinning.
constexpr DWORD kNoWriterPauseMs = 66;
// Fills slower than half a second (500000 µs) are written to the debugger output.
constexpr LONGLONG kSlowFillMicroseconds = 500000;
constexpr int kCapsCount = 8;
// InCapsRange uses only the first and last entries as bounds, so any size from 80x60 to 640x480 is
// accepted, not only the listed ones.
constexpr SIZE kCapsSizes[kCapsCount] = {{80, 60},   {160, 120}, {176, 144}, {240, 180},
                                         {320, 240}, {352, 288}, {480, 360}, {640, 480}};
constexpr int kSharpenMaxWidth = 320;
constexpr int kSharpenMaxHeight = 240;
constexpr DWORD kI420Fourcc = MakeFourcc('I', '4', '2', '0');

// A full luma plane plus two quarter-size chroma planes, for example 352x288 gives 101376 + 2 ×
// 25344 = 152064 bytes.
DWORD I420Size(int width, int height) { return static_cast<DWORD>(width * height * 3 / 2); }

DWORD ImageSizeOf(const BITMAPINFOHEADER& h) {
  // RGB sizes use the padded row length from BitmapRowLength times the height.
  return h.biCompression == kI420Fourcc
             ? I420Size(h.biWidth, h.biHeight)
             : static_cast<DWORD>(BitmapRowLength(h.biWidth)) * static_cast<DWORD>(h.biHeight);
}

// The RGB24 type of a size, as the pin offers it.
void MakeRgbType(int width, int height, REFERENCE_TIME frameTime, CMediaType* mt) {
  FreeMediaType(*mt);  // a caller may hand in a type that holds a format
  mt->InitMediaType();
  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(&MEDIASUBTYPE_RGB24);
  mt->SetFormatType(&FORMAT_VideoInfo);
  mt->SetTemporalCompression(FALSE);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  // If the format buffer cannot be allocated, the type keeps its GUIDs but has no format block.
  if (vih == nullptr) return;
  vih->AvgTimePerFrame = frameTime;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = 24;
  vih->bmiHeader.biCompression = BI_RGB;
  vih->bmiHeader.biSizeImage = ImageSizeOf(vih->bmiHeader);
  mt->SetSampleSize(vih->bmiHeader.biSizeImage);
}

bool InCapsRange(LONG width, LONG height) {
  return width >= kCapsSizes[0].cx && width <= kCapsSizes[kCapsCount - 1].cx &&
         height >= kCapsSizes[0].cy && height <= kCapsSizes[kCapsCount - 1].cy;
}

// Only types whose every sample the stream can fill within its size: VIDEOINFOHEADER, RGB24
// bottom-up or I420, a size within the capabilities (even for I420), a matching image size.
bool AcceptableFormat(const AM_MEDIA_TYPE& mt) {
  const VIDEOINFOHEADER* vih = VideoInfoOf(&mt);
  if (mt.majortype != MEDIATYPE_Video || vih == nullptr) return false;
  const BITMAPINFOHEADER& h = vih->bmiHeader;
  if (!InCapsRange(h.biWidth, h.biHeight)) return false;
  if (mt.subtype == MEDIASUBTYPE_RGB24) {
    if (h.biBitCount != 24 || h.biCompression != BI_RGB) return false;
  } else if (mt.subtype == MEDIASUBTYPE_I420) {
    if (h.biBitCount != 12 || h.biCompression != kI420Fourcc || h.biWidth % 2 != 0 ||
        h.biHeight % 2 != 0)
      return false;
  } else {
    return false;
  }
  // A size of 0 is accepted here; SetFormat replaces it with the computed size.
  return h.biSizeImage == 0 || h.biSizeImage == ImageSizeOf(h);
}

}  // namespace

CCorvaneCaptureStream::CCorvaneCaptureStream(HRESULT* result, CVCam* parent, LPCWSTR pinName)
    : CSourceStream(L"Corvane capture stream", result, parent, pinName),
      m_pParent(parent),
      m_blockCopy(sharedframe::kFrameSize),
      m_scaler(ScalerPixels::kRgb24, ScalerPixels::kRgb24, ScalerFilter::kBilinear) {
  // With the default 640x480 members, position 4 builds the RGB24 640x480 type. It becomes both
  // the pin's format and its connection type.
  GetMediaType(4, &m_format);
  m_mt = m_format;
}

CCorvaneCaptureStream::~CCorvaneCaptureStream() = default;

HRESULT CCorvaneCaptureStream::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), object);
  if (iid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), object);
  return CSourceStream::NonDelegatingQueryInterface(iid, object);
}

HRESULT CCorvaneCaptureStream::GetMediaType(int position, CMediaType* mt) {
  if (mt == nullptr) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  // Positions 0 to 8 are valid. Position 0 is the current format, and every other position is
  // RGB24 at the current size.
  if (position > kCapsCount) return VFW_S_NO_MORE_ITEMS;
  if (position == 0) {
    *mt = m_format;
    return S_OK;
  }
  MakeRgbType(m_width, m_height, kFrameTime, mt);
  return S_OK;
}

HRESULT CCorvaneCaptureStream::CheckMediaType(const CMediaType* mt) {
  if (mt == nullptr) return E_POINTER;
  // On the first negotiation the updater is started when the main program is absent, and the
  // shared block is opened. This happens once per pin.
  if (!m_firstNegotiated) {
    StartSystem(CaptureModule());
    m_blockOpen = m_shareMemory.Open();
    m_firstNegotiated = true;
  }
  // Only the exact current format is accepted; a host must call SetFormat before asking for
  // another type.
  if (*mt != m_format) return E_INVALIDARG;
  // The stream thread works with the size and buffers: they change only while stopped.
  if (!m_pFilter->IsStopped()) return S_OK;
  const BITMAPINFOHEADER* h = BitmapHeaderOf(mt);
  m_imageSize = static_cast<long>(h->biSizeImage);
  m_width = h->biWidth;
  m_height = h->biHeight;
  // A resize buffer is needed only when the output size differs from the shared block's frame
  // size.
  if (m_width != kBlockWidth || m_height != kBlockHeight)
    m_resized.assign(static_cast<size_t>(m_width) * m_height * 3, 0);
  if (mt->subtype == MEDIASUBTYPE_I420) {
    m_mode = OutputMode::kI420;
    // In I420 mode the whole frame is copied here with red and blue swapped before conversion.
    m_swapped.assign(sharedframe::kFrameSize, 0);
  } else {
    m_mode = OutputMode::kRgb24;
  }
  return S_OK;
}

HRESULT CCorvaneCaptureStream::SetMediaType(const CMediaType* mt) {
  return CSourceStream::SetMediaType(mt);
}

HRESULT CCorvaneCaptureStream::DecideBufferSize(IMemAllocator* allocator,
                                                ALLOCATOR_PROPERTIES* props) {
  if (allocator == nullptr || props == nullptr) return E_POINTER;
  CAutoLock hold(m_pFilter->pStateLock());
  const BITMAPINFOHEADER* h = BitmapHeaderOf(&m_format);
  if (h == nullptr) return E_UNEXPECTED;
  // A single buffer sized from the current format. A connection fails if the allocator grants less
  // than that.
  props->cBuffers = 1;
  props->cbBuffer = static_cast<LONG>(h->biSizeImage);
  ALLOCATOR_PROPERTIES actual{};
  const HRESULT hr = allocator->SetProperties(props, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < props->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CCorvaneCaptureStream::OnThreadCreate() {
  m_rtLastStop = 0;
  // Milliseconds times 10000 gives 100 ns units, the unit of the samples' time stamps.
  m_startTime = GetTickCount64() * 10000;
  const std::wstring device = LoopbackDevicePath();
  // The loopback is used only when the settings name a device and it opens at the current size.
  if (!device.empty() && m_loopback.Open(device, m_width, m_height)) {
    m_loopbackRgb.assign(static_cast<size_t>(m_width) * m_height * 3, 0);
    m_loopbackYuv.assign(m_loopback.PictureSize(), 0);
  }
  return S_OK;
}

HRESULT CCorvaneCaptureStream::OnThreadDestroy() {
  m_loopback.Close();
  return S_OK;
}

bool CCorvaneCaptureStream::WaitFrame() {
  for (DWORD waited = 0; waited < kFrameWaitMs; waited += kWaitSliceMs) {
    if (m_shareMemory.WaitFrame(kWaitSliceMs)) return true;
    if (StopRequested()) return false;
  }
  return false;
}

bool CCorvaneCaptureStream::FillFrame(BYTE* data, long size) {
  // Full-size RGB24 copies straight from the block into the sample. Every other case first copies
  // the whole frame into m_blockCopy.
  const bool fullSize = m_width == kBlockWidth && m_height == kBlockHeight;
  const int rowLength = BitmapRowLength(m_width);
  const long needed = m_mode == OutputMode::kI420 ? static_cast<long>(I420Size(m_width, m_height))
                                                  : static_cast<long>(rowLength) * m_height;
  if (size < needed) return false;
  if (fullSize && m_mode == OutputMode::kRgb24)
    return m_shareMemory.Read(data, static_cast<DWORD>(needed));
  if (!m_shareMemory.Read(m_blockCopy.data(), sharedframe::kFrameSize)) return false;
  if (m_mode == OutputMode::kI420) {
    // The I420 path swaps red and blue, resizes by nearest neighbour when the size differs, then
    // converts into the sample.
    SwapRedBlue(m_blockCopy.data(), m_swapped.data(), kBlockWidth * kBlockHeight);
    const BYTE* picture = m_swapped.data();
    if (!fullSize) {
      ResizeNearest(m_resized.data(), m_width, m_height, m_swapped.data());
      picture = m_resized.data();
    }
    ConvertRgb24ToI420(picture, data, m_width, m_height);
  } else if (m_width <= kSharpenMaxWidth && m_height <= kSharpenMaxHeight) {
    m_scaler.Scale(m_blockCopy.data(), kBlockWidth, kBlockHeight, kBlockWidth * 3, m_resized.data(),
                   m_width, m_height, m_width * 3);
    SharpenFrame(m_resized.data(), data, m_width, m_height, rowLength);
  } else {
    m_scaler.Scale(m_blockCopy.data(), kBlockWidth, kBlockHeight, kBlockWidth * 3, data, m_width,
                   m_height, rowLength);
  }
  return true;
}

void CCorvaneCaptureStream::WriteLoopback(const BYTE* data) {
  if (!m_loopback.IsOpen()) return;
  const BYTE* picture = data;
  // RGB24 samples have padded rows, so each row is swapped into a packed buffer and converted to
  // I420 for the device. An I420 sample is written as it is.
  if (m_mode == OutputMode::kRgb24) {
    const int rowLength = BitmapRowLength(m_width);
    for (int y = 0; y < m_height; ++y)
      SwapRedBlue(data + static_cast<size_t>(y) * rowLength,
                  m_loopbackRgb.data() + static_cast<size_t>(y) * m_width * 3, m_width);
    ConvertRgb24ToI420(m_loopbackRgb.data(), m_loopbackYuv.data(), m_width, m_height);
    picture = m_loopbackYuv.data();
  }
  m_loopback.Write(picture, m_loopback.PictureSize());
}

HRESULT CCorvaneCaptureStream::FillBuffer(IMediaSample* sample) {
  LARGE_INTEGER begin{};
  QueryPerformanceCounter(&begin);
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  // Opening is retried for each sample, so a writer that starts after the camera is picked up
  // without renegotiation.
  if (!m_shareMemory.IsOpen()) m_blockOpen = m_shareMemory.Open();
  if (m_blockOpen) {
    if (WaitFrame()) {
      // Only a freshly filled frame goes to the loopback. The event is reset after every frame
      // that arrived, even when the fill failed.
      if (FillFrame(data, sample->GetSize())) WriteLoopback(data);
      m_shareMemory.ResetFrameEvent();
    }
  } else {
    Sleep(kNoWriterPauseMs);
  }
  // The picture's bytes, whether fresh or left from the last frame.
  if (m_imageSize <= sample->GetSize()) sample->SetActualDataLength(m_imageSize);

  // A 64-bit tick: time stamps never jump back when the 32-bit count wraps.
  REFERENCE_TIME stop = static_cast<REFERENCE_TIME>(GetTickCount64() * 10000 - m_startTime);
  // Each start is the previous stop, so samples are contiguous. For example, a stop of 700000 (70
  // ms after the thread started) becomes the next sample's start.
  sample->SetTime(&m_rtLastStop, &stop);
  m_rtLastStop = stop;
  sample->SetSyncPoint(TRUE);

  LARGE_INTEGER end{}, frequency{};
  QueryPerformanceCounter(&end);
  QueryPerformanceFrequency(&frequency);
  const auto micro = static_cast<LONGLONG>(static_cast<double>(end.QuadPart - begin.QuadPart) /
                                           static_cast<double>(frequency.QuadPart) * 1000 * 1000);
  if (micro > kSlowFillMicroseconds) {
    char line[96];
    std::snprintf(line, sizeof line, "sp_in_microsecond:%s:%d\n", "cvcap_fb",
                  static_cast<int>(micro));
    OutputDebugStringA(line);
  }
  return S_OK;
}

HRESULT CCorvaneCaptureStream::SetFormat(AM_MEDIA_TYPE* mt) {
  // A null type leaves the current format unchanged and reports success.
  if (mt == nullptr) return S_OK;
  if (!AcceptableFormat(*mt)) return VFW_E_INVALIDMEDIATYPE;
  CMediaType type(*mt);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type.Format());
  // An image size of 0 (allowed for RGB) would leave the samples without room.
  vih->bmiHeader.biSizeImage = ImageSizeOf(vih->bmiHeader);
  type.SetSampleSize(vih->bmiHeader.biSizeImage);
  {
    CAutoLock hold(m_pFilter->pStateLock());
    // A running stream keeps its format; a host changes it between runs.
    if (!m_pFilter->IsStopped()) return VFW_E_NOT_STOPPED;
    m_format = type;
    // An unconnected pin takes the new type as its connection type too; a connected one keeps its
    // type until the reconnection.
    if (!IsConnected()) m_mt = type;
  }
  // Reconnection runs outside the state lock. It negotiates through CheckMediaType against the new
  // m_format, which updates the size and mode while stopped.
  if (IsConnected()) m_pFilter->ReconnectPin(this, &type);
  return S_OK;
}

HRESULT CCorvaneCaptureStream::GetFormat(AM_MEDIA_TYPE** mt) {
  if (mt == nullptr) return E_POINTER;
  *mt = CreateMediaType(&m_format);
  return *mt != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CCorvaneCaptureStream::GetNumberOfCapabilities(int* count, int* size) {
  if (count == nullptr || size == nullptr) return E_POINTER;
  *count = kCapsCount;
  *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  return S_OK;
}

HRESULT CCorvaneCaptureStream::GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) {
  if (mt == nullptr) return E_POINTER;
  SIZE size{m_width, m_height};
  // An index outside the table describes the current size instead.
  if (index >= 0 && index < kCapsCount) size = kCapsSizes[index];
  const VIDEOINFOHEADER* current = VideoInfoOf(&m_format);
  const REFERENCE_TIME frameTime = current != nullptr ? current->AvgTimePerFrame : kFrameTime;
  CMediaType type;
  MakeRgbType(size.cx, size.cy, frameTime, &type);
  *mt = CreateMediaType(&type);
  if (*mt == nullptr) return E_OUTOFMEMORY;
  if (caps != nullptr) {
    // Hosts read the capabilities right after: they describe exactly the offered size.
    VIDEO_STREAM_CONFIG_CAPS c{};
    c.guid = FORMAT_VideoInfo;
    c.InputSize = {kBlockWidth, kBlockHeight};
    c.MinCroppingSize = c.MaxCroppingSize = size;
    c.MinOutputSize = c.MaxOutputSize = size;
    c.CropGranularityX = c.CropGranularityY = c.OutputGranularityX = c.OutputGranularityY = 1;
    c.MinFrameInterval = c.MaxFrameInterval = kFrameTime;
    // Bits per second are the sample size at 15 frames a second; for example, a 230400-byte sample
    // gives 230400 × 8 × 15 = 27648000.
    const auto bits = static_cast<LONG>(static_cast<LONGLONG>(type.lSampleSize) * 8 * 15);
    c.MinBitsPerSecond = c.MaxBitsPerSecond = bits;
    std::memcpy(caps, &c, sizeof(c));
  }
  return S_OK;
}

HRESULT CCorvaneCaptureStream::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD length,
                                   DWORD* returned) {
  // The pin category is answered by the shared capture-pin helper; Set is not supported.
  return dshow::GetCapturePinCategory(set, id, data, length, returned);
}

HRESULT CCorvaneCaptureStream::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  return dshow::QueryCapturePinCategory(set, id, support);
}
