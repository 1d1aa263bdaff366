#pragma once
// Seeking that knows reference time only: the time-format answers and the capability check
// shared by the graph and the splitters, which supply the capabilities and positions.
#include "dshow/Interfaces.h"

namespace dshow {

class MediaTimeSeeking : public IMediaSeeking {
 public:
  HRESULT CheckCapabilities(DWORD* caps) override {
    if (caps == nullptr) return E_POINTER;
    DWORD have = 0;
    GetCapabilities(&have);
    const DWORD asked = *caps;
    *caps &= have;
    return *caps == asked ? S_OK : (*caps != 0 ? S_FALSE : E_FAIL);
  }
  HRESULT IsFormatSupported(const GUID* format) override {
    if (format == nullptr) return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
  }
  HRESULT QueryPreferredFormat(GUID* format) override { return GetTimeFormat(format); }
  HRESULT GetTimeFormat(GUID* format) override {
    if (format == nullptr) return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
  }
  HRESULT IsUsingTimeFormat(const GUID* format) override { return IsFormatSupported(format); }
  HRESULT SetTimeFormat(const GUID* format) override {
    return IsFormatSupported(format) == S_OK ? S_OK : E_INVALIDARG;
  }
};

}  // namespace dshow
