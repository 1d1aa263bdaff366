// The audio capture source: PCM from an input of the sound-device layer, read at the device's
// pace on the stream thread. Its one pin is a capture pin that takes suggested buffer sizes and
// offers a few common PCM formats, 44100 Hz stereo 16-bit first.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "BufferRequest.h"
#include "DeviceFilters.h"
#include "MediaFormats.h"
#include "dshow/CapturePin.h"
#include "dshow/Source.h"
#include "dsound/PcmStream.h"

namespace dshow {
namespace {

// A rate and channel count the pin may offer; every format built from one is 16-bit PCM.
struct Offer {
  DWORD rate;
  WORD channels;
};
// Order matters here. The first entry the device supports becomes the preferred format and
// position 1 in GetMediaType, and kOffers[0] is the fallback when the device supports none.
constexpr Offer kOffers[] = {{44100, 2}, {48000, 2}, {44100, 1}, {22050, 2}, {16000, 1}};

class CaptureSource;

// The capture pin opens the device input when its stream thread starts and fills each sample with
// device reads. It also answers the format, buffer and pin-category queries that capture
// applications make.
class CaptureStream final : public CSourceStream,
                            public IKsPropertySet,
                            public IAMStreamConfig,
                            public IAMBufferNegotiation {
 public:
  CaptureStream(HRESULT* result, CSource* filter, dsound::SoundDevice device)
      : CSourceStream(L"audio capture stream", result, filter, L"Capture"),
        device_(std::move(device)) {
    // Only the kOffers entries the device can record in are kept, in table order.
    for (const Offer& o : kOffers)
      if (dsound::OffersCaptureFormat(device_, static_cast<int>(o.rate), o.channels))
        offers_.push_back(o);
    // With no supported entry, preferred_ still gets a type (kOffers[0]) so GetFormat has
    // something to return. In that case offers_ stays empty and GetNumberOfCapabilities reports
    // zero.
    const Offer first = offers_.empty() ? kOffers[0] : offers_[0];
    MakePcmMediaType(first.rate, first.channels, 16, &preferred_);
  }

  // IUnknown calls go to the non-delegating versions, so the three extra interfaces resolve
  // through the override below.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return NonDelegatingQueryInterface(iid, object);
  }
  ULONG AddRef() override { return NonDelegatingAddRef(); }
  ULONG Release() override { return NonDelegatingRelease(); }
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), object);
    if (iid == IID_IAMStreamConfig)
      return GetInterface(static_cast<IAMStreamConfig*>(this), object);
    if (iid == IID_IAMBufferNegotiation)
      return GetInterface(static_cast<IAMBufferNegotiation*>(this), object);
    return CSourceStream::NonDelegatingQueryInterface(iid, object);
  }

  // Position 0 is preferred_, and positions 1 to offers_.size() are the offers in order, so the
  // preferred format is listed twice unless SetFormat changed it. With 5 offers, position 5 yields
  // offers_[4] and position 6 yields VFW_S_NO_MORE_ITEMS.
  HRESULT GetMediaType(int position, CMediaType* mt) override {
    if (position < 0) return E_INVALIDARG;
    if (position == 0) {
      *mt = preferred_;
      return S_OK;
    }
    if (position > static_cast<int>(offers_.size())) return VFW_S_NO_MORE_ITEMS;
    const Offer& o = offers_[static_cast<size_t>(position - 1)];
    MakePcmMediaType(o.rate, o.channels, 16, mt);
    return S_OK;
  }

  // Accepts only integer PCM that the sound layer calls valid, whose block size equals one frame,
  // and whose rate and channels the device records in.
  HRESULT CheckMediaType(const CMediaType* mt) override {
    if (mt->majortype != MEDIATYPE_Audio || mt->subtype != MEDIASUBTYPE_PCM) return E_INVALIDARG;
    const WAVEFORMATEX* wf = WaveFormatOf(mt);
    if (wf == nullptr || wf->wFormatTag != WAVE_FORMAT_PCM) return E_INVALIDARG;
    const dsound::PcmFormat f{static_cast<int>(wf->nSamplesPerSec), wf->nChannels,
                              wf->wBitsPerSample};
    if (!dsound::CheckPcmFormat(f).empty() || wf->nBlockAlign != dsound::FrameBytes(f) ||
        !dsound::OffersCaptureFormat(device_, f.sampleRate, f.channels))
      return E_INVALIDARG;
    return S_OK;
  }

  // The buffer size comes from the connected type. 44100 Hz stereo 16-bit is 176400 bytes a
  // second, so without a suggestion each buffer is 17640 bytes and four are requested.
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override {
    const WAVEFORMATEX* wf = WaveFormatOf(&m_mt);
    if (wf == nullptr) return E_UNEXPECTED;
    ALLOCATOR_PROPERTIES want = *props;
    // A tenth of a second unless the downstream filter suggested a size.
    want.cbBuffer =
        suggested_.cbBuffer > 0 ? suggested_.cbBuffer : static_cast<LONG>(wf->nAvgBytesPerSec / 10);
    // Rounded down to whole frames so no read splits a frame. A suggested 1001 bytes with 4-byte
    // frames becomes 1000; a suggestion of 3 becomes 0 and then one frame.
    want.cbBuffer -= want.cbBuffer % wf->nBlockAlign;
    if (want.cbBuffer <= 0) want.cbBuffer = wf->nBlockAlign;
    want.cBuffers = suggested_.cBuffers > 0 ? suggested_.cBuffers : 4;
    // The suggested fields start at -1, so only positive values set through
    // SuggestAllocatorProperties override what the downstream pin asked for.
    if (suggested_.cbAlign > 0) want.cbAlign = suggested_.cbAlign;
    if (suggested_.cbPrefix > 0) want.cbPrefix = suggested_.cbPrefix;
    return RequestBuffers(allocator, want);
  }

  // Opens the device input in the connected format before streaming; a failure to open is returned
  // as E_FAIL. bytes_ is reset so timestamps restart at zero.
  HRESULT OnThreadCreate() override {
    const WAVEFORMATEX* wf = WaveFormatOf(&m_mt);
    if (wf == nullptr) return E_UNEXPECTED;
    const dsound::PcmFormat f{static_cast<int>(wf->nSamplesPerSec), wf->nChannels,
                              wf->wBitsPerSample};
    std::shared_ptr<dsound::PcmInput> input = dsound::OpenPcmInput(device_, f);
    if (!input) return E_FAIL;
    // Held so that Inactive and FillBuffer, running on other threads, see either no input or a
    // complete one.
    std::lock_guard<std::mutex> hold(inputLock_);
    input_ = std::move(input);
    bytes_ = 0;
    return S_OK;
  }

  HRESULT OnThreadDestroy() override {
    std::lock_guard<std::mutex> hold(inputLock_);
    input_.reset();
    return S_OK;
  }

  // Aborting first lets a Read blocked in the device return. Without it, the stream thread would
  // still be waiting on the device when the base class deactivates the pin.
  HRESULT Inactive() override {
    {
      std::lock_guard<std::mutex> hold(inputLock_);
      if (input_) input_->Abort();
    }
    return CSourceStream::Inactive();
  }

  // A local copy of the shared pointer keeps the input alive through Read, even if OnThreadDestroy
  // resets input_ meanwhile.
  HRESULT FillBuffer(IMediaSample* sample) override {
    std::shared_ptr<dsound::PcmInput> input;
    {
      std::lock_guard<std::mutex> hold(inputLock_);
      input = input_;
    }
    const WAVEFORMATEX* wf = WaveFormatOf(&m_mt);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    long size = sample->GetSize();
    // Only whole frames are read: the sample's size is trimmed to a multiple of nBlockAlign.
    size -= size % wf->nBlockAlign;
    // An aborted or missing input gives S_FALSE without advancing the timestamps.
    if (input == nullptr || !input->Read(data, static_cast<size_t>(size))) return S_FALSE;
    sample->SetActualDataLength(size);
    // Times come from the total bytes delivered, so consecutive samples abut. At 176400 bytes a
    // second, a 17640-byte first sample runs from 0 to kUnitsPerSecond / 10, and the next sample
    // starts there.
    REFERENCE_TIME start = bytes_ * kUnitsPerSecond / wf->nAvgBytesPerSec;
    bytes_ += size;
    REFERENCE_TIME stop = bytes_ * kUnitsPerSecond / wf->nAvgBytesPerSec;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    return S_OK;
  }

  // IKsPropertySet: the pin's category is capture.
  HRESULT Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
  // Reads of the pin category are answered by the shared capture-pin helpers.
  HRESULT Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD length,
              DWORD* returned) override {
    return GetCapturePinCategory(set, id, data, length, returned);
  }
  HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
    return QueryCapturePinCategory(set, id, support);
  }

  // IAMStreamConfig
  HRESULT SetFormat(AM_MEDIA_TYPE* mt) override {
    // Takes only a type CheckMediaType accepts, and only while stopped. When the pin is connected,
    // it asks the graph to reconnect the pin so the new preferred_ is negotiated.
    if (mt == nullptr) return E_POINTER;
    CMediaType type(*mt);
    if (CheckMediaType(&type) != S_OK) return E_INVALIDARG;
    // The filter's state lock keeps the state from changing between the stopped check and the
    // update.
    CAutoLock hold(m_pFilter->pStateLock());
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    preferred_ = type;
    if (IsConnected()) return m_pFilter->ReconnectPin(this, mt);
    return S_OK;
  }
  // Reports the type in use when connected, and otherwise the one that will be offered first; the
  // caller owns the returned copy.
  HRESULT GetFormat(AM_MEDIA_TYPE** mt) override {
    if (mt == nullptr) return E_POINTER;
    *mt = CreateMediaType(IsConnected() ? &m_mt : &preferred_);
    return *mt != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  // Capability entries carry no extra structure, so size is 0; count is the number of
  // device-supported offers.
  HRESULT GetNumberOfCapabilities(int* count, int* size) override {
    if (count == nullptr || size == nullptr) return E_POINTER;
    *count = static_cast<int>(offers_.size());
    *size = 0;
    return S_OK;
  }
  // Indexes are 0-based into offers_, one less than the GetMediaType position of the same format;
  // an index out of range gives S_FALSE.
  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE*) override {
    if (mt == nullptr) return E_POINTER;
    if (index < 0 || index >= static_cast<int>(offers_.size())) return S_FALSE;
    CMediaType type;
    const Offer& o = offers_[static_cast<size_t>(index)];
    MakePcmMediaType(o.rate, o.channels, 16, &type);
    *mt = CreateMediaType(&type);
    return *mt != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  // IAMBufferNegotiation
  HRESULT SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* props) override {
    // Suggestions are taken only before connecting, because DecideBufferSize reads them when the
    // connection is made.
    if (props == nullptr) return E_POINTER;
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    suggested_ = *props;
    return S_OK;
  }
  HRESULT GetAllocatorProperties(ALLOCATOR_PROPERTIES* props) override {
    if (props == nullptr) return E_POINTER;
    // Before connecting there is no allocator to report on.
    if (m_pAllocator == nullptr) return E_FAIL;
    return m_pAllocator->GetProperties(props);
  }

 private:
  dsound::SoundDevice device_;
  std::vector<Offer> offers_;  // kOffers that the device records in
  CMediaType preferred_;
  // A field left at -1 means no suggestion was made for it.
  ALLOCATOR_PROPERTIES suggested_{-1, -1, -1, -1};
  std::mutex inputLock_;
  std::shared_ptr<dsound::PcmInput> input_;
  // Bytes delivered since the input was opened; every timestamp is computed from this count.
  LONGLONG bytes_ = 0;
};

// The filter's input mixer: one line, which is always the device's own input.
class CaptureSource final : public CSource, public IAMAudioInputMixer {
 public:
  // result is passed on to the stream, so a failure in either constructor reaches the made value
  // in CreateAudioCapture.
  CaptureSource(const dsound::SoundDevice& device, HRESULT* result)
      : CSource(L"Audio Capture", nullptr, CLSID_AudioRecord, result) {
    new CaptureStream(result, this, device);  // the filter owns its streams
  }
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IAMAudioInputMixer)
      return GetInterface(static_cast<IAMAudioInputMixer*>(this), object);
    return CSource::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT put_Enable(BOOL enable) override {
    enabled_ = enable != FALSE;
    return S_OK;
  }
  HRESULT get_Enable(BOOL* enable) override {
    if (enable == nullptr) return E_POINTER;
    *enable = enabled_ ? TRUE : FALSE;
    return S_OK;
  }

 private:
  std::atomic<bool> enabled_{true};
};

}  // namespace

// Unlike the renderer, an unknown device name is an error here rather than falling back to a
// default device.
HRESULT CreateAudioCapture(const std::wstring& deviceName, IBaseFilter** filter) {
  if (filter == nullptr) return E_POINTER;
  *filter = nullptr;
  dsound::SoundDevice device;
  if (!dsound::FindCaptureDevice(deviceName, &device)) return VFW_E_NOT_FOUND;
  HRESULT made = S_OK;
  const HRESULT hr =
      CreateObject<CaptureSource>(IID_IBaseFilter, reinterpret_cast<void**>(filter), device, &made);
  // A construction failure reported through made takes precedence over the CreateObject result.
  return FAILED(made) ? made : hr;
}

}  // namespace dshow
