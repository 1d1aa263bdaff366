#pragma once
// DirectShow device helpers: device lists of a category, filters of named devices, and checked
// reads of a media type's format block.
#include <string>
#include <vector>

#include "dshow/Interfaces.h"

struct DeviceInfo {
  std::wstring name;         // the friendly name
  std::wstring displayName;  // the moniker's display name
};

// The devices of a category, in enumeration order.
std::vector<DeviceInfo> GetDeviceListWithCategory(REFCLSID category);
// The filter of the device whose friendly name equals `name` (one reference), or null.
IBaseFilter* CreateDeviceFilter(const std::wstring& name, REFCLSID category);
// The filter of the sound-capture device of that name, or null.
IBaseFilter* CreateAudioCapture(const std::wstring& name);
// The stream configuration of the filter's default output pin (its capture pin when it has
// several outputs), with one reference; null when there is none.
IAMStreamConfig* GetFilterDefaultOutputFormatConfig(IBaseFilter* filter);
// The bitmap header of a FORMAT_VideoInfo or FORMAT_VideoInfo2 type; null for any other format
// or a block too short.
const BITMAPINFOHEADER* GetVideoBitmapHeader(const AM_MEDIA_TYPE* mt);
// The wave format of a FORMAT_WaveFormatEx type; null for any other format or a block too short.
const WAVEFORMATEX* GetWaveFormatFromMT(const AM_MEDIA_TYPE* mt);
// A one-line description of a media type for log lines: the prefix, the type, subtype and
// format GUIDs, and the wave format or the picture size when the format block holds one.
std::string dbgMediaType2String(const AM_MEDIA_TYPE* mt, const char* prefix);
