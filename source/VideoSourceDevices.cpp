// The camera list the main program offers.
#include <algorithm>
#include <mutex>

#include "VideoSource.h"
#include "com/ComPtr.h"
#include "com/OleAuto.h"
#include "dshow/Interfaces.h"

namespace cvsource {

// A name is excluded when it contains any of the three listed names anywhere. The prefix test
// compares only as many characters as both strings have, so a name that is the leading part of the
// prefix also counts: "Corvane" is excluded, and so is an empty name (n = 0).
bool IsExcludedCamera(const std::wstring& name) {
  if (name.find(L"6间房") != std::wstring::npos || name.find(L"6Rooms") != std::wstring::npos ||
      name.find(L"KK Camera") != std::wstring::npos)
    return true;
  const std::wstring prefix = L"CorvaneBobo";
  const size_t n = std::min(name.size(), prefix.size());
  return name.compare(0, n, prefix, 0, n) == 0;
}

}  // namespace cvsource

namespace {

// True only when the read succeeds and yields a non-null string. VariantClear runs on every path
// and frees the string after it has been copied into `out`.
bool ReadText(IPropertyBag* bag, const wchar_t* key, std::wstring* out) {
  VARIANT v;
  VariantInit(&v);
  const bool ok = SUCCEEDED(bag->Read(key, &v, nullptr)) && v.vt == VT_BSTR && v.bstrVal;
  if (ok) *out = v.bstrVal;
  VariantClear(&v);
  return ok;
}

}  // namespace

long VideoSource::GetAllDevInfo(std::vector<DevInfo>& out) {
  CComPtr<ICreateDevEnum> devices;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ICreateDevEnum, reinterpret_cast<void**>(&devices));
  if (FAILED(hr)) return hr;
  CComPtr<IEnumMoniker> list;
  hr = devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &list, 0);
  // A category with no devices gives S_FALSE, which is returned as is with nothing appended.
  if (hr != S_OK) return hr;
  for (;;) {
    CComPtr<IMoniker> m;
    if (list->Next(1, &m, nullptr) != S_OK) break;
    LPOLESTR text = nullptr;
    hr = m->GetDisplayName(nullptr, nullptr, &text);
    if (FAILED(hr) || text == nullptr) continue;
    const std::wstring display(text);
    CoTaskMemFree(text);
    // Only plug-and-play devices are kept; other monikers in the category are skipped.
    if (display.find(L"@device:pnp") == std::wstring::npos) continue;
    CComPtr<IPropertyBag> bag;
    hr = m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
    if (FAILED(hr) || bag == nullptr) continue;
    std::wstring clsid, name;
    if (!ReadText(bag, L"CLSID", &clsid) || !ReadText(bag, L"FriendlyName", &name)) continue;
    if (cvsource::IsExcludedCamera(name)) continue;
    DevInfo info{name, display, {}};
    GetDevParam(display, info.params);
    // The lock is held only for the append.
    std::lock_guard<std::mutex> guard(FrameLock());
    out.push_back(std::move(info));
  }
  // This is the last result set in the loop, or S_OK from the enumerator when no device was read;
  // the end of the list itself is not reported.
  return hr;
}
