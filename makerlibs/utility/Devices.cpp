// DirectShow device helpers.
#include "utility/Devices.h"

#include <cstdio>

#include "com/ComPtr.h"
#include "dshow/MediaType.h"
#include "win32/Strings.h"

namespace {

// Calls `visit` with each moniker of the category and its friendly name until it returns true.
template <class Visit>
void ForEachDevice(REFCLSID category, Visit visit) {
  // If the system enumerator cannot be created, no device is visited, and callers see an empty
  // list or null.
  CComPtr<ICreateDevEnum> devices;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                              IID_ICreateDevEnum, reinterpret_cast<void**>(&devices))))
    return;
  CComPtr<IEnumMoniker> list;
  // S_FALSE with no enumerator means the category has no devices, so anything but S_OK ends the
  // walk.
  if (devices->CreateClassEnumerator(category, &list, 0) != S_OK || list == nullptr) return;
  for (;;) {
    CComPtr<IMoniker> moniker;
    // Fetches one moniker at a time; S_FALSE at the end of the list ends the walk.
    if (list->Next(1, &moniker, nullptr) != S_OK) return;
    CComPtr<IPropertyBag> bag;
    // A device whose property bag cannot be bound is skipped, and the walk goes on.
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                      reinterpret_cast<void**>(&bag))))
      continue;
    VARIANT name;
    VariantInit(&name);
    if (FAILED(bag->Read(L"FriendlyName", &name, nullptr)) || name.vt != VT_BSTR) continue;
    // Built from the BSTR with its stored length before the VARIANT is cleared, so friendly holds
    // its own copy.
    const std::wstring friendly(name.bstrVal, SysStringLen(name.bstrVal));
    VariantClear(&name);
    // A true result from visit stops the walk, which is how CreateDeviceFilter stops at its first
    // match.
    if (visit(moniker.get(), friendly)) return;
  }
}

// True only when the pin's property set reports the capture category; a pin without IKsPropertySet
// counts as not capture.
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

// Lists every device of the category in enumerator order with its friendly name. The display name
// is filled in when the moniker gives one and stays empty otherwise.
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
    // Returning false keeps the walk going over every device.
    return false;
  });
  return out;
}

// Returns the filter of the first device whose friendly name equals name exactly, or null. The
// caller owns the reference BindToObject returned.
IBaseFilter* CreateDeviceFilter(const std::wstring& name, REFCLSID category) {
  IBaseFilter* filter = nullptr;
  ForEachDevice(category, [&](IMoniker* moniker, const std::wstring& friendly) {
    if (friendly != name) return false;
    if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&filter))))
      filter = nullptr;
    // The walk stops at the first name match even when binding failed, so a later device with the
    // same name is never tried.
    return true;
  });
  return filter;
}

IBaseFilter* CreateAudioCapture(const std::wstring& name) {
  return CreateDeviceFilter(name, CLSID_AudioInputDeviceCategory);
}

// Returns the stream config of an output pin. With one output pin, that pin is used; with several,
// only capture pins are tried, in enumeration order. The result is null when no pin gives
// IAMStreamConfig, and the caller owns the reference.
IAMStreamConfig* GetFilterDefaultOutputFormatConfig(IBaseFilter* filter) {
  if (filter == nullptr) return nullptr;
  CComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins)) || pins == nullptr) return nullptr;
  std::vector<CComPtr<IPin>> outputs;
  for (;;) {
    CComPtr<IPin> pin;
    if (pins->Next(1, &pin, nullptr) != S_OK) break;
    PIN_DIRECTION dir;
    // Output pins are gathered first, so their count is known before the capture check decides
    // which ones to try.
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

// Builds a debug line: the prefix, the major, sub and format GUIDs, then audio or video details
// when the format block gives them. A null type gives the prefix followed by "(null)".
std::string dbgMediaType2String(const AM_MEDIA_TYPE* mt, const char* prefix) {
  std::string text = prefix != nullptr ? prefix : "";
  if (mt == nullptr) return text + "(null)";
  auto guid = [](const GUID& g) {
    wchar_t wide[40] = {};
    StringFromGUID2(g, wide, 40);
    return win32::ToUtf8(wide);
  };
  text += " major:" + guid(mt->majortype) + " sub:" + guid(mt->subtype) +
          " format:" + guid(mt->formattype);
  // Stays empty when the type carries neither a wave nor a bitmap format, so only the GUIDs follow
  // the prefix. snprintf cuts longer details to 95 characters.
  char detail[96] = {};
  // Audio is tried first, so a type is reported as video only when it has no wave format.
  if (const WAVEFORMATEX* wf = GetWaveFormatFromMT(mt)) {
    std::snprintf(detail, sizeof detail, " tag:%u %luHz %uch %ubit align:%u", wf->wFormatTag,
                  static_cast<unsigned long>(wf->nSamplesPerSec), wf->nChannels, wf->wBitsPerSample,
                  wf->nBlockAlign);
  } else if (const BITMAPINFOHEADER* bih = GetVideoBitmapHeader(mt)) {
    std::snprintf(detail, sizeof detail, " %ldx%ld %ubit", static_cast<long>(bih->biWidth),
                  static_cast<long>(bih->biHeight), bih->biBitCount);
  }
  return text + detail;
}
