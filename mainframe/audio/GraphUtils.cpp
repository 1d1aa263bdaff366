// DirectShow graph helpers of the audio engine.
#include "GraphUtils.h"

#include <algorithm>

#include "com/ComPtr.h"

namespace {

// Opens the category's enumerator; S_FALSE (null enumerator) maps to E_FAIL.
HRESULT OpenCategory(REFCLSID category, IEnumMoniker** list) {
  *list = nullptr;
  CComPtr<ICreateDevEnum> devices;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ICreateDevEnum, reinterpret_cast<void**>(&devices));
  if (FAILED(hr)) return hr;
  hr = devices->CreateClassEnumerator(category, list, 0);
  if (FAILED(hr)) return hr;
  return *list == nullptr ? E_FAIL : S_OK;
}

HRESULT EnumeratePins(IUnknown* object, IEnumPins** pins) {
  *pins = nullptr;
  if (object == nullptr) return E_POINTER;
  CComPtr<IBaseFilter> filter;
  // Any IUnknown is accepted, but it has pins only if it answers for IBaseFilter.
  HRESULT hr = object->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  if (FAILED(hr)) return hr;
  hr = filter->EnumPins(pins);
  if (SUCCEEDED(hr) && *pins == nullptr) return E_FAIL;
  // Reset puts the enumerator at the first pin before the caller walks it.
  if (SUCCEEDED(hr)) (*pins)->Reset();
  return hr;
}

bool HasDirection(IPin* pin, PIN_DIRECTION direction) {
  PIN_DIRECTION d;
  // A pin whose direction cannot be queried counts as not matching.
  return SUCCEEDED(pin->QueryDirection(&d)) && d == direction;
}

}  // namespace

std::wstring StripDeviceNameSuffix(const std::wstring& name) {
  // Without a "?", find gives npos and the whole name is kept; "Mic?x" becomes "Mic".
  return name.substr(0, name.find(L'?'));
}

HRESULT GetFirstDeviceMoniker(REFCLSID category, IMoniker** moniker) {
  if (moniker == nullptr) return E_POINTER;
  *moniker = nullptr;
  CComPtr<IEnumMoniker> list;
  HRESULT hr = OpenCategory(category, &list);
  if (FAILED(hr)) return hr;
  ULONG fetched = 0;
  hr = list->Next(1, moniker, &fetched);
  // Only a fetched, non-null moniker is handed out. An empty category, where Next returns S_FALSE,
  // ends in E_FAIL with *moniker null.
  if (fetched == 1 && *moniker != nullptr) return hr;
  *moniker = nullptr;
  return E_FAIL;
}

bool MonikerFriendlyName(IMoniker* moniker, std::wstring* name) {
  CComPtr<IPropertyBag> bag;
  if (moniker == nullptr || FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                                          reinterpret_cast<void**>(&bag))))
    return false;
  VARIANT friendly;
  VariantInit(&friendly);
  if (FAILED(bag->Read(L"FriendlyName", &friendly, nullptr)) || friendly.vt != VT_BSTR)
    return false;
  // The length comes from SysStringLen, so the copy does not stop at an embedded null.
  // VariantClear then frees the BSTR.
  name->assign(friendly.bstrVal, SysStringLen(friendly.bstrVal));
  VariantClear(&friendly);
  return true;
}

HRESULT FindDeviceMonikerByName(REFCLSID category, const wchar_t* name, IMoniker** moniker) {
  if (moniker == nullptr || name == nullptr) return E_POINTER;
  *moniker = nullptr;
  CComPtr<IEnumMoniker> list;
  HRESULT hr = OpenCategory(category, &list);
  if (FAILED(hr)) return hr;
  const std::wstring wanted = name;
  for (;;) {
    CComPtr<IMoniker> candidate;
    ULONG fetched = 0;
    hr = list->Next(1, &candidate, &fetched);
    // Running out of devices, or any error from the enumerator, ends the search with E_FAIL.
    if (hr != S_OK || fetched != 1) return E_FAIL;
    std::wstring have;
    // Devices without a readable friendly name are passed over rather than ending the search.
    if (!MonikerFriendlyName(candidate, &have)) continue;
    // Only the shorter length is compared: either name may be the start of the other.
    const size_t n = std::min(have.size(), wanted.size());
    // Example: "USB Audio Device" and "USB Audio" compare their first 9 characters and match.
    if (have.compare(0, n, wanted, 0, n) == 0) {
      *moniker = candidate.Detach();
      // hr is S_OK here, since the loop only gets this far after Next returned S_OK.
      return hr;
    }
  }
}

HRESULT CountPinsByDirection(IUnknown* filter, PIN_DIRECTION direction, int* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  CComPtr<IEnumPins> pins;
  const HRESULT hr = EnumeratePins(filter, &pins);
  if (FAILED(hr)) return hr;
  for (;;) {
    CComPtr<IPin> pin;
    // Next returns S_FALSE after the last pin, which ends the count with S_OK. CComPtr releases
    // each pin before the next turn.
    if (pins->Next(1, &pin, nullptr) != S_OK) return S_OK;
    if (HasDirection(pin, direction)) ++*count;
  }
}

HRESULT GetPinByDirection(IUnknown* filter, PIN_DIRECTION direction, IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  *pin = nullptr;
  int count = 0;
  // A failed count or no pin of the direction gives E_FAIL. One pin is taken as it is; several are
  // narrowed to the capture pin.
  if (FAILED(CountPinsByDirection(filter, direction, &count)) || count == 0) return E_FAIL;
  if (count == 1) return GetOnlyPinByDirection(filter, direction, pin);
  return GetCapturePinByDirection(filter, direction, pin);
}

HRESULT GetOnlyPinByDirection(IUnknown* filter, PIN_DIRECTION direction, IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  *pin = nullptr;
  CComPtr<IEnumPins> pins;
  HRESULT hr = EnumeratePins(filter, &pins);
  if (FAILED(hr)) return hr;
  CComPtr<IPin> last;
  for (;;) {
    CComPtr<IPin> next;
    if (pins->Next(1, &next, nullptr) != S_OK) break;
    // The last matching pin wins, which is the only one when GetPinByDirection sends a single-pin
    // filter here. No match gives E_NOTIMPL.
    if (HasDirection(next, direction)) last = next;
  }
  if (last == nullptr) return E_NOTIMPL;
  *pin = last.Detach();
  return S_OK;
}

HRESULT GetCapturePinByDirection(IUnknown* filter, PIN_DIRECTION direction, IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  *pin = nullptr;
  CComPtr<IEnumPins> pins;
  HRESULT hr = EnumeratePins(filter, &pins);
  if (FAILED(hr)) return hr;
  for (;;) {
    CComPtr<IPin> next;
    if (pins->Next(1, &next, nullptr) != S_OK) return E_NOTIMPL;
    if (!HasDirection(next, direction)) continue;
    // Pins that cannot report their category through IKsPropertySet are passed over. If no pin
    // reports PIN_CATEGORY_CAPTURE, the walk ends in E_NOTIMPL.
    CComPtr<IKsPropertySet> props;
    if (FAILED(next->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&props))))
      continue;
    GUID category{};
    DWORD returned = 0;
    hr = props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category,
                    sizeof(category), &returned);
    if (SUCCEEDED(hr) && category == PIN_CATEGORY_CAPTURE) {
      *pin = next.Detach();
      return hr;
    }
  }
}

void RemoveDownstreamFilters(IFilterGraph* graph, IBaseFilter* filter) {
  if (graph == nullptr || filter == nullptr) return;
  CComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins)) || pins == nullptr) return;
  pins->Reset();
  for (;;) {
    CComPtr<IPin> pin;
    if (pins->Next(1, &pin, nullptr) != S_OK) return;
    CComPtr<IPin> peer;
    if (FAILED(pin->ConnectedTo(&peer)) || peer == nullptr) continue;
    PIN_INFO info{};
    // A failed pin query ends the whole walk, not just this pin.
    if (FAILED(peer->QueryPinInfo(&info))) return;
    CComPtr<IBaseFilter> downstream;
    // Attach takes over the reference QueryPinInfo put into pFilter, so it is released on every
    // path, including the continue below.
    downstream.Attach(info.pFilter);
    // A peer that is not an input means this pin is the input, so that neighbour is upstream and
    // stays in the graph.
    if (info.dir != PINDIR_INPUT) continue;
    // The neighbour's own downstream filters go first; then both ends of this link are
    // disconnected and the neighbour is removed. The graph is thus cleared from the far end back.
    RemoveDownstreamFilters(graph, downstream);
    graph->Disconnect(peer);
    graph->Disconnect(pin);
    graph->RemoveFilter(downstream);
  }
}
