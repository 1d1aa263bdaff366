// A filter server for the tests: one source filter that registers itself among the video-input
// devices, like a virtual camera does.
#include "dshow/ServerEntry.h"
#include "dshow/Source.h"
#include "win32/Module.h"

namespace {

// Class id under which the test source is registered both as a COM server and as a filter.
constexpr CLSID kTestCamera = {
    0x2C5F3B20, 0x2222, 0x4B5B, {0x91, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x01}};

class TestStream final : public CSourceStream {
 public:
  // Offers exactly one media type: video, RGB24, with no format block set.
  TestStream(HRESULT* hr, CSource* filter) : CSourceStream(L"test", hr, filter, L"Output") {}
  HRESULT GetMediaType(CMediaType* mt) override {
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Video);
    mt->SetSubtype(&MEDIASUBTYPE_RGB24);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override { return E_FAIL; }
  // S_FALSE from FillBuffer ends the stream, so a run delivers no samples.
  HRESULT FillBuffer(IMediaSample*) override { return S_FALSE; }
};

class TestCamera final : public CSource {
 public:
  TestCamera(LPUNKNOWN outer, HRESULT* hr)
      : CSource(L"Tembra Test Camera", outer, kTestCamera, hr) {
    // The CSourceStream base constructor adds the pin to this filter, which keeps and deletes it,
    // so the pointer is not stored here.
    new TestStream(hr, this);
  }
  static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* hr) {
    return new TestCamera(outer, hr);
  }
};

const AMOVIESETUP_MEDIATYPE kPinTypes = {&MEDIATYPE_Video, &MEDIASUBTYPE_NULL};
const AMOVIESETUP_PIN kPin = {L"Output",   FALSE,   TRUE, FALSE,     FALSE,
                              &CLSID_NULL, nullptr, 1,    &kPinTypes};
// MERIT_DO_NOT_USE keeps intelligent connect from picking this filter on its own; it is reached
// through device enumeration or its class id.
const AMOVIESETUP_FILTER kSetup = {&kTestCamera, L"Tembra Test Camera", MERIT_DO_NOT_USE, 1, &kPin};

std::wstring OwnPath() {
  wchar_t path[MAX_PATH];
  // Looks up the module that contains OwnPath itself, so the path is this DLL's rather than the
  // host process's.
  GetModuleFileNameW(win32::ModuleFromAddress(reinterpret_cast<const void*>(&OwnPath)), path,
                     MAX_PATH);
  return path;
}

HRESULT Register(bool registering) {
  HRESULT hr = S_OK;
  // Registration does the server first and then the category entry. Unregistration runs in the
  // reverse order and removes the server only if the category entry was removed.
  if (registering)
    hr = AMovieSetupRegisterServer(kTestCamera, L"Tembra Test Camera", OwnPath().c_str());
  if (FAILED(hr)) return hr;
  IFilterMapper2* mapper = nullptr;
  hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                        reinterpret_cast<void**>(&mapper));
  if (FAILED(hr)) return hr;
  if (registering) {
    // Version-1 filter data carrying the merit and the single output pin declared in kPin.
    const REGFILTER2 data{1, MERIT_DO_NOT_USE, 1, &kPin};
    hr = mapper->RegisterFilter(kTestCamera, L"Tembra Test Camera", nullptr,
                                &CLSID_VideoInputDeviceCategory, nullptr, &data);
  } else {
    hr = mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, kTestCamera);
  }
  mapper->Release();
  if (SUCCEEDED(hr) && !registering) hr = AMovieSetupUnregisterServer(kTestCamera);
  return hr;
}

}  // namespace

CFactoryTemplate g_Templates[] = {
    {L"Tembra Test Camera", &kTestCamera, TestCamera::CreateInstance, nullptr, &kSetup}};
int g_cTemplates = 1;

extern "C" {
HRESULT DllRegisterServer() { return Register(true); }
HRESULT DllUnregisterServer() { return Register(false); }
// The table-driven registration of the base classes, into the legacy filter category.
HRESULT RegisterTemplates(BOOL registering) { return AMovieDllRegisterServer2(registering); }
}
