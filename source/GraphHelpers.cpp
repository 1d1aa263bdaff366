/*
 * Finds DirectShow devices and pins. Both device finders share one template that walks the system
 * device enumerator's monikers for a category and binds the first one whose friendly name or
 * display name agrees with the request over the shorter length. Pin choice counts the pins of a
 * direction first, and the stream configuration is queried from the output pin chosen that way. A
 * fixed table maps subtype names to GUIDs in both directions.
 */
#include "GraphHelpers.h"

#include <algorithm>

#include "com/OleAuto.h"
#include "dshow/MediaType.h"

bool AgreeOverShorter(const std::wstring& a, const std::wstring& b) {
  // Only the first n characters are compared, so either name may be a prefix of the other: "Cam"
  // and "Camera" give n = 3 and agree, while "Cam" and "Cab" do not.
  const size_t n = std::min(a.size(), b.size());
  return a.compare(0, n, b, 0, n) == 0;
}

namespace {

// Binds the first device of the category that `match` accepts (moniker and friendly name).
template <class Match>
HRESULT FindDevice(REFCLSID category, Match match, IBaseFilter** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  CComPtr<ICreateDevEnum> devices;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ICreateDevEnum, reinterpret_cast<void**>(&devices));
  if (FAILED(hr)) return hr;
  CComPtr<IEnumMoniker> list;
  // S_FALSE here means the category holds no devices; anything but S_OK ends the search as E_FAIL.
  if (devices->CreateClassEnumerator(category, &list, 0) != S_OK) return E_FAIL;
  for (;;) {
    CComPtr<IMoniker> m;
    // Reaching the end of the list without a match also gives E_FAIL; each moniker is released as
    // the loop turns.
    if (list->Next(1, &m, nullptr) != S_OK) return E_FAIL;
    if (match(static_cast<IMoniker*>(m)))
      return m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(out));
  }
}

std::wstring FriendlyNameOf(IMoniker* m) {
  CComPtr<IPropertyBag> bag;
  m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
  if (bag == nullptr) return {};
  VARIANT v;
  VariantInit(&v);
  std::wstring name;
  if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR && v.bstrVal)
    name = v.bstrVal;
  // By now the BSTR has been copied into name, and clearing frees it whether or not the read
  // worked; a missing or non-string value leaves the name empty.
  VariantClear(&v);
  return name;
}

std::wstring DisplayNameOf(IMoniker* m) {
  LPOLESTR text = nullptr;
  if (FAILED(m->GetDisplayName(nullptr, nullptr, &text)) || text == nullptr) return {};
  std::wstring name(text);
  // The COM task allocator owns the text, so it is copied before being freed.
  CoTaskMemFree(text);
  return name;
}

bool IsCapturePin(IPin* pin) {
  CComPtr<IKsPropertySet> props;
  pin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&props));
  if (props == nullptr) return false;
  GUID category{};
  DWORD returned = 0;
  // A pin without the property set, or one whose category can't be read, does not count as a
  // capture pin.
  return SUCCEEDED(props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category,
                              sizeof(category), &returned)) &&
         category == PIN_CATEGORY_CAPTURE;
}

}  // namespace

HRESULT FindFilterByFriendlyName(REFCLSID category, const std::wstring& name, IBaseFilter** out) {
  return FindDevice(
      category, [&](IMoniker* m) { return AgreeOverShorter(FriendlyNameOf(m), name); }, out);
}

HRESULT FindVideoDeviceByPath(const std::wstring& path, IBaseFilter** out) {
  return FindDevice(
      CLSID_VideoInputDeviceCategory,
      [&](IMoniker* m) { return AgreeOverShorter(DisplayNameOf(m), path); }, out);
}

int CountPins(IBaseFilter* filter, PIN_DIRECTION direction) {
  CComPtr<IEnumPins> pins;
  if (filter == nullptr || FAILED(filter->EnumPins(&pins))) return 0;
  int count = 0;
  for (;;) {
    CComPtr<IPin> pin;
    if (pins->Next(1, &pin, nullptr) != S_OK) return count;
    PIN_DIRECTION d{};
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction) ++count;
  }
}

HRESULT GetPinOfDirection(IBaseFilter* filter, PIN_DIRECTION direction, IPin** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // Counting first decides the rule. With one pin of the direction, that pin is taken whatever its
  // category. With a capture output and a preview output the count is 2, and only the pin
  // reporting the capture category is returned.
  const int count = CountPins(filter, direction);
  if (count == 0) return E_FAIL;
  CComPtr<IEnumPins> pins;
  filter->EnumPins(&pins);
  for (;;) {
    CComPtr<IPin> pin;
    if (pins->Next(1, &pin, nullptr) != S_OK) return E_NOTIMPL;
    PIN_DIRECTION d{};
    if (FAILED(pin->QueryDirection(&d)) || d != direction) continue;
    if (count == 1 || IsCapturePin(pin)) {
      *out = pin.Detach();
      return S_OK;
    }
  }
}

HRESULT GetStreamConfig(IBaseFilter* device, IAMStreamConfig** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  CComPtr<IPin> pin;
  const HRESULT hr = GetPinOfDirection(device, PINDIR_OUTPUT, &pin);
  if (FAILED(hr)) return hr;
  return pin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(out));
}

HRESULT ForEachCapability(IAMStreamConfig* config,
                          const std::function<bool(AM_MEDIA_TYPE* mt)>& visit) {
  int count = 0, size = 0;
  const HRESULT hr = config->GetNumberOfCapabilities(&count, &size);
  if (FAILED(hr)) return hr;
  for (int i = 0; i < count; ++i) {
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    // A capability that can't be read is skipped rather than reported, and the call still ends
    // with S_OK.
    if (FAILED(config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps))) || mt == nullptr)
      continue;
    const bool done = visit(mt);
    // The media type is freed before the break, so visit must not keep mt beyond its call.
    DeleteMediaType(mt);
    if (done) break;
  }
  return S_OK;
}

namespace {

struct NamedSubtype {
  const wchar_t* name;
  GUID subtype;
};
const NamedSubtype kSubtypes[] = {
    {L"IYUV", MEDIASUBTYPE_IYUV}, {L"RGB24", MEDIASUBTYPE_RGB24}, {L"RGB32", MEDIASUBTYPE_RGB32},
    {L"YV12", MEDIASUBTYPE_YV12}, {L"IMC1", MEDIASUBTYPE_IMC1},   {L"IMC2", MEDIASUBTYPE_IMC2},
    {L"IMC3", MEDIASUBTYPE_IMC3}, {L"IMC4", MEDIASUBTYPE_IMC4},   {L"UYVY", MEDIASUBTYPE_UYVY},
    {L"YUY2", MEDIASUBTYPE_YUY2}, {L"YVYU", MEDIASUBTYPE_YVYU},   {L"I420", MEDIASUBTYPE_I420},
    {L"HDYC", MEDIASUBTYPE_HDYC}, {L"MJPG", MEDIASUBTYPE_MJPG},
};

}  // namespace

bool SubtypeFromName(const std::wstring& name, GUID* subtype) {
  // The match is exact and case-sensitive; when nothing matches, *subtype is left untouched.
  for (const NamedSubtype& s : kSubtypes)
    if (name == s.name) {
      *subtype = s.subtype;
      return true;
    }
  return false;
}

const wchar_t* NameOfSubtype(const GUID& subtype) {
  for (const NamedSubtype& s : kSubtypes)
    if (s.subtype == subtype) return s.name;
  return nullptr;
}
