/*
 * Answers the IMediaSeeking calls that need no state of their own, in media time at rate 1.0 only.
 * The answers build on the capabilities, duration and positions a subclass reports through
 * GetCapabilities, GetDuration, GetCurrentPosition and GetStopPosition. Any format other than
 * media time is refused, and any rate other than 1.0 returns E_NOTIMPL.
 */
#pragma once
// Seeking that knows reference time at the normal rate only: the answers the graph and the
// splitters share, built on the capabilities, duration and positions each supplies.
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
    // The requested bits are cut down to the supported ones: S_OK if all remain, S_FALSE if some
    // do, E_FAIL if none. For the splitter, asking CanSeekAbsolute with CanPlayBackwards returns
    // S_FALSE and leaves only CanSeekAbsolute set.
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
  HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override {
    if (current != nullptr) GetCurrentPosition(current);
    if (stop != nullptr) GetStopPosition(stop);
    return S_OK;
  }
  HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override {
    if (earliest != nullptr) *earliest = 0;
    if (latest != nullptr) return GetDuration(latest);
    return S_OK;
  }
  HRESULT SetRate(double rate) override { return rate == 1.0 ? S_OK : E_NOTIMPL; }
  HRESULT GetRate(double* rate) override {
    if (rate == nullptr) return E_POINTER;
    *rate = 1.0;
    return S_OK;
  }
  HRESULT GetPreroll(LONGLONG* preroll) override {
    if (preroll == nullptr) return E_POINTER;
    *preroll = 0;
    return S_OK;
  }
};

}  // namespace dshow
