#pragma once
// Device and pin look-ups shared by the capture and playback graphs and the camera lists. Each
// hands out an add-referenced interface through its last argument.
#include <functional>
#include <string>

#include "com/ComPtr.h"
#include "dshow/Interfaces.h"

// Whether two names agree over the shorter of their lengths (so either may be a prefix).
bool AgreeOverShorter(const std::wstring& a, const std::wstring& b);
// The first device of the category whose "FriendlyName" agrees with `name`; E_FAIL when none.
HRESULT FindFilterByFriendlyName(REFCLSID category, const std::wstring& name, IBaseFilter** out);
// The first video input device whose moniker display name agrees with `path`; E_FAIL when none.
HRESULT FindVideoDeviceByPath(const std::wstring& path, IBaseFilter** out);
int CountPins(IBaseFilter* filter, PIN_DIRECTION direction);
// With one pin of the direction that pin; with more, the one of capture category. E_FAIL
// without pins, E_NOTIMPL when none qualifies.
HRESULT GetPinOfDirection(IBaseFilter* filter, PIN_DIRECTION direction, IPin** out);
// The stream configuration of a device's capture pin.
HRESULT GetStreamConfig(IBaseFilter* device, IAMStreamConfig** out);

// Calls `visit` with each capability's media type until it returns true.
HRESULT ForEachCapability(IAMStreamConfig* config,
                          const std::function<bool(AM_MEDIA_TYPE* mt)>& visit);

// The camera subtype names ("RGB24", "YUY2", "MJPG", ...) and the subtypes they stand for.
bool SubtypeFromName(const std::wstring& name, GUID* subtype);
// Null for a subtype without a name.
const wchar_t* NameOfSubtype(const GUID& subtype);
