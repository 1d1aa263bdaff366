// Effect-sound playback on a DirectShow graph.
#include "MgrSoundByFilter.h"

#include <atomic>

#include "GraphUtils.h"
#include "com/ComPtr.h"
#include "dshow/MediaType.h"
#include "tools/Tools.h"
#include "utility/Machine.h"
#include "win32/Thread.h"

namespace {

constexpr long kPlayFailed = -36;
constexpr long kSplitterFailed = -39;

std::atomic<DWORD> g_osMajorForTesting{0};

DWORD OsMajorVersion() {
  if (const DWORD forced = g_osMajorForTesting.load()) return forced;
  DWORD major = 0, minor = 0;
  return GetOsVersionInfo(&major, &minor) ? major : 6;
}

}  // namespace

void CMgrSoundByFilter::SetOsMajorVersionForTesting(DWORD major) { g_osMajorForTesting = major; }

CMgrSoundByFilter::CMgrSoundByFilter() : m_ownerThread(GetCurrentThreadId()) {
  InitializeCriticalSection(&m_lock);
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
    Log(LOG_ERROR, "Audio Filter : Initialize COM failed");
}

CMgrSoundByFilter::~CMgrSoundByFilter() {
  CoUninitialize();
  DeleteCriticalSection(&m_lock);
}

long CMgrSoundByFilter::Init() {
  EnterCriticalSection(&m_lock);
  LeaveCriticalSection(&m_lock);
  return 0;
}

long CMgrSoundByFilter::Play(const std::wstring& device, const std::wstring& file) {
  if (GetCurrentThreadId() == m_ownerThread) {
    // A sound handed over but not yet played was asked for before this one: it must not
    // replace it.
    DropPending();
    return PlayNow(device, file);
  }
  // Not on the manager's thread (the engine's audio thread, inside its lock): building a graph
  // here would stall the music, so the manager's thread plays it.
  if (!m_wake.IsValid()) return kPlayFailed;
  {
    std::lock_guard<std::mutex> hold(m_pendingLock);
    m_hasPending = true;
    m_pendingDevice = device;
    m_pendingFile = file;
  }
  return m_wake.Post() ? 0 : kPlayFailed;
}

void CMgrSoundByFilter::PlayPending() {
  std::wstring device, file;
  {
    std::lock_guard<std::mutex> hold(m_pendingLock);
    if (!m_hasPending) return;
    m_hasPending = false;
    device.swap(m_pendingDevice);
    file.swap(m_pendingFile);
  }
  if (PlayNow(device, file) != 0) Log(LOG_ERROR, "Audio Filter : Play sound filter failed");
}

long CMgrSoundByFilter::PlayNow(const std::wstring& device, const std::wstring& file) {
  EnterCriticalSection(&m_lock);
  struct Leave {
    CRITICAL_SECTION* lock;
    ~Leave() { LeaveCriticalSection(lock); }
  } leave{&m_lock};

  TearDown();
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_pGraph));
  if (FAILED(hr)) {
    Log(LOG_ERROR, "Audio Filter : CreateInstance failed : 0x%08x\n", hr);
    return kPlayFailed;
  }
  if (m_pGraph == nullptr) {
    Log(LOG_ERROR, "Audio Filter : Get FilterGraph failed : 0x%08x\n", hr);
    return kPlayFailed;
  }
  hr = m_pGraph->AddSourceFilter(file.c_str(), nullptr, &m_pSource);
  if (FAILED(hr)) {
    Log(LOG_ERROR, "Audio Filter : AddSourceFilter failed : 0x%08x\n", hr);
    return kPlayFailed;
  }
  CComPtr<IPin> sourceOut;
  hr = GetPinByDirection(m_pSource, PINDIR_OUTPUT, &sourceOut);
  if (FAILED(hr) || sourceOut == nullptr) {
    TearDown();
    Log(LOG_ERROR, "Audio Filter : GetPinByDirection failed : 0x%08x\n", hr);
    return kPlayFailed;
  }
  CComPtr<IPin> rendererIn;
  const long dest = GetAudioDestPin(device, &rendererIn);
  if (dest != 0) {
    Log(LOG_ERROR, "Audio Filter : GetAudioDestPin failed : 0x%08x\n", dest);
    return dest;
  }

  const char* failure = "Audio Filter : Connect failed : 0x%08x\n";
  if (OsMajorVersion() >= 6) {
    hr = m_pGraph->Connect(sourceOut, rendererIn);
  } else {
    CComPtr<IPin> splitterOut;
    if (InsertMpegSplitter(sourceOut, &splitterOut) != 0) {
      hr = m_pGraph->Connect(sourceOut, rendererIn);
    } else {
      Log(LOG_DETAIL, "PlaySoundByFilter : Connect MPEG-1 Stream Splitter");
      failure = "Audio Filter : Connect SplitterOut failed : 0x%08x\n";
      hr = m_pGraph->Connect(splitterOut, rendererIn);
    }
  }
  if (hr != S_OK) {
    TearDown();
    Log(LOG_ERROR, failure, hr);
    return kPlayFailed;
  }

  CComPtr<IMediaControl> control;
  hr = m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  if (SUCCEEDED(hr) && control != nullptr)
    control->Run();
  else
    Log(LOG_ERROR, "Audio Filter : QueryInterface failed : 0x%08x\n", hr);
  return 0;
}

long CMgrSoundByFilter::GetAudioDestPin(const std::wstring& device, IPin** pin) {
  *pin = nullptr;
  CComPtr<IMoniker> moniker;
  HRESULT hr = FindDeviceMonikerByName(CLSID_AudioRendererCategory, device.c_str(), &moniker);
  if (FAILED(hr)) {
    hr = GetFirstDeviceMoniker(CLSID_AudioRendererCategory, &moniker);
    // Says where a sound of a device that went away is heard instead.
    std::wstring first;
    if (SUCCEEDED(hr) && MonikerFriendlyName(moniker, &first))
      Log(LOG_WARNING, L"Audio Filter : no output [%s], playing on [%s]", device.c_str(),
          first.c_str());
  }
  if (SUCCEEDED(hr) && moniker != nullptr) {
    hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                               reinterpret_cast<void**>(&m_pRenderer));
    moniker.Release();
    if (FAILED(hr)) m_pRenderer = nullptr;
    if (m_pRenderer != nullptr &&
        SUCCEEDED(m_pGraph->AddFilter(m_pRenderer, L"Audio Render Filter")) &&
        SUCCEEDED(GetPinByDirection(m_pRenderer, PINDIR_INPUT, pin)))
      return 0;
  }
  TearDown();
  return kPlayFailed;
}

long CMgrSoundByFilter::InsertMpegSplitter(IPin* sourceOut, IPin** splitterOut) {
  *splitterOut = nullptr;
  CComPtr<IMoniker> moniker;
  HRESULT hr =
      FindDeviceMonikerByName(CLSID_LegacyAmFilterCategory, L"MPEG-I Stream Splitter", &moniker);
  if (FAILED(hr)) {
    Log(LOG_WARNING, "Get MPEG-1 Stream Splitter Moniker failed : 0x%08x\n", hr);
    return kSplitterFailed;
  }
  hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                             reinterpret_cast<void**>(&m_pSplitter));
  if (FAILED(hr) || m_pSplitter == nullptr) {
    m_pSplitter = nullptr;
    Log(LOG_WARNING, "Get MPEG-1 Stream Splitter Filter failed : 0x%08x\n", hr);
    return kSplitterFailed;
  }
  hr = m_pGraph->AddFilter(m_pSplitter, L"MPEG-I Stream Splitter");
  if (FAILED(hr)) {
    ReleaseAndNull(m_pSplitter);
    Log(LOG_WARNING, "Add MPEG-1 Stream Splitter Filter failed : 0x%08x\n", hr);
    return kSplitterFailed;
  }
  CComPtr<IPin> splitterIn;
  hr = GetPinByDirection(m_pSplitter, PINDIR_INPUT, &splitterIn);
  if (FAILED(hr)) {
    m_pGraph->RemoveFilter(m_pSplitter);
    ReleaseAndNull(m_pSplitter);
    Log(LOG_WARNING, "Get MPEG-1 Stream Splitter Filter InPin failed : 0x%08x\n", hr);
    return kSplitterFailed;
  }
  hr = m_pGraph->ConnectDirect(sourceOut, splitterIn, nullptr);
  if (FAILED(hr)) {
    m_pGraph->RemoveFilter(m_pSplitter);
    ReleaseAndNull(m_pSplitter);
    Log(LOG_WARNING, "ConnectDirect MPEG-1 Stream Splitter Filter InPin failed : 0x%08x\n", hr);
    return kSplitterFailed;
  }
  hr = GetPinByMediaType(m_pSplitter, PINDIR_OUTPUT, splitterOut, false);
  if (SUCCEEDED(hr) && *splitterOut != nullptr) return 0;
  if (*splitterOut != nullptr) {
    (*splitterOut)->Release();
    *splitterOut = nullptr;
  }
  m_pGraph->RemoveFilter(m_pSplitter);
  ReleaseAndNull(m_pSplitter);
  Log(LOG_WARNING, "Get MPEG-1 Stream Splitter Filter OutPin failed : 0x%08x\n", hr);
  return kSplitterFailed;
}

HRESULT CMgrSoundByFilter::GetPinByMediaType(IBaseFilter* filter, PIN_DIRECTION direction,
                                             IPin** pin, bool video) {
  *pin = nullptr;
  CComPtr<IBaseFilter> base;
  HRESULT hr = filter->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&base));
  if (FAILED(hr)) return hr;
  CComPtr<IEnumPins> pins;
  hr = base->EnumPins(&pins);
  if (FAILED(hr) || pins == nullptr) return FAILED(hr) ? hr : E_NOTIMPL;
  const GUID& wanted = video ? MEDIATYPE_Video : MEDIATYPE_Audio;
  for (;;) {
    CComPtr<IPin> candidate;
    if (pins->Next(1, &candidate, nullptr) != S_OK) return E_NOTIMPL;
    PIN_DIRECTION d;
    if (FAILED(candidate->QueryDirection(&d)) || d != direction) continue;
    CComPtr<IEnumMediaTypes> types;
    if (FAILED(candidate->EnumMediaTypes(&types)) || types == nullptr) continue;
    for (;;) {
      AM_MEDIA_TYPE* mt = nullptr;
      hr = types->Next(1, &mt, nullptr);
      if (hr != S_OK || mt == nullptr) break;
      const bool match = mt->majortype == wanted;
      DeleteMediaType(mt);
      if (match) {
        *pin = candidate.Detach();
        return hr;
      }
    }
  }
}

void CMgrSoundByFilter::Stop() {
  EnterCriticalSection(&m_lock);
  ReleaseGraph();
  LeaveCriticalSection(&m_lock);
}

void CMgrSoundByFilter::ReleaseGraph() {
  // A sound handed over but not yet played was asked for before this stop: it must not start
  // after it.
  DropPending();
  TearDown();
}

void CMgrSoundByFilter::DropPending() {
  std::lock_guard<std::mutex> hold(m_pendingLock);
  m_hasPending = false;
}

void CMgrSoundByFilter::TearDown() {
  EnterCriticalSection(&m_lock);
  if (m_pGraph != nullptr) {
    CComPtr<IMediaControl> control;
    if (SUCCEEDED(m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control))))
      control->Stop();
    for (IBaseFilter** filter : {&m_pRenderer, &m_pSplitter, &m_pSource}) {
      if (*filter == nullptr) continue;
      RemoveDownstreamFilters(m_pGraph, *filter);
      m_pGraph->RemoveFilter(*filter);
      ReleaseAndNull(*filter);
    }
    ReleaseAndNull(m_pGraph);
  }
  LeaveCriticalSection(&m_lock);
}
