// DirectShow device helpers.
#include "utility/Devices.h"

#include "com/ComPtr.h"
#include "dshow/MediaType.h"

namespace {

// Calls `visit` with each moniker of the category and its friendly name until it returns true.
template <class Visit>
void ForEachDevice(REFCLSID category, Visit visit) {
  CComPtr<ICreateDevEnum> devices;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                              IID_ICreateDevEnum, reinterpret_cast<void**>(&devices))))
    return;
  CComPtr<IEnumMoniker> list;
  if (devices->CreateClassEnumerator(category, &list, 0) != S_OK || list == nullptr) return;
  for (;;) {
    CComPtr<IMoniker> moniker;
    if (list->Next(1, &moniker, nullptr) != S_OK) return;
    CComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                      reinterpret_cast<void**>(&bag))))
      continue;
    VARIANT name;
    VariantInit(&name);
    if (FAILED(bag->Read(L"FriendlyName", &name, nullptr)) || name.vt != VT_BSTR) continue;
    const std::wstring friendly(name.bstrVal, SysStringLen(name.bstrVal));
    VariantClear(&name);
    if (visit(moniker.get(), friendly)) return;
  }
}

bool IsCapturePin(IPin* pin) {
  CComPtr<IKsPropertySet> props;
  if (FAILED(pin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&props))))
    return false;
  GUID category{};
  DWORD got = 0;
  return SUCCEEDED(props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category,
                              sizeof(category), &got)) &&
         category == PIN_CATEGORY_CAPTURE;
}

}  // namespace

std::vector<DeviceInfo> GetDeviceListWithCategory(REFCLSID category) {
  std::vector<DeviceInfo> out;
  ForEachDevice(category, [&out](IMoniker* moniker, const std::wstring& name) {
    DeviceInfo info{name, {}};
    LPOLESTR display = nullptr;
    if (SUCCEEDED(moniker->GetDisplayName(nullptr, nullptr, &display)) && display != nullptr) {
      info.displayName = display;
      CoTaskMemFree(display);
    }
    out.push_back(std::move(info));
    return false;
  });
  return out;
}

IBaseFilter* CreateDeviceFilter(const std::wstring& name, REFCLSID category) {
  IBaseFilter* filter = nullptr;
  ForEachDevice(category, [&](IMoniker* moniker, const std::wstring& friendly) {
    if (friendly != name) return false;
    if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&filter))))
      filter = nullptr;
    return true;
  });
  return filter;
}

IBaseFilter* CreateAudioCapture(const std::wstring& name) {
  return CreateDeviceFilter(name, CLSID_AudioInputDeviceCategory);
}

IAMStreamConfig* GetFilterDefaultOutputFormatConfig(IBaseFilter* filter) {
  if (filter == nullptr) return nullptr;
  CComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins)) || pins == nullptr) return nullptr;
  std::vector<CComPtr<IPin>> outputs;
  for (;;) {
    CComPtr<IPin> pin;
    if (pins->Next(1, &pin, nullptr) != S_OK) break;
    PIN_DIRECTION dir;
    if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT) outputs.push_back(pin);
  }
  for (const auto& pin : outputs) {
    if (outputs.size() > 1 && !IsCapturePin(pin)) continue;
    IAMStreamConfig* config = nullptr;
    if (SUCCEEDED(pin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&config))))
      return config;
  }
  return nullptr;
}

const BITMAPINFOHEADER* GetVideoBitmapHeader(const AM_MEDIA_TYPE* mt) { return BitmapHeaderOf(mt); }

const WAVEFORMATEX* GetWaveFormatFromMT(const AM_MEDIA_TYPE* mt) { return WaveFormatOf(mt); }
