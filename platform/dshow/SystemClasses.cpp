// The table of the layer's classes: what CoCreateInstance serves without a registry entry,
// what the legacy filter category lists, and what intelligent connection may insert.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "DeviceFilters.h"
#include "SystemFilters.h"
#include "com/Object.h"
#include "dsound/SoundDevices.h"

namespace dshow {
namespace {

using Creator = HRESULT (*)(REFIID, void**);

// This opens the renderer on the default DirectSound device. The creation reference is released
// after the query, so on success the caller's reference is the one that keeps the filter alive.
HRESULT CreateDefaultAudioRenderer(REFIID iid, void** object) {
  IBaseFilter* filter = nullptr;
  HRESULT hr = CreateAudioRenderer(dsound::kDefaultDirectSoundDevice, &filter);
  if (FAILED(hr)) return hr;
  hr = filter->QueryInterface(iid, object);
  filter->Release();
  return hr;
}

// One table row per class. A null name keeps the class out of both filter lists and leaves it
// creatable only. The inputs and the renderer flag are copied into FilterCandidate for intelligent
// connection.
struct SystemClass {
  CLSID clsid;
  const wchar_t* name;  // null: not a filter of the legacy category
  DWORD merit;
  std::vector<std::pair<GUID, GUID>> inputs;
  bool renderer;
  Creator create;
};

// A function-local static is built on first use, with thread-safe initialisation, so g_registered
// can call it during static initialisation in any order.
const std::vector<SystemClass>& Classes() {
  static const std::vector<SystemClass> classes = {
      {CLSID_FilterGraph, nullptr, 0, {}, false, CreateFilterGraph},
      {CLSID_CaptureGraphBuilder2, nullptr, 0, {}, false, CreateCaptureGraphBuilder},
      {CLSID_SystemDeviceEnum, nullptr, 0, {}, false, CreateDeviceEnumerator},
      {CLSID_FilterMapper2, nullptr, 0, {}, false, CreateFilterMapper},
      {CLSID_AsyncReader, L"File Source (Async.)", MERIT_UNLIKELY, {}, false, CreateFileSource},
      {CLSID_WAVEParser,
       L"Wave Parser",
       MERIT_NORMAL,
       {{MEDIATYPE_Stream, MEDIASUBTYPE_WAVE}},
       false,
       CreateWaveParser},
      {CLSID_MPEG1Splitter,
       L"MPEG-I Stream Splitter",
       MERIT_NORMAL,
       {{MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio}, {MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1System}},
       false,
       CreateMpeg1Splitter},
      {CLSID_MediaSplitter,
       L"Media Splitter",
       MERIT_UNLIKELY,
       {{MEDIATYPE_Stream, GUID_NULL}},
       false,
       CreateMediaSplitter},
      {CLSID_CMP3DecMediaObject,
       L"MP3 Decoder DMO",
       MERIT_NORMAL + 0x800,
       {{MEDIATYPE_Audio, MEDIASUBTYPE_MP3}},
       false,
       CreateMp3DecoderDmo},
      {CLSID_CMpegAudioCodec,
       L"MPEG Audio Codec",
       MERIT_NORMAL,
       {{MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload}, {MEDIATYPE_Audio, MEDIASUBTYPE_MP3}},
       false,
       CreateMpegAudioCodec},
      {CLSID_CWMADecMediaObject,
       L"WMAudio Decoder DMO",
       MERIT_NORMAL,
       {{MEDIATYPE_Audio, MEDIASUBTYPE_WMAUDIO2}, {MEDIATYPE_Audio, MEDIASUBTYPE_WMAUDIO3}},
       false,
       CreateWmaDecoderDmo},
      {CLSID_MediaAudioDecoder,
       L"Media Audio Decoder",
       MERIT_UNLIKELY,
       {{MEDIATYPE_Audio, GUID_NULL}},
       false,
       CreateMediaAudioDecoder},
      {CLSID_MjpegDec,
       L"MJPEG Decompressor",
       MERIT_NORMAL,
       {{MEDIATYPE_Video, MEDIASUBTYPE_MJPG}},
       false,
       CreateMjpegDecompressor},
      {CLSID_CWMVDecMediaObject,
       L"WMVideo Decoder DMO",
       MERIT_NORMAL,
       {{MEDIATYPE_Video, FourccGuid(MakeFourcc('W', 'M', 'V', '1'))},
        {MEDIATYPE_Video, FourccGuid(MakeFourcc('W', 'M', 'V', '2'))},
        {MEDIATYPE_Video, FourccGuid(MakeFourcc('W', 'M', 'V', '3'))}},
       false,
       CreateWmvDecoderDmo},
      {CLSID_MediaVideoDecoder,
       L"Media Video Decoder",
       MERIT_UNLIKELY,
       {{MEDIATYPE_Video, GUID_NULL}},
       false,
       CreateMediaVideoDecoder},
      {CLSID_Colour,
       L"Color Space Converter",
       MERIT_UNLIKELY + 1,
       {{MEDIATYPE_Video, GUID_NULL}},
       false,
       CreateColorConverter},
      {CLSID_InfTee, L"Infinite Pin Tee Filter", MERIT_DO_NOT_USE, {}, false, CreateInfTee},
      {CLSID_DSoundRender,
       L"Default DirectSound Device",
       MERIT_PREFERRED,
       {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}},
       true,
       CreateDefaultAudioRenderer},
  };
  return classes;
}

// A class factory over one creation function.
class Factory final : public ComObject<IClassFactory> {
 public:
  explicit Factory(Creator create) : ComObject(IID_IClassFactory), create_(create) {}
  // The output is cleared before any check that can fail, so a caller never sees a stale pointer.
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Aggregation is refused for every class in the table.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return create_(iid, object);
  }
  // Locking is a no-op here.
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  Creator create_;
};

// A new factory is made per request. QueryInterface gives the caller its reference before Release
// drops this function's reference, so a failed query leaves nothing behind.
HRESULT GetSystemClassObject(REFCLSID clsid, REFIID iid, void** object) {
  for (const SystemClass& c : Classes()) {
    if (c.clsid != clsid) continue;
    auto* factory = new Factory(c.create);
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
  }
  // Classes not in the table fall through to this result.
  return CLASS_E_CLASSNOTAVAILABLE;
}

// Linking the layer makes its classes creatable.
const bool g_registered = (RegisterSystemClasses(), true);

}  // namespace

void RegisterSystemClasses() {
  // call_once makes both the static initialiser's call and any explicit call register each class
  // exactly once.
  static std::once_flag once;
  std::call_once(once, [] {
    for (const SystemClass& c : Classes()) com::RegisterClassFactory(c.clsid, GetSystemClassObject);
  });
}

std::vector<FilterCandidate> ConnectionCandidates() {
  std::vector<FilterCandidate> out;
  // Graph objects have no name and drop out. The Infinite Pin Tee has MERIT_DO_NOT_USE and is
  // excluded too.
  for (const SystemClass& c : Classes())
    if (c.name != nullptr && c.merit > MERIT_DO_NOT_USE)
      out.push_back({c.clsid, c.name, c.merit, c.inputs, c.renderer});
  // Registered filters are appended after the system ones.
  for (FilterCandidate& f : RegisteredCandidates()) out.push_back(std::move(f));
  // stable_sort keeps table order within one merit, with system filters before registered ones.
  // For MP3 audio, the MP3 Decoder DMO at MERIT_NORMAL + 0x800 is tried before the MPEG Audio
  // Codec at MERIT_NORMAL, and the Media Audio Decoder at MERIT_UNLIKELY comes later.
  std::stable_sort(out.begin(), out.end(), [](const FilterCandidate& a, const FilterCandidate& b) {
    return a.merit > b.merit;
  });
  return out;
}

std::vector<FilterCandidate> LegacySystemFilters() {
  std::vector<FilterCandidate> out;
  // Unlike the candidate list, this keeps low-merit and MERIT_DO_NOT_USE filters such as the tee,
  // and leaves out renderers.
  for (const SystemClass& c : Classes())
    if (c.name != nullptr && !c.renderer)
      out.push_back({c.clsid, c.name, c.merit, c.inputs, c.renderer});
  return out;
}

}  // namespace dshow
