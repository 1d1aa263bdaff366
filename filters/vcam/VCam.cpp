// The camera filter, the module it lives in and its settings.
#include "VCam.h"

#include <atomic>

#include "win32/Folders.h"
#include "win32/Ini.h"
#include "win32/Module.h"

namespace {

std::atomic<HMODULE> g_captureModule{nullptr};

}  // namespace

void SetCaptureModule(HMODULE module) { g_captureModule = module; }

HMODULE CaptureModule() {
  HMODULE module = g_captureModule;
  // Before SetCaptureModule runs, the module is found from this function's own address.
  return module != nullptr
             ? module
             : win32::ModuleFromAddress(reinterpret_cast<const void*>(&CaptureModule));
}

std::wstring LoopbackDevicePath() {
  wchar_t folder[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_APPDATA, FALSE)) return L"";
  const std::wstring file = std::wstring(folder) + L"/CVtembra/CorvaneCapture.ini";
  wchar_t device[MAX_PATH] = {};
  // The device is read from section "loopback", key "Device", of CVtembra/CorvaneCapture.ini under
  // the roaming AppData folder. An absent file or key gives the default "".
  GetPrivateProfileStringW(L"loopback", L"Device", L"", device, MAX_PATH, file.c_str());
  return device;
}

CVCam::CVCam(LPUNKNOWN outer, HRESULT* result)
    : CSource(kCameraName, outer, CLSID_CorvaneCapture, result) {
  CAutoLock hold(&m_cStateLock);
  // The stream adds itself to the table; the filter deletes it.
  new CCorvaneCaptureStream(result, this, kCameraName);
}

CUnknown* CVCam::CreateInstance(LPUNKNOWN outer, HRESULT* result) {
  // On allocation failure this returns null rather than throwing.
  return new (std::nothrow) CVCam(outer, result);
}

HRESULT CVCam::NonDelegatingQueryInterface(REFIID iid, void** object) {
  // The stream interfaces are answered by the first stream, so hosts can ask the filter itself for
  // them.
  if ((iid == IID_IAMStreamConfig || iid == IID_IKsPropertySet) && !m_paStreams.empty())
    return m_paStreams.front()->QueryInterface(iid, object);
  return CSource::NonDelegatingQueryInterface(iid, object);
}
