/*
 * A DirectShow sink filter with a video and an audio input pin that hands each received sample to
 * a writer engine it owns. Connecting a pin passes its format through ConnectInput to the engine,
 * Pause from the stopped state starts the engine writing and Stop ends it. Each pin's end of
 * stream calls CheckComplete under a completion lock shared by both pins, which posts EC_COMPLETE
 * once, when every connected pin has ended.
 */
#include "AsfScribe.h"

#include <cstring>
#include <cwchar>

#include "dshow/MediaType.h"
#include "win32/Handle.h"

// ---- CXRenderedPin

CXRenderedPin::CXRenderedPin(LPCWSTR objectName, CAsfScribe* filter, CCritSec* lock,
                             HRESULT* result, LPCWSTR pinName)
    : CRenderedInputPin(objectName, filter, lock, result, pinName), m_pScribe(filter) {}

// Clears this pin's sent mark so the new run can complete again; a pin already at end of stream
// rechecks at once, or the graph would wait for an end that already came.
HRESULT CXRenderedPin::Run(REFERENCE_TIME start) {
  {
    CAutoLock done(m_pScribe->CompletionLock());
    m_bCompleteNotified = false;
    if (m_bAtEndOfStream) m_pScribe->CheckComplete();
  }
  return CBaseInputPin::Run(start);
}

// The receive lock orders this after any sample still being received on the pin; CheckStreaming
// refuses it while stopped or flushing, and a repeated end of stream changes nothing.
HRESULT CXRenderedPin::EndOfStream() {
  CAutoLock hold(&m_ReceiveLock);
  const HRESULT hr = CheckStreaming();
  if (hr == S_OK) {
    // Both pins' threads may end together: one of them completes the graph.
    CAutoLock done(m_pScribe->CompletionLock());
    if (!m_bAtEndOfStream) {
      m_bAtEndOfStream = true;
      m_pScribe->CheckComplete();
    }
  }
  return hr;
}

HRESULT CXRenderedPin::BeginFlush() {
  CAutoLock hold(m_pLock);
  return CRenderedInputPin::BeginFlush();
}

HRESULT CXRenderedPin::EndFlush() {
  CAutoLock hold(m_pLock);
  // Filter lock before completion lock, the same order as Run, so a flush cannot interleave with a
  // completion check.
  CAutoLock done(m_pScribe->CompletionLock());
  return CRenderedInputPin::EndFlush();
}

HRESULT CXRenderedPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

// Only a sample the base class accepts with S_OK reaches DeliverSample; the receive lock lets each
// pin deliver one sample at a time.
HRESULT CXRenderedPin::Receive(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  CAutoLock hold(&m_ReceiveLock);
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr == S_OK) hr = DeliverSample(sample);
  return hr;
}

// Tells upstream that Receive may block while the engine writes.
HRESULT CXRenderedPin::ReceiveCanBlock() { return S_OK; }

// Overridden by each pin; here a sample is accepted and dropped.
HRESULT CXRenderedPin::DeliverSample(IMediaSample*) { return S_OK; }

// ---- the pins

CVideoInputPin::CVideoInputPin(CAsfScribe* filter, CCritSec* lock, HRESULT* result)
    : CXRenderedPin(L"Video In", filter, lock, result, L"Video In") {}

HRESULT CVideoInputPin::CheckMediaType(const CMediaType* mt) {
  if (mt == nullptr) return E_POINTER;
  if (*mt->Type() != MEDIATYPE_Video || *mt->FormatType() != FORMAT_VideoInfo) return E_FAIL;
  // The engine copies the whole header: a missing or short block is refused here.
  if (VideoInfoOf(mt) == nullptr) return E_FAIL;
  // Planar and packed YUV and RGB 8 to 32 bits; any other subtype is refused.
  static const GUID* const kAccepted[] = {
      &MEDIASUBTYPE_IYUV,   &MEDIASUBTYPE_YV12,   &MEDIASUBTYPE_YUY2,  &MEDIASUBTYPE_UYVY,
      &MEDIASUBTYPE_YVYU,   &MEDIASUBTYPE_YVU9,   &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_RGB24,
      &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB555, &MEDIASUBTYPE_RGB8};
  for (const GUID* subtype : kAccepted)
    if (*mt->Subtype() == *subtype) return S_OK;
  return E_FAIL;
}

HRESULT CVideoInputPin::CompleteConnect(IPin* receivePin) {
  // The engine is set up before the base connect, so a format it rejects fails the connection.
  const HRESULT hr = m_pScribe->ConnectInput(1, m_mt);
  if (FAILED(hr)) return hr;
  return CXRenderedPin::CompleteConnect(receivePin);
}

HRESULT CVideoInputPin::DeliverSample(IMediaSample* sample) {
  return m_pScribe->Engine()->WriteVideoSample(sample);
}

CAudioInputPin::CAudioInputPin(CAsfScribe* filter, CCritSec* lock, HRESULT* result)
    : CXRenderedPin(L"Audio In", filter, lock, result, L"Audio In") {}

HRESULT CAudioInputPin::CheckMediaType(const CMediaType* mt) {
  if (mt == nullptr) return E_POINTER;
  if (*mt->Type() != MEDIATYPE_Audio || *mt->Subtype() != MEDIASUBTYPE_PCM ||
      *mt->FormatType() != FORMAT_WaveFormatEx)
    return E_FAIL;
  return WaveFormatOf(mt) != nullptr ? S_OK : E_FAIL;
}

HRESULT CAudioInputPin::CompleteConnect(IPin* receivePin) {
  const HRESULT hr = m_pScribe->ConnectInput(2, m_mt);
  if (FAILED(hr)) return hr;
  return CXRenderedPin::CompleteConnect(receivePin);
}

HRESULT CAudioInputPin::DeliverSample(IMediaSample* sample) {
  return m_pScribe->Engine()->WriteAudioSample(sample);
}

// ---- CAsfScribe

namespace {

const AMOVIESETUP_MEDIATYPE kPinTypes = {&GUID_NULL, &MEDIASUBTYPE_NULL};
// Both registered pins declare a single media type of null major and subtype.
const AMOVIESETUP_PIN kPins[] = {
    {L"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Output", 1, &kPinTypes},
    {L"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Output", 1, &kPinTypes},
};

}  // namespace

// MERIT_DO_NOT_USE keeps automatic graph building from choosing this filter; it must be added by
// hand.
const AMOVIESETUP_FILTER kAsfScribeSetup = {&CLSID_AsfScribe, kAsfScribeName, MERIT_DO_NOT_USE, 2,
                                            kPins};

CUnknown* CAsfScribe::CreateInstance(LPUNKNOWN outer, HRESULT* result) {
  auto* filter = new (std::nothrow) CAsfScribe(outer, result);
  if (filter == nullptr && result != nullptr) *result = E_OUTOFMEMORY;
  return filter;
}

CAsfScribe::CAsfScribe(LPUNKNOWN outer, HRESULT* result)
    : CBaseFilter(nullptr, outer, &m_Lock, CLSID_AsfScribe) {
  HRESULT hr = S_OK;
  m_pVideoPin.reset(new (std::nothrow) CVideoInputPin(this, &m_Lock, &hr));
  m_pAudioPin.reset(new (std::nothrow) CAudioInputPin(this, &m_Lock, &hr));
  m_pEngine.reset(new (std::nothrow) CWriterEngine(this));
  // Pin constructors' hr is not checked: only a failed allocation makes the result E_OUTOFMEMORY.
  if (result != nullptr) *result = m_pVideoPin && m_pAudioPin && m_pEngine ? S_OK : E_OUTOFMEMORY;
}

CAsfScribe::~CAsfScribe() {
  // The position pass-through goes first, as it was built on the video pin.
  m_pPosition.reset();
  m_pVideoPin.reset();
  m_pAudioPin.reset();
  m_pEngine.reset();
}

HRESULT CAsfScribe::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IMediaPosition || iid == IID_IMediaSeeking) {
    CAutoLock hold(&m_Lock);
    // Made on first query under the filter lock and passing seeking to the video pin's upstream; a
    // failed construction is dropped so a later query tries again.
    if (m_pPosition == nullptr) {
      HRESULT hr = S_OK;
      m_pPosition.reset(new (std::nothrow)
                            CPosPassThru(nullptr, GetOwner(), &hr, m_pVideoPin.get()));
      if (m_pPosition == nullptr) return E_OUTOFMEMORY;
      if (FAILED(hr)) {
        m_pPosition.reset();
        return hr;
      }
    }
    return m_pPosition->NonDelegatingQueryInterface(iid, object);
  }
  if (iid == IID_IFileSinkFilter) return GetInterface(static_cast<IFileSinkFilter*>(this), object);
  return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

int CAsfScribe::GetPinCount() { return 2; }

CBasePin* CAsfScribe::GetPin(int n) {
  if (n == 0) return m_pVideoPin.get();
  if (n == 1) return m_pAudioPin.get();
  return nullptr;
}

const AMOVIESETUP_FILTER* CAsfScribe::GetSetupData() { return &kAsfScribeSetup; }

HRESULT CAsfScribe::Stop() {
  CAutoLock hold(&m_Lock);
  m_pEngine->EndWriting();
  return CBaseFilter::Stop();
}

HRESULT CAsfScribe::Pause() {
  CAutoLock hold(&m_Lock);
  // Both inputs must be connected; writing begins only when pausing out of Stopped, so pausing a
  // running graph leaves the file open.
  if (!IsVideoConnected() || !IsAudioConnected()) return E_UNEXPECTED;
  if (m_State == State_Stopped) {
    const HRESULT hr = m_pEngine->BeginWriting();
    if (FAILED(hr)) return hr;
  }
  return CBaseFilter::Pause();
}

HRESULT CAsfScribe::Run(REFERENCE_TIME start) {
  CAutoLock hold(&m_Lock);
  return CBaseFilter::Run(start);
}

HRESULT CAsfScribe::SetFileName(LPCWSTR name, const AM_MEDIA_TYPE*) {
  if (name == nullptr) return E_POINTER;
  // Checked before locking: with MAX_PATH of 260, a name of 260 characters is refused, as it
  // leaves no room for the terminator.
  if (std::wcslen(name) >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  CAutoLock hold(&m_Lock);
  m_pEngine->SetFileName(name);
  return S_OK;
}

HRESULT CAsfScribe::GetCurFile(LPWSTR* name, AM_MEDIA_TYPE* mt) {
  if (name == nullptr) return E_POINTER;
  *name = nullptr;
  if (mt != nullptr) std::memset(mt, 0, sizeof(AM_MEDIA_TYPE));
  CAutoLock hold(&m_Lock);
  const wchar_t* stored = m_pEngine->FileName();
  // Counts the terminator too; the caller frees the copy with CoTaskMemFree.
  const size_t bytes = (std::wcslen(stored) + 1) * sizeof(wchar_t);
  *name = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*name == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*name, stored, bytes);
  return S_OK;
}

HRESULT CAsfScribe::ConnectInput(int kind, const CMediaType& mt) {
  // Any kind other than 1 is treated as audio.
  if (kind == 1) {
    const VIDEOINFOHEADER* vih = VideoInfoOf(&mt);
    return vih != nullptr ? m_pEngine->SetVideoInput(mt.subtype, vih) : E_FAIL;
  }
  const WAVEFORMATEX* wf = WaveFormatOf(&mt);
  return wf != nullptr ? m_pEngine->SetAudioInput(mt.subtype, wf) : E_FAIL;
}

void CAsfScribe::CheckComplete() {
  CAutoLock done(&m_CompletionLock);
  for (CXRenderedPin* pin : {static_cast<CXRenderedPin*>(m_pVideoPin.get()),
                             static_cast<CXRenderedPin*>(m_pAudioPin.get())}) {
    // An unconnected pin does not hold completion back. Example: video ended, audio connected but
    // running, so it returns; when audio ends, the next call posts EC_COMPLETE and marks both
    // pins.
    if (pin->IsConnected() && !pin->AtEndOfStream()) return;
    if (pin->CompletionSent()) return;
  }
  NotifyEvent(EC_COMPLETE, S_OK, 0);
  m_pVideoPin->MarkCompletionSent();
  m_pAudioPin->MarkCompletionSent();
}

const VIDEOINFOHEADER* CAsfScribe::VideoFormat() const {
  // Null until the video pin is connected.
  return IsVideoConnected() ? VideoInfoOf(&m_pVideoPin->CurrentMediaType()) : nullptr;
}
