#pragma once
// Small DirectShow helpers shared by the audio engine's graphs: devices by friendly name, pins
// by direction, and tearing down what lies downstream of a filter. Every pointer handed out
// through an out-parameter carries one reference that the caller releases.
#include <string>

#include "dshow/Interfaces.h"

// Releases a held COM reference and nulls the pointer; null is left alone.
template <class T>
void ReleaseAndNull(T*& p) {
  if (p != nullptr) {
    p->Release();
    p = nullptr;
  }
}

// The name up to, not including, its first "?".
std::wstring StripDeviceNameSuffix(const std::wstring& name);

// The device's "FriendlyName"; false when it has none.
bool MonikerFriendlyName(IMoniker* moniker, std::wstring* name);
// The category's first device; E_FAIL when it has none.
HRESULT GetFirstDeviceMoniker(REFCLSID category, IMoniker** moniker);
// The first device whose friendly name agrees with `name` over the shorter of the two lengths
// (either may be a prefix of the other); E_FAIL when none does.
HRESULT FindDeviceMonikerByName(REFCLSID category, const wchar_t* name, IMoniker** moniker);

HRESULT CountPinsByDirection(IUnknown* filter, PIN_DIRECTION direction, int* count);
// The filter's one pin of the direction, or its capture pin when it has several.
HRESULT GetPinByDirection(IUnknown* filter, PIN_DIRECTION direction, IPin** pin);
HRESULT GetOnlyPinByDirection(IUnknown* filter, PIN_DIRECTION direction, IPin** pin);
HRESULT GetCapturePinByDirection(IUnknown* filter, PIN_DIRECTION direction, IPin** pin);

// Removes every filter downstream of `filter` from the graph, depth first; the filter stays.
void RemoveDownstreamFilters(IFilterGraph* graph, IBaseFilter* filter);
