// The renderer base.
#include "dshow/Renderer.h"

#include <chrono>

// ---- CRendererInputPin

CRendererInputPin::CRendererInputPin(CBaseRenderer* renderer, HRESULT* result, LPCWSTR pinName)
    : CBaseInputPin(L"renderer input", renderer, renderer->InterfaceLock(), result, pinName),
      renderer_(renderer) {}

// The pin holds no type policy of its own, and the renderer decides on every type.
HRESULT CRendererInputPin::CheckMediaType(const CMediaType* mt) {
  return renderer_->CheckMediaType(mt);
}

HRESULT CRendererInputPin::SetMediaType(const CMediaType* mt) {
  // The base pin records the type first, so the renderer's hook sees only types the base accepted.
  const HRESULT hr = CBaseInputPin::SetMediaType(mt);
  if (FAILED(hr)) return hr;
  return renderer_->SetMediaType(mt);
}

HRESULT CRendererInputPin::CompleteConnect(IPin* receivePin) {
  // The renderer's hook runs before the base pin completes. A refusal from the renderer leaves the
  // base connection uncompleted, and the renderer's error is returned.
  const HRESULT hr = renderer_->CompleteConnect(receivePin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CRendererInputPin::BreakConnect() {
  // The renderer releases its side first. Only the base pin's result is returned.
  renderer_->BreakConnect();
  return CBaseInputPin::BreakConnect();
}

// CBaseRenderer::Receive calls back into CBaseInputPin::Receive for the pin's own checks before it
// takes the sample.
HRESULT CRendererInputPin::Receive(IMediaSample* sample) { return renderer_->Receive(sample); }
HRESULT CRendererInputPin::EndOfStream() { return renderer_->EndOfStream(); }

HRESULT CRendererInputPin::BeginFlush() {
  // The base pin must enter flushing before the renderer wakes its waiters, so that ShouldStop is
  // already true when they recheck and they return instead of waiting again.
  CBaseInputPin::BeginFlush();
  return renderer_->BeginFlush();
}

HRESULT CRendererInputPin::EndFlush() {
  // The renderer clears its flags while the pin is still flushing, so the first sample after the
  // flush is again treated as a first sample.
  renderer_->EndFlush();
  return CBaseInputPin::EndFlush();
}

HRESULT CRendererInputPin::Active() { return CBaseInputPin::Active(); }
HRESULT CRendererInputPin::Inactive() { return CBaseInputPin::Inactive(); }

// ---- CBaseRenderer

CBaseRenderer::CBaseRenderer(REFCLSID clsid, LPCWSTR name, LPUNKNOWN outer, HRESULT* result)
    : CBaseFilter(name, outer, &m_InterfaceLock, clsid, result) {}

CBaseRenderer::~CBaseRenderer() = default;

// The pin is created lazily under the interface lock, so concurrent first calls share one pin. The
// constructor's HRESULT is not checked.
CRendererInputPin* CBaseRenderer::InputPin() {
  CAutoLock hold(&m_InterfaceLock);
  if (!m_pInputPin) {
    HRESULT hr = S_OK;
    m_pInputPin = std::make_unique<CRendererInputPin>(this, &hr, L"In");
  }
  return m_pInputPin.get();
}

CBasePin* CBaseRenderer::GetPin(int n) { return n == 0 ? InputPin() : nullptr; }

HRESULT CBaseRenderer::NonDelegatingQueryInterface(REFIID iid, void** object) {
  // The pass-through is created on the first seeking request, aggregated under the filter's owner
  // and bound to the input pin. The lock covers only creation, so the query itself runs unlocked.
  if (iid == IID_IMediaSeeking || iid == IID_IMediaPosition) {
    {
      CAutoLock hold(&m_InterfaceLock);
      if (!m_pPosition) {
        HRESULT hr = S_OK;
        m_pPosition =
            std::make_unique<CPosPassThru>(L"renderer position", GetOwner(), &hr, InputPin());
      }
    }
    return m_pPosition->NonDelegatingQueryInterface(iid, object);
  }
  return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

bool CBaseRenderer::ShouldStop() const {
  // This is true when the filter is stopped or the input pin is flushing. Receive and WaitUntil
  // use it to abandon a wait, and they call it while holding m_RendererLock.
  return m_State == State_Stopped || (m_pInputPin && m_pInputPin->IsFlushing());
}

HRESULT CBaseRenderer::Stop() {
  CAutoLock hold(&m_InterfaceLock);
  bool wasActive = false;
  {
    std::lock_guard<std::mutex> state(m_RendererLock);
    // The state changes under m_RendererLock and every waiter is woken, so a Receive held in
    // Paused or waiting on the clock sees Stopped and returns before the pin is deactivated.
    wasActive = m_State != State_Stopped;
    m_State = State_Stopped;
    m_StateChanged.notify_all();
  }
  // The pin goes inactive after every wait in Receive was woken.
  if (wasActive && InputPin()->IsConnected()) InputPin()->Inactive();
  // m_bStreaming pairs each OnStartStreaming with exactly one OnStopStreaming, even when Stop is
  // called twice.
  if (m_bStreaming) {
    m_bStreaming = false;
    OnStopStreaming();
  }
  std::lock_guard<std::mutex> state(m_RendererLock);
  // The flags are reset, so the next Pause waits for a new first sample and a new end-of-stream.
  m_bHaveFirstSample = false;
  m_bEOS = false;
  m_bEOSDelivered = false;
  return S_OK;
}

HRESULT CBaseRenderer::Pause() {
  CAutoLock hold(&m_InterfaceLock);
  // Work is done only when leaving Stopped. Going from Running to Paused just changes the state,
  // which makes Receive hold the next sample.
  const bool wasStopped = m_State == State_Stopped;
  if (wasStopped) {
    {
      std::lock_guard<std::mutex> state(m_RendererLock);
      m_bHaveFirstSample = false;
      m_bEOS = false;
      m_bEOSDelivered = false;
    }
    if (InputPin()->IsConnected()) {
      const HRESULT hr = InputPin()->Active();
      // If activation fails, the state stays Stopped and streaming is not started.
      if (FAILED(hr)) return hr;
    }
    if (!m_bStreaming) {
      m_bStreaming = true;
      OnStartStreaming();
    }
  }
  std::lock_guard<std::mutex> state(m_RendererLock);
  m_State = State_Paused;
  m_StateChanged.notify_all();
  return S_OK;
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME start) {
  CAutoLock hold(&m_InterfaceLock);
  // Running from Stopped goes through Pause first, so the pin is active and streaming has begun
  // before the clock start is recorded.
  if (m_State == State_Stopped) {
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  bool completeNow = false;
  {
    std::lock_guard<std::mutex> state(m_RendererLock);
    m_tStart = start;
    m_State = State_Running;
    // An end-of-stream that arrived while paused is reported now. SendEndOfStream rechecks under
    // the lock, so it is still delivered only once.
    completeNow = m_bEOS && !m_bEOSDelivered;
    m_StateChanged.notify_all();
  }
  // The pin hears about Run only after the state is Running, so samples it passes on are not held
  // as paused.
  if (InputPin()->IsConnected()) InputPin()->Run(start);
  if (completeNow) SendEndOfStream();
  return S_OK;
}

HRESULT CBaseRenderer::GetState(DWORD milliseconds, FILTER_STATE* state) {
  if (state == nullptr) return E_POINTER;
  std::unique_lock<std::mutex> hold(m_RendererLock);
  // Only a pause is transitional. It completes when a first sample or end-of-stream arrives, or
  // when there is no connected input to wait for. Running and Stopped are always ready.
  auto ready = [this] {
    return m_State != State_Paused || m_bHaveFirstSample || m_bEOS || !m_pInputPin ||
           !m_pInputPin->IsConnected();
  };
  if (milliseconds == INFINITE)
    m_StateChanged.wait(hold, ready);
  else
    m_StateChanged.wait_for(hold, std::chrono::milliseconds(milliseconds), ready);
  *state = m_State;
  // If the wait times out while paused with no sample, this returns VFW_S_STATE_INTERMEDIATE and
  // *state still reads State_Paused.
  return ready() ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

REFERENCE_TIME CBaseRenderer::StreamTimeNow() {
  // -1 means "no time": WaitUntil treats any negative value as already due.
  if (m_pClock == nullptr || m_State != State_Running) return -1;
  REFERENCE_TIME now = 0;
  m_pClock->GetTime(&now);
  // Stream time is the clock time minus the start that Run received, so a sample stamped 0 is due
  // at that start.
  return now - m_tStart;
}

// The caller must hold `hold` on m_RendererLock. The method returns false when stopped or
// flushing, and true once the stream time is reached. A pause during the wait blocks until the
// state changes again.
bool CBaseRenderer::WaitUntil(std::unique_lock<std::mutex>& hold, REFERENCE_TIME streamTime) {
  for (;;) {
    if (ShouldStop()) return false;
    if (m_State != State_Running) {
      m_StateChanged.wait(hold);
      continue;
    }
    const REFERENCE_TIME now = StreamTimeNow();
    // Without a clock, the sample renders at once. Otherwise the wait below lasts (streamTime -
    // now) / 10 + 1 microseconds: 25,000 units ahead gives 2,501 µs. The +1 keeps a gap under 10
    // units from becoming a zero wait, and a state change cuts the wait short.
    if (now < 0 || now >= streamTime) return true;
    // The clock is in 100 ns units.
    m_StateChanged.wait_for(hold, std::chrono::microseconds((streamTime - now) / 10 + 1));
  }
}

// The default S_FALSE makes Receive wait for the sample's start time. An override returning S_OK
// renders at once.
HRESULT CBaseRenderer::ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) {
  return S_FALSE;
}

HRESULT CBaseRenderer::Receive(IMediaSample* sample) {
  CRendererInputPin* pin = InputPin();
  // The base pin's checks, such as flushing or a wrong state, come first. Any non-S_OK result goes
  // back to upstream unchanged.
  HRESULT hr = pin->CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  {
    std::unique_lock<std::mutex> hold(m_RendererLock);
    // Samples after end-of-stream are rejected until EndFlush, or a Pause from Stopped, clears
    // m_bEOS.
    if (m_bEOS) return VFW_E_SAMPLE_REJECTED_EOS;
    if (!m_bHaveFirstSample) {
      // OnReceiveFirstSample runs under m_RendererLock. The notification lets a GetState that is
      // waiting on the pause complete.
      m_bHaveFirstSample = true;
      OnReceiveFirstSample(sample);
      m_StateChanged.notify_all();
    }
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    // The last stop time is kept, so EndOfStream waits until the final sample's end before
    // reporting completion.
    if (timed) m_tLastStop = stop;
    // A paused renderer holds the sample until it runs.
    while (!ShouldStop() && m_State == State_Paused) m_StateChanged.wait(hold);
    // A stop returns VFW_E_WRONG_STATE, and a flush returns S_FALSE, so upstream can tell them
    // apart.
    if (ShouldStop()) return m_State == State_Stopped ? VFW_E_WRONG_STATE : S_FALSE;
    if (ShouldDrawSampleNow(sample, &start, &stop) != S_OK && timed && m_pClock != nullptr) {
      if (!WaitUntil(hold, start)) return m_State == State_Stopped ? VFW_E_WRONG_STATE : S_FALSE;
    }
  }
  // Rendering happens after the lock is released, so a slow DoRenderSample does not block Stop,
  // Pause or GetState.
  return DoRenderSample(sample);
}

bool CBaseRenderer::WaitForEndOfStream() {
  std::unique_lock<std::mutex> hold(m_RendererLock);
  return WaitUntil(hold, m_tLastStop);
}

HRESULT CBaseRenderer::EndOfStream() {
  // End-of-stream is refused when the pin is not streaming, for example when stopped or flushing.
  const HRESULT hr = InputPin()->CheckStreamingState();
  if (hr != S_OK) return hr;
  bool running = false;
  {
    std::lock_guard<std::mutex> hold(m_RendererLock);
    // A repeated end-of-stream is accepted but ignored.
    if (m_bEOS) return S_OK;
    m_bEOS = true;
    running = m_State == State_Running;
    m_StateChanged.notify_all();
  }
  // Paused, the end is reported when the graph runs.
  if (running && WaitForEndOfStream()) SendEndOfStream();
  return S_OK;
}

void CBaseRenderer::SendEndOfStream() {
  {
    std::lock_guard<std::mutex> hold(m_RendererLock);
    // Completion is delivered once per stream. When not running it is deferred, and Run delivers
    // it.
    if (m_bEOSDelivered || m_State != State_Running) return;
    m_bEOSDelivered = true;
  }
  // The event is sent outside the lock, so an event sink that calls back into the filter cannot
  // deadlock on m_RendererLock.
  NotifyEvent(EC_COMPLETE, S_OK, 0);
}

HRESULT CBaseRenderer::BeginFlush() {
  // This only wakes waiters. The pin's flushing flag, already set, is what makes them return.
  std::lock_guard<std::mutex> hold(m_RendererLock);
  m_StateChanged.notify_all();
  return S_OK;
}

HRESULT CBaseRenderer::EndFlush() {
  std::lock_guard<std::mutex> hold(m_RendererLock);
  m_bHaveFirstSample = false;
  m_bEOS = false;
  m_bEOSDelivered = false;
  // The last stop time is cleared, so a later end-of-stream does not wait on a sample that was
  // flushed.
  m_tLastStop = 0;
  return S_OK;
}
