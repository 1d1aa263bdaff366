// Push sources and their stream threads.
#include "dshow/Source.h"

#include <algorithm>

CSource::CSource(LPCWSTR name, LPUNKNOWN outer, CLSID clsid, HRESULT* result)
    : CBaseFilter(name, outer, &m_cStateLock, clsid, result) {}

CSource::~CSource() {
  // Each stream removes itself from the table as it is deleted.
  while (!m_paStreams.empty()) delete m_paStreams.back();
}

int CSource::GetPinCount() {
  CAutoLock hold(&m_cStateLock);
  return static_cast<int>(m_paStreams.size());
}

CBasePin* CSource::GetPin(int n) {
  CAutoLock hold(&m_cStateLock);
  // An index out of range gives null and not an error.
  if (n < 0 || n >= static_cast<int>(m_paStreams.size())) return nullptr;
  return m_paStreams[static_cast<size_t>(n)];
}

HRESULT CSource::AddPin(CSourceStream* stream) {
  CAutoLock hold(&m_cStateLock);
  // There is no duplicate check. Each stream adds itself once, from its constructor.
  m_paStreams.push_back(stream);
  return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* stream) {
  CAutoLock hold(&m_cStateLock);
  auto it = std::find(m_paStreams.begin(), m_paStreams.end(), stream);
  // S_FALSE means the stream was not in the table; the table is unchanged.
  if (it == m_paStreams.end()) return S_FALSE;
  m_paStreams.erase(it);
  return S_OK;
}

CSourceStream::CSourceStream(LPCWSTR objectName, HRESULT* result, CSource* filter, LPCWSTR pinName)
    : CBaseOutputPin(objectName, filter, filter->pStateLock(), result, pinName), m_pFilter(filter) {
  // The filter owns the stream from here, and its destructor deletes every stream it has.
  filter->AddPin(this);
}

CSourceStream::~CSourceStream() {
  // The stop flag is set before the join, so the processing loop exits. Unregistering comes last,
  // after the thread no longer uses the stream.
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  m_pFilter->RemovePin(this);
}

HRESULT CSourceStream::Active() {
  CAutoLock hold(m_pFilter->pStateLock());
  if (!IsConnected()) return S_FALSE;
  // A thread that is still running means the stream is already active, so a second Active does
  // nothing.
  if (m_thread.joinable()) return S_OK;
  const HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  // The flag is cleared before the thread starts, or the loop would exit at once. The thread
  // captures `this`, so Inactive or the destructor must join it before the stream is freed.
  m_stop = false;
  m_thread = std::thread([this] { ThreadProc(); });
  return S_OK;
}

HRESULT CSourceStream::Inactive() {
  CAutoLock hold(m_pFilter->pStateLock());
  if (!IsConnected()) return S_FALSE;
  // Stop is flagged before the decommit that wakes a thread blocked in GetDeliveryBuffer. The join
  // then makes sure no FillBuffer runs once Inactive returns.
  m_stop = true;
  // Decommitting wakes a thread waiting for a buffer.
  const HRESULT hr = CBaseOutputPin::Inactive();
  if (m_thread.joinable()) m_thread.join();
  return hr;
}

void CSourceStream::ThreadProc() {
  // If OnThreadCreate fails, downstream still gets an end-of-stream and the graph gets
  // EC_ERRORABORT with that code. OnThreadDestroy runs on both paths.
  HRESULT hr = OnThreadCreate();
  if (SUCCEEDED(hr)) {
    OnThreadStartPlay();
    DoBufferProcessingLoop();
  } else {
    DeliverEndOfStream();
    m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
  }
  OnThreadDestroy();
}

HRESULT CSourceStream::DoBufferProcessingLoop() {
  while (!m_stop) {
    IMediaSample* sample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) return S_OK;  // decommitted: the filter is stopping
    hr = FillBuffer(sample);
    // S_OK delivers the sample. S_FALSE is a normal end: end-of-stream only. Any other code ends
    // the stream and raises EC_ERRORABORT. Each path releases the sample exactly once.
    if (hr == S_OK) {
      hr = Deliver(sample);
      sample->Release();
      // Downstream refused (stopped, flushing or failed): this run is over.
      if (hr != S_OK) return S_OK;
    } else if (hr == S_FALSE) {
      sample->Release();
      DeliverEndOfStream();
      return S_OK;
    } else {
      sample->Release();
      DeliverEndOfStream();
      m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
      return hr;
    }
  }
  return S_OK;
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* mt) {
  CAutoLock hold(m_pFilter->pStateLock());
  CMediaType mine;
  if (FAILED(GetMediaType(&mine))) return E_INVALIDARG;
  // Only the one type from GetMediaType is accepted, compared exactly.
  return mine == *mt ? S_OK : E_INVALIDARG;
}

HRESULT CSourceStream::GetMediaType(int position, CMediaType* mt) {
  if (position < 0) return E_INVALIDARG;
  // There is a single offered type, at position 0; later positions end the enumeration.
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return GetMediaType(mt);
}

// Unless a subclass overrides this, the stream offers no type and CheckMediaType rejects every
// type.
HRESULT CSourceStream::GetMediaType(CMediaType*) { return E_UNEXPECTED; }
