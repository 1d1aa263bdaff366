/*
 * Builds, runs and tears down a camera capture graph. BuildCaptureGraph finds the device by path_,
 * edits its format to the chosen subtype and size, and connects its capture pin to a CRenderFilter
 * (through an MJPEG decompressor for "MJPG"), leaving the graph paused. Run starts it and waits
 * for the running state; frames and the property-page device are given only while running_ holds.
 * TearDown runs at the start of each build, on each failure and in the destructor.
 */
#include "FilterGraphManager.h"

#include "GraphHelpers.h"
#include "com/Ole.h"
#include "dshow/MediaType.h"
#include "tools/Tools.h"

CFilterGraphManager::~CFilterGraphManager() { TearDown(); }

HRESULT CFilterGraphManager::SetCaptureFormat() {
  CComPtr<IAMStreamConfig> config;
  HRESULT hr = GetStreamConfig(device_, &config);
  if (FAILED(hr)) return hr;
  AM_MEDIA_TYPE* mt = nullptr;
  // GetFormat allocates mt; every return below that follows a successful GetFormat frees it with
  // DeleteMediaType.
  if (FAILED(config->GetFormat(&mt)) || mt == nullptr) return E_FAIL;
  // The current format is edited: the device keeps what the change does not touch (its frame
  // time among them). "HDYC" and names not listed keep the subtype; only the size changes.
  BITMAPINFOHEADER* bmi = mt->formattype == FORMAT_VideoInfo && mt->pbFormat != nullptr &&
                                  mt->cbFormat >= sizeof(VIDEOINFOHEADER)
                              ? &reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader
                              : nullptr;
  if (bmi == nullptr) {
    DeleteMediaType(mt);
    return E_FAIL;
  }
  GUID wanted{};
  if (subtype_ != L"HDYC" && SubtypeFromName(subtype_, &wanted) && wanted != mt->subtype) {
    // A header's bit count and compression belong to its subtype: the device's own
    // description of that subtype gives them.
    bool described = false;
    // A capability of the wanted subtype with a bitmap header supplies bit count, compression and
    // sample flags; without one the change is refused with E_FAIL.
    ForEachCapability(config, [&](AM_MEDIA_TYPE* cap) {
      const BITMAPINFOHEADER* capBmi = BitmapHeaderOf(cap);
      if (cap->subtype != wanted || capBmi == nullptr) return false;
      bmi->biBitCount = capBmi->biBitCount;
      bmi->biCompression = capBmi->biCompression;
      mt->bFixedSizeSamples = cap->bFixedSizeSamples;
      mt->bTemporalCompression = cap->bTemporalCompression;
      described = true;
      return true;
    });
    if (!described) {
      DeleteMediaType(mt);
      return E_FAIL;
    }
    mt->subtype = wanted;
  }
  bmi->biWidth = width_;
  bmi->biHeight = height_;
  // MJPG is sized as 24-bit pictures (640 x 480 gives 921600 bytes) and its sample size set to 0,
  // the DirectShow mark for samples of varying length.
  const bool compressed = mt->subtype == MEDIASUBTYPE_MJPG;
  // Rows are padded to four bytes: YUY2 at 640 x 480 and 16 bits gives ((640*16+31)/32)*4 = 1280
  // bytes a row, 614400 in all.
  bmi->biSizeImage =
      static_cast<DWORD>(((width_ * (compressed ? 24 : bmi->biBitCount) + 31) / 32) * 4 * height_);
  mt->lSampleSize = compressed ? 0 : bmi->biSizeImage;
  hr = config->SetFormat(mt);
  DeleteMediaType(mt);
  return hr;
}

HRESULT CFilterGraphManager::BuildCaptureGraph() {
  TearDown();
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph_));
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                          IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(&builder_));
  if (SUCCEEDED(hr)) hr = builder_->SetFiltergraph(graph_);
  if (SUCCEEDED(hr)) hr = FindVideoDeviceByPath(path_, &device_);
  if (FAILED(hr)) {
    TearDown();
    return hr;
  }
  SetCaptureFormat();  // a format the device lacks leaves it in its own
  hr = graph_->AddFilter(device_, L"Video Capture Filter");
  if (SUCCEEDED(hr)) {
    HRESULT made = S_OK;
    // CRenderFilter reports construction failure through `made`; the NonDelegatingAddRef is the
    // one reference TearDown releases, and rendererFilter_ holds a separate interface reference
    // for the graph calls.
    renderer_ = new CRenderFilter(&made);
    renderer_->NonDelegatingAddRef();
    renderer_->NonDelegatingQueryInterface(IID_IBaseFilter,
                                           reinterpret_cast<void**>(&rendererFilter_));
    hr = FAILED(made) ? made : graph_->AddFilter(rendererFilter_, L"Video Render Filter");
  }
  if (SUCCEEDED(hr) && subtype_ == L"MJPG") {
    // For other subtypes decompressor_ stays null and RenderStream connects the device straight to
    // the renderer.
    hr = CoCreateInstance(CLSID_MjpegDec, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(&decompressor_));
    if (SUCCEEDED(hr)) hr = graph_->AddFilter(decompressor_, L"decompression");
  }
  if (SUCCEEDED(hr))
    hr = builder_->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, device_, decompressor_,
                                rendererFilter_);
  if (SUCCEEDED(hr)) {
    CComPtr<IMediaControl> control;
    graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    if (control != nullptr) control->Pause();
  }
  if (FAILED(hr)) TearDown();
  // Success codes other than S_OK from RenderStream are folded to S_OK.
  return FAILED(hr) ? hr : S_OK;
}

bool CFilterGraphManager::Run(DWORD waitMs) {
  // Cleared first, so every failing return leaves IsRunning false.
  running_ = false;
  if (graph_ == nullptr) return false;
  CComPtr<IMediaControl> control;
  graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  if (control == nullptr || FAILED(control->Run())) {
    TearDown();
    return false;
  }
  // Cameras start slowly, but one that has not started within the bound is given up, so the
  // caller's window lock is not held for ever.
  OAFilterState state = State_Stopped;
  const HRESULT hr = control->GetState(static_cast<LONG>(waitMs), &state);
  // GetState returns an intermediate success code while the transition is still going on, which
  // fails the S_OK test, so a camera still starting after waitMs counts as not started.
  if (hr != S_OK || state != State_Running) {
    Log(LOG_WARNING, "capture graph did not start: 0x%08x", static_cast<unsigned>(hr));
    TearDown();
    return false;
  }
  running_ = true;
  return true;
}

void CFilterGraphManager::TearDown() {
  if (graph_ != nullptr) {
    CComPtr<IMediaControl> control;
    graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    // The graph is stopped before its filters are released; every COM member ends null and
    // running_ false, so TearDown may run again on a torn-down object, as the destructor does
    // after a failed build.
    if (control != nullptr) control->Stop();
  }
  running_ = false;
  decompressor_ = nullptr;
  rendererFilter_ = nullptr;
  if (renderer_ != nullptr) {
    renderer_->NonDelegatingRelease();
    renderer_ = nullptr;
  }
  device_ = nullptr;
  builder_ = nullptr;
  graph_ = nullptr;
}

bool CFilterGraphManager::SetFrameRate(int fps) {
  if (fps <= 0) return false;
  fps_ = fps;
  if (device_ == nullptr) return false;
  CComPtr<IAMStreamConfig> config;
  if (FAILED(GetStreamConfig(device_, &config))) return false;
  AM_MEDIA_TYPE* mt = nullptr;
  if (FAILED(config->GetFormat(&mt)) || mt == nullptr) return false;
  bool ok = false;
  if (mt->formattype == FORMAT_VideoInfo && mt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
    // AvgTimePerFrame counts 100-nanosecond units: 30 fps gives 333333.
    reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->AvgTimePerFrame = 10000000LL / fps;
    ok = SUCCEEDED(config->SetFormat(mt));
  }
  DeleteMediaType(mt);
  return ok;
}

HRESULT CFilterGraphManager::PropertyPageDevice(IBaseFilter** device) {
  if (!running_ || device_ == nullptr) return E_FAIL;
  *device = device_;
  device_->AddRef();
  return S_OK;
}

HRESULT CFilterGraphManager::ShowPropertyPages(IBaseFilter* device, HWND owner) {
  if (device == nullptr) return E_POINTER;
  CComPtr<ISpecifyPropertyPages> pages;
  device->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages));
  if (pages == nullptr) return E_NOINTERFACE;
  FILTER_INFO info{};
  if (FAILED(device->QueryFilterInfo(&info))) info.achName[0] = L'\0';
  // QueryFilterInfo adds a reference to the graph it reports, released at once as only the name is
  // used; on failure the caption is empty.
  if (info.pGraph != nullptr) info.pGraph->Release();
  CAUUID list{};
  HRESULT hr = pages->GetPages(&list);
  if (FAILED(hr)) return hr;
  IUnknown* object = device;
  hr = OleCreatePropertyFrame(owner, 0, 0, info.achName, 1, &object, list.cElems, list.pElems, 0, 0,
                              nullptr);
  // The page GUID array allocated by GetPages is freed whatever the frame returned.
  CoTaskMemFree(list.pElems);
  return hr;
}

bool CFilterGraphManager::CopyNewestFrame(std::uint8_t* out, std::int64_t* start,
                                          std::int64_t* stop) {
  if (!running_ || renderer_ == nullptr) return false;
  return renderer_->CopyNewestFrame(out, start, stop);
}
