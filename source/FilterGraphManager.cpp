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
  GUID wanted{};
  // "HDYC" and names not listed keep the device's subtype; only the size changes.
  if (subtype_ == L"HDYC" || !SubtypeFromName(subtype_, &wanted)) {
    AM_MEDIA_TYPE* current = nullptr;
    if (FAILED(config->GetFormat(&current)) || current == nullptr) return E_FAIL;
    wanted = current->subtype;
    DeleteMediaType(current);
  }
  HRESULT result = E_FAIL;
  ForEachCapability(config, [&](AM_MEDIA_TYPE* mt) {
    const BITMAPINFOHEADER* bmi = BitmapHeaderOf(mt);
    const bool match = mt->subtype == wanted && bmi != nullptr && bmi->biWidth == width_ &&
                       (bmi->biHeight == height_ || bmi->biHeight == -height_);
    if (match) result = config->SetFormat(mt);
    return match;
  });
  return result;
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
    renderer_ = new CRenderFilter(&made);
    renderer_->NonDelegatingAddRef();
    renderer_->NonDelegatingQueryInterface(IID_IBaseFilter,
                                           reinterpret_cast<void**>(&rendererFilter_));
    hr = FAILED(made) ? made : graph_->AddFilter(rendererFilter_, L"Video Render Filter");
  }
  if (SUCCEEDED(hr) && subtype_ == L"MJPG") {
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
  return FAILED(hr) ? hr : S_OK;
}

bool CFilterGraphManager::Run(DWORD waitMs) {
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
    reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->AvgTimePerFrame = 10000000LL / fps;
    ok = SUCCEEDED(config->SetFormat(mt));
  }
  DeleteMediaType(mt);
  return ok;
}

HRESULT CFilterGraphManager::ShowPropertyPages(HWND owner) {
  CComPtr<IBaseFilter> device = device_;
  if (device == nullptr && FAILED(FindVideoDeviceByPath(path_, &device))) return E_FAIL;
  CComPtr<ISpecifyPropertyPages> pages;
  device->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages));
  if (pages == nullptr) return E_NOINTERFACE;
  CAUUID list{};
  HRESULT hr = pages->GetPages(&list);
  if (FAILED(hr)) return hr;
  IUnknown* object = device;
  hr =
      OleCreatePropertyFrame(owner, 0, 0, L"", 1, &object, list.cElems, list.pElems, 0, 0, nullptr);
  CoTaskMemFree(list.pElems);
  return hr;
}

bool CFilterGraphManager::CopyNewestFrame(std::uint8_t* out, std::int64_t* start,
                                          std::int64_t* stop) {
  if (!running_ || renderer_ == nullptr) return false;
  return renderer_->CopyNewestFrame(out, start, stop);
}
