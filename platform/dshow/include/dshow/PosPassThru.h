/*
 * One COM object serves a filter's two position interfaces: IMediaSeeking in time-format units and
 * IMediaPosition in seconds. Both are answered through the upstream seeking interface that
 * GetPeerSeeking obtains from the pin's peer. The base renderer owns one of these beside its input
 * pin, so seeking a renderer reaches whatever filter feeds it.
 */
#pragma once
// Seeking on a filter that does not seek itself: every call goes to the filter upstream of the
// given input pin (the peer output pin's IMediaSeeking).
#include "dshow/ComBase.h"

class CPosPassThru : public CUnknown, public IMediaSeeking, public NoDispatch<IMediaPosition> {
 public:
  CPosPassThru(LPCWSTR name, LPUNKNOWN outer, HRESULT* result, IPin* pin);
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  // IMediaSeeking
  HRESULT GetCapabilities(DWORD* capabilities) override;
  HRESULT CheckCapabilities(DWORD* capabilities) override;
  HRESULT IsFormatSupported(const GUID* format) override;
  HRESULT QueryPreferredFormat(GUID* format) override;
  HRESULT GetTimeFormat(GUID* format) override;
  HRESULT IsUsingTimeFormat(const GUID* format) override;
  HRESULT SetTimeFormat(const GUID* format) override;
  HRESULT GetDuration(LONGLONG* duration) override;
  HRESULT GetStopPosition(LONGLONG* stop) override;
  HRESULT GetCurrentPosition(LONGLONG* current) override;
  HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                            const GUID* sourceFormat) override;
  // The flags take the AM_SEEKING positioning values of Types.h in their low two bits;
  // AM_SEEKING_NoPositioning leaves that position unchanged.
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                       DWORD stopFlags) override;
  HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
  HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  HRESULT SetRate(double rate) override;
  HRESULT GetRate(double* rate) override;
  HRESULT GetPreroll(LONGLONG* preroll) override;
  // IMediaPosition, in seconds
  HRESULT get_Duration(REFTIME* length) override;
  // REFTIME is in seconds, while IMediaSeeking counts in its time format; under media time, 2.5
  // seconds is 25000000 units.
  HRESULT put_CurrentPosition(REFTIME time) override;
  HRESULT get_CurrentPosition(REFTIME* time) override;
  HRESULT get_StopTime(REFTIME* time) override;
  HRESULT put_StopTime(REFTIME time) override;
  HRESULT get_PrerollTime(REFTIME* time) override;
  HRESULT put_PrerollTime(REFTIME time) override;
  HRESULT put_Rate(double rate) override;
  HRESULT get_Rate(double* rate) override;
  HRESULT CanSeekForward(LONG* can) override;
  HRESULT CanSeekBackward(LONG* can) override;

 protected:
  // The upstream seeking interface (with a reference), or an error.
  HRESULT GetPeerSeeking(IMediaSeeking** seeking);

 private:
  // The input pin given at construction; its peer output pin leads to the filter that every call
  // reaches.
  IPin* pin_;
};
