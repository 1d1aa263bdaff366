// The capture pin of the layer's cameras.
#include "VideoCaptureStream.h"

#include <algorithm>
#include <cstring>

#include "BufferRequest.h"
#include "com/Com.h"
#include "dshow/CapturePin.h"

namespace dshow {

// RGB rows are rounded up to whole 4-byte units: 641 pixels at 24 bits is 15384 bits, (15384 + 31)
// / 32 = 481 units, so a row is 1924 bytes against 1923 bytes of pixels.
DWORD ImageSize(const VideoFormat& f) {
  if (f.compression == BI_RGB)
    return static_cast<DWORD>(((f.width * f.bits + 31) / 32) * 4 * f.height);
  // Compressed pictures vary; a buffer for the uncompressed picture holds any of them.
  const WORD bits = f.subtype == MEDIASUBTYPE_MJPG ? 24 : f.bits;
  // Other kinds get no padding. YUY2 at 640x480 and 16 bits gives 614400 bytes. MJPG at 640x480 is
  // sized as 24-bit, 921600 bytes, whatever its listed bit count.
  return static_cast<DWORD>(f.width * f.height * bits / 8);
}

// Builds a FORMAT_VideoInfo type for one listed format. MJPG is marked temporally compressed and
// given sample size 0, meaning variable-size samples. Other kinds get a fixed sample size of one
// picture.
void MakeVideoType(const VideoFormat& f, CMediaType* mt) {
  // Callers hand in types that may already hold a format block.
  mt->ResetFormatBuffer();
  mt->InitMediaType();
  mt->SetType(&MEDIATYPE_Video);
  mt->SetSubtype(&f.subtype);
  mt->SetFormatType(&FORMAT_VideoInfo);
  mt->SetTemporalCompression(f.subtype == MEDIASUBTYPE_MJPG);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  // If the allocation fails, the type keeps its major type and subtype but has no format block,
  // and the caller is not told.
  if (vih == nullptr) return;
  vih->AvgTimePerFrame = f.frameTime;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = f.width;
  vih->bmiHeader.biHeight = f.height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = f.bits;
  vih->bmiHeader.biCompression = f.compression;
  vih->bmiHeader.biSizeImage = ImageSize(f);
  // The bit rate is bits per picture times kUnitsPerSecond / frameTime. It is worked in double so
  // the large intermediate product is not formed in integer arithmetic.
  vih->dwBitRate = static_cast<DWORD>(static_cast<double>(vih->bmiHeader.biSizeImage) * 8 *
                                      kUnitsPerSecond / static_cast<double>(f.frameTime));
  mt->SetSampleSize(f.subtype == MEDIASUBTYPE_MJPG ? 0 : vih->bmiHeader.biSizeImage);
}

// Before any SetFormat, the preferred type is the first listed format. With an empty list it stays
// an empty type and GetMediaType offers nothing.
VideoCaptureStream::VideoCaptureStream(HRESULT* result, CSource* filter,
                                       std::vector<VideoFormat> formats)
    : CSourceStream(L"video capture stream", result, filter, L"Capture"),
      formats_(std::move(formats)) {
  if (!formats_.empty()) MakeVideoType(formats_.front(), &preferred_);
}

HRESULT VideoCaptureStream::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), object);
  if (iid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), object);
  return CSourceStream::NonDelegatingQueryInterface(iid, object);
}

// Matches on subtype, width, height and bit count only, not on frame time, so a type asking for
// another frame rate of a listed size is still accepted. Heights are compared with their sign, so
// a negative (top-down) height never matches a positive listed one.
const VideoFormat* VideoCaptureStream::Find(const CMediaType* mt) const {
  const VIDEOINFOHEADER* vih = VideoInfoOf(mt);
  if (mt->majortype != MEDIATYPE_Video || vih == nullptr) return nullptr;
  for (const VideoFormat& f : formats_)
    if (f.subtype == mt->subtype && f.width == vih->bmiHeader.biWidth &&
        f.height == vih->bmiHeader.biHeight && f.bits == vih->bmiHeader.biBitCount)
      return &f;
  return nullptr;
}

// The header is non-null whenever Find succeeded, because Find rejects types without one. A frame
// time of 0 in the connection's type falls back to the listed frame time.
const VideoFormat* VideoCaptureStream::Current(REFERENCE_TIME* frameTime) {
  const VideoFormat* f = Find(&m_mt);
  const VIDEOINFOHEADER* vih = VideoInfoOf(&m_mt);
  if (f != nullptr && frameTime != nullptr)
    *frameTime = vih->AvgTimePerFrame > 0 ? vih->AvgTimePerFrame : f->frameTime;
  return f;
}

// Position 0 is the preferred type and positions 1 to size() are the listed formats in order, so
// before SetFormat the first format is offered twice. With three formats, positions 0 to 3 succeed
// and 4 ends the list.
HRESULT VideoCaptureStream::GetMediaType(int position, CMediaType* mt) {
  if (position < 0) return E_INVALIDARG;
  if (formats_.empty()) return VFW_S_NO_MORE_ITEMS;
  if (position == 0) {
    *mt = preferred_;
    return S_OK;
  }
  // After SetFormat only position 0, the chosen type, is offered.
  if (formatSet_ || position > static_cast<int>(formats_.size())) return VFW_S_NO_MORE_ITEMS;
  MakeVideoType(formats_[static_cast<size_t>(position - 1)], mt);
  return S_OK;
}

HRESULT VideoCaptureStream::CheckMediaType(const CMediaType* mt) {
  return Find(mt) != nullptr ? S_OK : E_INVALIDARG;
}

// Sizes each buffer for one picture of the connected format and asks for at least three buffers,
// keeping a larger count if the downstream pin proposed one. A connection type that is not in the
// list fails with E_UNEXPECTED.
HRESULT VideoCaptureStream::DecideBufferSize(IMemAllocator* allocator,
                                             ALLOCATOR_PROPERTIES* props) {
  const VideoFormat* f = Current(nullptr);
  if (f == nullptr) return E_UNEXPECTED;
  ALLOCATOR_PROPERTIES want = *props;
  want.cBuffers = std::max<LONG>(want.cBuffers, 3);
  want.cbBuffer = static_cast<LONG>(ImageSize(*f));
  return RequestBuffers(allocator, want);
}

// Instance data is ignored; only the pin category property is answered.
HRESULT VideoCaptureStream::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD length,
                                DWORD* returned) {
  return GetCapturePinCategory(set, id, data, length, returned);
}

HRESULT VideoCaptureStream::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  return QueryCapturePinCategory(set, id, support);
}

// The type is checked against the list before the filter's state lock is taken, and it may only
// change while the filter is stopped. The stored type keeps the caller's frame time, which Current
// later reads. A connected pin is reconnected so the new type takes effect.
HRESULT VideoCaptureStream::SetFormat(AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return E_POINTER;
  CMediaType type(*mt);
  if (Find(&type) == nullptr) return E_INVALIDARG;
  CAutoLock hold(m_pFilter->pStateLock());
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  preferred_ = type;
  formatSet_ = true;
  if (IsConnected()) return m_pFilter->ReconnectPin(this, mt);
  return S_OK;
}

// Reports the connection's type while connected, otherwise the preferred one. The caller frees the
// returned copy with DeleteMediaType.
HRESULT VideoCaptureStream::GetFormat(AM_MEDIA_TYPE** mt) {
  if (mt == nullptr) return E_POINTER;
  *mt = CreateMediaType(IsConnected() ? &m_mt : &preferred_);
  return *mt != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT VideoCaptureStream::GetNumberOfCapabilities(int* count, int* size) {
  if (count == nullptr || size == nullptr) return E_POINTER;
  *count = static_cast<int>(formats_.size());
  *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  return S_OK;
}

// Each capability describes a fixed size with no cropping or scaling: the input, crop and output
// sizes are all the listed size. The frame interval runs from the listed frame time to
// kUnitsPerSecond. An out-of-range index gives S_FALSE with nothing written.
HRESULT VideoCaptureStream::GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) {
  if (mt == nullptr || caps == nullptr) return E_POINTER;
  if (index < 0 || index >= static_cast<int>(formats_.size())) return S_FALSE;
  const VideoFormat& f = formats_[static_cast<size_t>(index)];
  CMediaType type;
  MakeVideoType(f, &type);
  VIDEO_STREAM_CONFIG_CAPS c{};
  c.guid = FORMAT_VideoInfo;
  c.InputSize = {f.width, f.height};
  c.MinCroppingSize = c.MaxCroppingSize = c.InputSize;
  c.MinOutputSize = c.MaxOutputSize = c.InputSize;
  c.CropGranularityX = c.CropGranularityY = c.OutputGranularityX = c.OutputGranularityY = 1;
  c.MinFrameInterval = f.frameTime;
  c.MaxFrameInterval = kUnitsPerSecond;
  std::memcpy(caps, &c, sizeof(c));
  *mt = CreateMediaType(&type);
  return *mt != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The setting interfaces are the two Face members. Their QueryInterface and reference counts go to
// the filter.
HRESULT CameraFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_ISpecifyPropertyPages)
    return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
  if (iid == IID_IAMVideoProcAmp)
    return GetInterface(static_cast<IAMVideoProcAmp*>(&procAmp_), object);
  if (iid == IID_IAMCameraControl)
    return GetInterface(static_cast<IAMCameraControl*>(&cameraControl_), object);
  return CSource::NonDelegatingQueryInterface(iid, object);
}

// Offers at most two pages: one if any listed setting is in the picture group, and one if any is
// in another group. The array comes from CoTaskMemAlloc and belongs to the caller. With no
// settings the result is an empty list and S_OK.
HRESULT CameraFilter::GetPages(CAUUID* pages) {
  if (pages == nullptr) return E_POINTER;
  RegisterCameraPages();
  pages->cElems = 0;
  pages->pElems = nullptr;
  bool procAmp = false, cameraControl = false;
  if (CameraSettings* settings = Settings())
    for (const CameraSetting& s : settings->List())
      (s.group == SettingGroup::kVideoProcAmp ? procAmp : cameraControl) = true;
  const ULONG count = (procAmp ? 1 : 0) + (cameraControl ? 1 : 0);
  if (count == 0) return S_OK;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(count * sizeof(GUID)));
  if (pages->pElems == nullptr) return E_OUTOFMEMORY;
  if (procAmp) pages->pElems[pages->cElems++] = CLSID_VideoProcAmpPropertyPage;
  if (cameraControl) pages->pElems[pages->cElems++] = CLSID_CameraControlPropertyPage;
  return S_OK;
}

// Searches the device's list on every call and takes the first entry with the same group and
// property. Manual mode is always reported; automatic mode only where the setting can be
// automatic.
HRESULT CameraFilter::SettingRange(SettingGroup group, long property, long* min, long* max,
                                   long* step, long* defaultValue, long* capsFlags) {
  if (!min || !max || !step || !defaultValue || !capsFlags) return E_POINTER;
  CameraSettings* settings = Settings();
  if (settings == nullptr) return E_PROP_ID_UNSUPPORTED;
  for (const CameraSetting& s : settings->List())
    if (s.group == group && s.property == property) {
      *min = s.min;
      *max = s.max;
      *step = s.step;
      *defaultValue = s.defaultValue;
      *capsFlags = VideoProcAmp_Flags_Manual | (s.canAuto ? VideoProcAmp_Flags_Auto : 0);
      return S_OK;
    }
  return E_PROP_ID_UNSUPPORTED;
}

HRESULT CameraFilter::SetSetting(SettingGroup group, long property, long value, long flags) {
  CameraSettings* settings = Settings();
  if (settings == nullptr) return E_PROP_ID_UNSUPPORTED;
  long min = 0, max = 0, step = 0, def = 0, caps = 0;
  const HRESULT known = SettingRange(group, property, &min, &max, &step, &def, &caps);
  if (FAILED(known)) return known;
  const bool automatic = (flags & VideoProcAmp_Flags_Auto) != 0;
  // A manual value must lie within min..max, and the step is not checked. In automatic mode the
  // value is not checked, but the setting must support automatic mode. With a range of 0 to 255, a
  // manual 300 fails, and so does the automatic flag on a setting without an auto mode.
  if (automatic ? (caps & VideoProcAmp_Flags_Auto) == 0 : value < min || value > max)
    return E_INVALIDARG;
  return settings->Set(group, property, value, automatic) ? S_OK : E_FAIL;
}

HRESULT CameraFilter::GetSetting(SettingGroup group, long property, long* value, long* flags) {
  if (value == nullptr || flags == nullptr) return E_POINTER;
  CameraSettings* settings = Settings();
  bool automatic = false;
  if (settings == nullptr || !settings->Get(group, property, value, &automatic))
    return E_PROP_ID_UNSUPPORTED;
  *flags = automatic ? VideoProcAmp_Flags_Auto : VideoProcAmp_Flags_Manual;
  return S_OK;
}

}  // namespace dshow
