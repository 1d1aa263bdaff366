// The COM server of the virtual camera: its entry points, class table and registration among
// the video-input devices.
#include <vector>

#include "VCam.h"
#include "com/Com.h"
#include "dshow/ServerEntry.h"
#include "win32/Error.h"
#include "win32/Handle.h"
#include "win32/Module.h"

namespace {

// MERIT_DO_NOT_USE keeps the graph builder from picking the camera on its own; hosts reach it
// through the video-input category that RegisterVirtualCamera writes.
constexpr DWORD kMerit = MERIT_DO_NOT_USE;

const AMOVIESETUP_MEDIATYPE kPinTypes = {&MEDIATYPE_Video, &MEDIASUBTYPE_NULL};
const AMOVIESETUP_PIN kPin = {L"Output",   FALSE,   TRUE, FALSE,     FALSE,
                              &CLSID_NULL, nullptr, 1,    &kPinTypes};
const AMOVIESETUP_FILTER kSetup = {&CLSID_CorvaneCapture, kCameraName, kMerit, 1, &kPin};

HRESULT RegisterVirtualCamera(bool registering) {
  // The whole path, in the file system's own encoding: a cut one would register another file.
  std::vector<wchar_t> path(32768);
  const DWORD length =
      GetModuleFileNameW(CaptureModule(), path.data(), static_cast<DWORD>(path.size()));
  if (length == 0) return HRESULT_FROM_WIN32(GetLastError());
  // A length equal to the buffer size means the path was cut short, so nothing is registered.
  if (length >= path.size()) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);

  // When registering, this result is replaced by the server registration's. When unregistering, it
  // decides whether the category entry is removed; S_FALSE from an already initialized thread
  // counts as success.
  HRESULT hr = CoInitialize(nullptr);
  if (registering)
    hr = AMovieSetupRegisterServer(CLSID_CorvaneCapture, kCameraName, path.data(), L"Both",
                                   L"InprocServer32");
  // Registration writes the COM server first and then the category entry. Unregistration removes
  // the category entry first, and the server only if that succeeded.
  if (SUCCEEDED(hr)) {
    IFilterMapper2* mapper = nullptr;
    hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                          reinterpret_cast<void**>(&mapper));
    if (SUCCEEDED(hr)) {
      if (registering) {
        IMoniker* moniker = nullptr;
        const REGFILTER2 data{1, kMerit, 1, &kPin};
        hr = mapper->RegisterFilter(CLSID_CorvaneCapture, kCameraName, &moniker,
                                    &CLSID_VideoInputDeviceCategory, nullptr, &data);
        // RegisterFilter hands back a moniker for the new entry; only the registration is needed,
        // so it is released at once.
        if (moniker != nullptr) moniker->Release();
      } else {
        hr = mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr,
                                      CLSID_CorvaneCapture);
      }
      mapper->Release();
    }
  }
  if (SUCCEEDED(hr) && !registering) hr = AMovieSetupUnregisterServer(CLSID_CorvaneCapture);
  CoFreeUnusedLibraries();
  CoUninitialize();
  return hr;
}

}  // namespace

// The class table the base class factory searches: one entry, created through
// CVCam::CreateInstance, with kSetup describing its single video output pin.
CFactoryTemplate g_Templates[] = {
    {kCameraName, &CLSID_CorvaneCapture, CVCam::CreateInstance, nullptr, &kSetup}};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

extern "C" {

BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  // The module is recorded before the base entry point runs, so CaptureModule returns this library
  // rather than falling back to an address lookup.
  if (reason == DLL_PROCESS_ATTACH) SetCaptureModule(reinterpret_cast<HMODULE>(instance));
  return DllEntryPoint(instance, reason, reserved);
}

HRESULT DllRegisterServer() { return RegisterVirtualCamera(true); }
HRESULT DllUnregisterServer() { return RegisterVirtualCamera(false); }

}  // extern "C"

namespace {

// The loader runs no DllMain here; loading the library runs this instead.
struct ModuleEntry {
  ModuleEntry() {
    // The module is found from the address of g_Templates, which lives in this library. The
    // destructor passes g_hInst, the instance the base entry point kept on attach.
    DllMain(reinterpret_cast<HINSTANCE>(win32::ModuleFromAddress(&g_Templates)), DLL_PROCESS_ATTACH,
            nullptr);
  }
  ~ModuleEntry() { DllMain(reinterpret_cast<HINSTANCE>(g_hInst), DLL_PROCESS_DETACH, nullptr); }
} g_moduleEntry;

}  // namespace
