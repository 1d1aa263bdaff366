// Seeking passed upstream.
#include "dshow/PosPassThru.h"

#include "com/ComPtr.h"

namespace {
// Multiplying a position from the seeking interface by this gives seconds for the IMediaPosition
// getters, so a duration of 3 × kUnitsPerSecond reads as 3.0.
constexpr double kSecondsPerUnit = 1.0 / static_cast<double>(kUnitsPerSecond);
}

CPosPassThru::CPosPassThru(LPCWSTR name, LPUNKNOWN outer, HRESULT* result, IPin* pin)
    : CUnknown(name, outer, result), pin_(pin) {
  // A null pin is reported through the caller's result, but the object is still built; every
  // forwarded call then fails with E_POINTER from GetPeerSeeking.
  if (pin == nullptr && result != nullptr) *result = E_POINTER;
}

HRESULT CPosPassThru::NonDelegatingQueryInterface(REFIID iid, void** object) {
  // Both interfaces are served by this object, so a caller holding either can query for the other.
  if (iid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), object);
  // IDispatch is answered with the IMediaPosition pointer, because IMediaPosition derives from
  // IDispatch.
  if (iid == IID_IMediaPosition || iid == IID_IDispatch)
    return GetInterface(static_cast<IMediaPosition*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// The output is cleared first, so callers see null on every failure path. The peer is looked up on
// each call, so the object follows the pin across disconnects and reconnects.
HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** seeking) {
  *seeking = nullptr;
  if (pin_ == nullptr) return E_POINTER;
  CComPtr<IPin> peer;
  // An unconnected pin, or a connection that reports no peer, fails as VFW_E_NOT_CONNECTED and not
  // with ConnectedTo's own code.
  if (FAILED(pin_->ConnectedTo(&peer)) || peer == nullptr) return VFW_E_NOT_CONNECTED;
  // Any QueryInterface result other than S_OK, including a failure code, becomes E_NOTIMPL. The
  // peer pin reference in `peer` is released on return, while `seeking` keeps its own reference
  // from QueryInterface.
  return peer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking)) == S_OK
             ? S_OK
             : E_NOTIMPL;
}

// Must be the whole tail of a function returning HRESULT, because it declares locals and ends in a
// return. A failure from GetPeerSeeking is returned unchanged. Otherwise the upstream result is
// returned as is, and the CComPtr releases the upstream interface after the call.
#define CVTB_PASS(call)                      \
  CComPtr<IMediaSeeking> peer;               \
  const HRESULT got = GetPeerSeeking(&peer); \
  if (FAILED(got)) return got;               \
  return peer->call

HRESULT CPosPassThru::GetCapabilities(DWORD* c) { CVTB_PASS(GetCapabilities(c)); }
HRESULT CPosPassThru::CheckCapabilities(DWORD* c) { CVTB_PASS(CheckCapabilities(c)); }
HRESULT CPosPassThru::IsFormatSupported(const GUID* f) { CVTB_PASS(IsFormatSupported(f)); }
HRESULT CPosPassThru::QueryPreferredFormat(GUID* f) { CVTB_PASS(QueryPreferredFormat(f)); }
HRESULT CPosPassThru::GetTimeFormat(GUID* f) { CVTB_PASS(GetTimeFormat(f)); }
HRESULT CPosPassThru::IsUsingTimeFormat(const GUID* f) { CVTB_PASS(IsUsingTimeFormat(f)); }
HRESULT CPosPassThru::SetTimeFormat(const GUID* f) { CVTB_PASS(SetTimeFormat(f)); }
HRESULT CPosPassThru::GetDuration(LONGLONG* d) { CVTB_PASS(GetDuration(d)); }
HRESULT CPosPassThru::GetStopPosition(LONGLONG* s) { CVTB_PASS(GetStopPosition(s)); }
HRESULT CPosPassThru::GetCurrentPosition(LONGLONG* c) { CVTB_PASS(GetCurrentPosition(c)); }
HRESULT CPosPassThru::ConvertTimeFormat(LONGLONG* t, const GUID* tf, LONGLONG s, const GUID* sf) {
  CVTB_PASS(ConvertTimeFormat(t, tf, s, sf));
}
HRESULT CPosPassThru::SetPositions(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf) {
  CVTB_PASS(SetPositions(c, cf, s, sf));
}
HRESULT CPosPassThru::GetPositions(LONGLONG* c, LONGLONG* s) { CVTB_PASS(GetPositions(c, s)); }
HRESULT CPosPassThru::GetAvailable(LONGLONG* e, LONGLONG* l) { CVTB_PASS(GetAvailable(e, l)); }
HRESULT CPosPassThru::SetRate(double r) { CVTB_PASS(SetRate(r)); }
HRESULT CPosPassThru::GetRate(double* r) { CVTB_PASS(GetRate(r)); }
HRESULT CPosPassThru::GetPreroll(LONGLONG* p) { CVTB_PASS(GetPreroll(p)); }
#undef CVTB_PASS

// Upstream failures are returned unchanged and leave *length untouched.
HRESULT CPosPassThru::get_Duration(REFTIME* length) {
  if (length == nullptr) return E_POINTER;
  LONGLONG d = 0;
  const HRESULT hr = GetDuration(&d);
  if (SUCCEEDED(hr)) *length = static_cast<double>(d) * kSecondsPerUnit;
  return hr;
}

HRESULT CPosPassThru::put_CurrentPosition(REFTIME time) {
  // The cast truncates toward zero, so a fraction of a unit is dropped. NoPositioning on the stop
  // side leaves the upstream stop position as it is.
  LONGLONG at = static_cast<LONGLONG>(time * static_cast<double>(kUnitsPerSecond));
  return SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

HRESULT CPosPassThru::get_CurrentPosition(REFTIME* time) {
  if (time == nullptr) return E_POINTER;
  LONGLONG at = 0;
  const HRESULT hr = GetCurrentPosition(&at);
  if (SUCCEEDED(hr)) *time = static_cast<double>(at) * kSecondsPerUnit;
  return hr;
}

HRESULT CPosPassThru::get_StopTime(REFTIME* time) {
  if (time == nullptr) return E_POINTER;
  LONGLONG at = 0;
  const HRESULT hr = GetStopPosition(&at);
  if (SUCCEEDED(hr)) *time = static_cast<double>(at) * kSecondsPerUnit;
  return hr;
}

HRESULT CPosPassThru::put_StopTime(REFTIME time) {
  LONGLONG at = static_cast<LONGLONG>(time * static_cast<double>(kUnitsPerSecond));
  // This is the mirror of put_CurrentPosition: only the stop position moves, and the current
  // position is left alone.
  return SetPositions(nullptr, AM_SEEKING_NoPositioning, &at, AM_SEEKING_AbsolutePositioning);
}

// Upstream is never asked, so this reports zero even when there is no connection.
HRESULT CPosPassThru::get_PrerollTime(REFTIME* time) {
  if (time == nullptr) return E_POINTER;
  *time = 0;
  return S_OK;
}
// The preroll cannot be set through this interface, not even to zero.
HRESULT CPosPassThru::put_PrerollTime(REFTIME) { return E_NOTIMPL; }
HRESULT CPosPassThru::put_Rate(double rate) { return SetRate(rate); }
HRESULT CPosPassThru::get_Rate(double* rate) { return GetRate(rate); }

HRESULT CPosPassThru::CanSeekForward(LONG* can) {
  if (can == nullptr) return E_POINTER;
  // CheckCapabilities returns S_OK only when every requested bit is supported. -1 is the
  // automation TRUE. The method itself always succeeds, so an unconnected pin or a failing
  // upstream reads as 0, "cannot seek".
  DWORD caps = AM_SEEKING_CanSeekForwards;
  *can = CheckCapabilities(&caps) == S_OK ? -1 : 0;
  return S_OK;
}

HRESULT CPosPassThru::CanSeekBackward(LONG* can) {
  if (can == nullptr) return E_POINTER;
  DWORD caps = AM_SEEKING_CanSeekBackwards;
  *can = CheckCapabilities(&caps) == S_OK ? -1 : 0;
  return S_OK;
}
