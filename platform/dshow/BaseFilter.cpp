// Filter and pin bases, and the pin and media-type enumerators they hand out.
#include "dshow/BaseFilter.h"

#include <cwchar>
#include <vector>

#include "com/ComPtr.h"
#include "com/Object.h"

namespace {

// Snapshot of a filter's pins, each holding a reference.
class PinEnumerator final : public ComObject<IEnumPins> {
 public:
  // The filter reference keeps its pins alive, because each pin's AddRef and Release go to the
  // filter; the stored pins take no reference of their own.
  explicit PinEnumerator(CBaseFilter* filter) : ComObject(IID_IEnumPins), filter_(filter) {
    filter_->AddRef();
    for (int i = 0, n = filter->GetPinCount(); i < n; ++i)
      if (CBasePin* pin = filter->GetPin(i)) pins_.push_back(pin);
  }
  // Hands out up to count pins, each AddRef'd for the caller; fetched may be null only when asking
  // for one pin. Returning fewer than count gives S_FALSE.
  HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) override {
    if (pins == nullptr) return E_POINTER;
    if (fetched == nullptr && count > 1) return E_INVALIDARG;
    ULONG got = 0;
    while (got < count && next_ < pins_.size()) {
      pins[got] = pins_[next_++];
      pins[got]->AddRef();
      ++got;
    }
    if (fetched != nullptr) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  // Skipping past the end stops at the end and returns S_FALSE. With 2 pins at position 1, Skip(5)
  // leaves the position at 2.
  HRESULT Skip(ULONG count) override {
    next_ += count;
    if (next_ > pins_.size()) {
      next_ = pins_.size();
      return S_FALSE;
    }
    return S_OK;
  }
  HRESULT Reset() override {
    // A filter whose pins changed is read again.
    pins_.clear();
    for (int i = 0, n = filter_->GetPinCount(); i < n; ++i)
      if (CBasePin* pin = filter_->GetPin(i)) pins_.push_back(pin);
    next_ = 0;
    return S_OK;
  }
  // The copy reads the filter's current pins afresh and takes over the position, so its list can
  // differ from this one if the pins changed.
  HRESULT Clone(IEnumPins** copy) override {
    if (copy == nullptr) return E_POINTER;
    auto* c = new PinEnumerator(filter_);
    c->next_ = next_;
    *copy = c;
    return S_OK;
  }

 private:
  // Gives back the filter reference taken in the constructor.
  ~PinEnumerator() { filter_->Release(); }
  CBaseFilter* filter_;
  std::vector<CBasePin*> pins_;
  size_t next_ = 0;
};

class MediaTypeEnumerator final : public ComObject<IEnumMediaTypes> {
 public:
  // Holds a reference on the pin, and through it on its filter, while enumerating.
  explicit MediaTypeEnumerator(CBasePin* pin) : ComObject(IID_IEnumMediaTypes), pin_(pin) {
    pin_->AddRef();
  }
  // Types are read from the pin on each call rather than snapshotted. The first result other than
  // S_OK from GetMediaType ends the list, and each returned type is a new copy that the caller
  // frees.
  HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
    if (types == nullptr) return E_POINTER;
    if (fetched == nullptr && count > 1) return E_INVALIDARG;
    ULONG got = 0;
    while (got < count) {
      CMediaType mt;
      if (pin_->GetMediaType(position_, &mt) != S_OK) break;
      ++position_;
      types[got] = CreateMediaType(&mt);
      if (types[got] == nullptr) break;
      ++got;
    }
    if (fetched != nullptr) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  // Skip only moves the position; running past the end shows up as S_FALSE from the next call to
  // Next.
  HRESULT Skip(ULONG count) override {
    position_ += static_cast<int>(count);
    return S_OK;
  }
  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumMediaTypes** copy) override {
    if (copy == nullptr) return E_POINTER;
    auto* c = new MediaTypeEnumerator(pin_);
    c->position_ = position_;
    *copy = c;
    return S_OK;
  }

 private:
  ~MediaTypeEnumerator() { pin_->Release(); }
  CBasePin* pin_;
  int position_ = 0;
};

// Copies at most size - 1 characters and always terminates the string, so a name longer than the
// buffer is cut.
void CopyName(const std::wstring& name, WCHAR* out, size_t size) {
  const size_t n = std::min(name.size(), size - 1);
  std::wmemcpy(out, name.c_str(), n);
  out[n] = 0;
}

}  // namespace

// ---- CBaseFilter

CBaseFilter::CBaseFilter(LPCWSTR name, LPUNKNOWN outer, CCritSec* lock, REFCLSID clsid,
                         HRESULT* result)
    : CUnknown(name, outer, result), m_clsid(clsid), m_pLock(lock) {}

// Releases the clock reference taken in SetSyncSource.
CBaseFilter::~CBaseFilter() {
  if (m_pClock != nullptr) m_pClock->Release();
}

// IMediaFilter and IPersist are answered with the IBaseFilter pointer, which derives from both.
HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IBaseFilter || iid == IID_IMediaFilter || iid == IID_IPersist)
    return GetInterface(static_cast<IBaseFilter*>(this), object);
  if (iid == IID_IAMovieSetup) return GetInterface(static_cast<IAMovieSetup*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = m_clsid;
  return S_OK;
}

// Each connected pin is deactivated. The first failure is returned, but the remaining pins are
// still deactivated and the state becomes Stopped regardless.
HRESULT CBaseFilter::Stop() {
  CAutoLock hold(m_pLock);
  HRESULT result = S_OK;
  if (m_State != State_Stopped) {
    for (int i = 0, n = GetPinCount(); i < n; ++i) {
      CBasePin* pin = GetPin(i);
      if (pin != nullptr && pin->IsConnected()) {
        const HRESULT hr = pin->Inactive();
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
      }
    }
  }
  m_State = State_Stopped;
  return result;
}

// Leaving Stopped activates each connected pin, which for output pins commits their allocators. A
// pin failure returns at once with the state unchanged; going from Running to Paused only changes
// the state.
HRESULT CBaseFilter::Pause() {
  CAutoLock hold(m_pLock);
  if (m_State == State_Stopped) {
    for (int i = 0, n = GetPinCount(); i < n; ++i) {
      CBasePin* pin = GetPin(i);
      if (pin != nullptr && pin->IsConnected()) {
        const HRESULT hr = pin->Active();
        if (FAILED(hr)) return hr;
      }
    }
  }
  m_State = State_Paused;
  return S_OK;
}

// start is recorded first. From Stopped, the filter passes through Pause, so its pins are active
// before they are told to run.
HRESULT CBaseFilter::Run(REFERENCE_TIME start) {
  CAutoLock hold(m_pLock);
  m_tStart = start;
  if (m_State == State_Stopped) {
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  // Pins are told to run only on the change into Running; a repeated Run just records the new
  // start.
  if (m_State != State_Running) {
    for (int i = 0, n = GetPinCount(); i < n; ++i) {
      CBasePin* pin = GetPin(i);
      if (pin != nullptr && pin->IsConnected()) {
        const HRESULT hr = pin->Run(start);
        if (FAILED(hr)) return hr;
      }
    }
  }
  m_State = State_Running;
  return S_OK;
}

// The state is returned at once, and the timeout is not used.
HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (state == nullptr) return E_POINTER;
  *state = m_State;
  return S_OK;
}

// The new clock is AddRef'd before the old one is released, so setting the clock already held
// keeps it alive; null clears the clock.
HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock) {
  CAutoLock hold(m_pLock);
  if (clock != nullptr) clock->AddRef();
  if (m_pClock != nullptr) m_pClock->Release();
  m_pClock = clock;
  return S_OK;
}

// The caller gets its own reference, or null with S_OK when no clock is set.
HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (clock == nullptr) return E_POINTER;
  CAutoLock hold(m_pLock);
  *clock = m_pClock;
  if (m_pClock != nullptr) m_pClock->AddRef();
  return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** pins) {
  if (pins == nullptr) return E_POINTER;
  *pins = new PinEnumerator(this);
  return S_OK;
}

// Pins are matched by exact name, and the pin found is returned with a reference.
HRESULT CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (id == nullptr || pin == nullptr) return E_POINTER;
  *pin = nullptr;
  CAutoLock hold(m_pLock);
  for (int i = 0, n = GetPinCount(); i < n; ++i) {
    CBasePin* p = GetPin(i);
    if (p != nullptr && p->Name() == id) {
      *pin = p;
      p->AddRef();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

// The name is truncated to MAX_FILTER_NAME. The graph pointer comes with a reference the caller
// must release.
HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (info == nullptr) return E_POINTER;
  CopyName(m_Name, info->achName, MAX_FILTER_NAME);
  info->pGraph = m_pGraph;
  if (m_pGraph != nullptr) m_pGraph->AddRef();
  return S_OK;
}

// A null graph means leaving the graph: the sink is cleared, so no event can be posted. The graph
// itself is not AddRef'd.
HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  CAutoLock hold(m_pLock);
  m_pGraph = graph;
  m_pSink = nullptr;
  if (graph != nullptr) {
    IMediaEventSink* sink = nullptr;
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
      m_pSink = sink;
      sink->Release();  // the graph outlives its filters' membership
    }
  }
  m_Name = name != nullptr ? name : L"";
  return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

// Registers through the system filter mapper using the setup data; a filter without setup data
// gives S_FALSE.
HRESULT CBaseFilter::Register() {
  const AMOVIESETUP_FILTER* setup = GetSetupData();
  if (setup == nullptr) return S_FALSE;
  CComPtr<IFilterMapper2> mapper;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFilterMapper2, reinterpret_cast<void**>(&mapper));
  if (FAILED(hr)) return hr;
  // REGFILTER2 version 1 carries the merit, pin count and pin descriptions.
  REGFILTER2 data{1, setup->dwMerit, setup->nPins, setup->lpPin};
  return mapper->RegisterFilter(*setup->clsID, setup->strName, nullptr, nullptr, nullptr, &data);
}

HRESULT CBaseFilter::Unregister() {
  const AMOVIESETUP_FILTER* setup = GetSetupData();
  if (setup == nullptr) return S_FALSE;
  CComPtr<IFilterMapper2> mapper;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFilterMapper2, reinterpret_cast<void**>(&mapper));
  if (FAILED(hr)) return hr;
  return mapper->UnregisterFilter(nullptr, nullptr, *setup->clsID);
}

// Events go to the graph's IMediaEventSink, and with no graph joined the call gives E_NOTIMPL. For
// EC_COMPLETE, the second parameter is always this filter, whatever the caller passed.
HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
  IMediaEventSink* sink = m_pSink;
  if (sink == nullptr) return E_NOTIMPL;
  if (code == EC_COMPLETE) param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
  return sink->Notify(code, param1, param2);
}

// The media type is not used; the graph reconnects the pin and negotiates the type again.
HRESULT CBaseFilter::ReconnectPin(IPin* pin, const AM_MEDIA_TYPE*) {
  if (m_pGraph == nullptr) return VFW_E_NOT_IN_GRAPH;
  return m_pGraph->Reconnect(pin);
}

// ---- CBasePin

CBasePin::CBasePin(LPCWSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT*,
                   LPCWSTR pinName, PIN_DIRECTION dir)
    : CUnknown(objectName, nullptr),
      m_pName(pinName != nullptr ? pinName : L""),
      m_dir(dir),
      m_pLock(lock),
      m_pFilter(filter) {}

// Releases the peer reference taken when connecting.
CBasePin::~CBasePin() {
  if (m_Connected != nullptr) m_Connected->Release();
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IPin) return GetInterface(static_cast<IPin*>(this), object);
  if (iid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), object);
  // IUnknown is answered with the IPin pointer, so every IUnknown query on the pin returns the
  // same pointer.
  if (iid == IID_IUnknown) return GetInterface(static_cast<IPin*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// Pins share the filter's reference count, so a reference on any pin keeps the whole filter alive.
ULONG CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }
ULONG CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

// Only a stopped, unconnected pin can connect. A given type is copied so it can be passed on as a
// partial type.
HRESULT CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) {
  if (receivePin == nullptr) return E_POINTER;
  CAutoLock hold(m_pLock);
  if (m_Connected != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  CMediaType partial;
  if (mt != nullptr) partial = *mt;
  return AgreeMediaType(receivePin, mt != nullptr ? &partial : nullptr);
}

// A fully specified type gets one attempt. Otherwise two rounds try each side's enumerated types:
// this pin's first when m_bTryMyTypesFirst is set, and the receiver's first otherwise.
HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* mt) {
  if (mt != nullptr && !mt->IsPartiallySpecified()) return AttemptConnection(receivePin, mt);
  HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
  for (int round = 0; round < 2; ++round) {
    const bool mine = (round == 0) == m_bTryMyTypesFirst;
    CComPtr<IEnumMediaTypes> types;
    const HRESULT hr = mine ? EnumMediaTypes(&types) : receivePin->EnumMediaTypes(&types);
    if (FAILED(hr) || types == nullptr) continue;
    const HRESULT tried = TryMediaTypes(receivePin, mt, types);
    if (SUCCEEDED(tried)) return S_OK;
    // A specific failure from either round is reported in preference to the generic
    // no-acceptable-types code.
    if (tried != VFW_E_NO_ACCEPTABLE_TYPES) last = tried;
  }
  return last;
}

// Walks the enumerator from the start, one type at a time, skipping types that do not match the
// partial type. It stops at the first connection that succeeds, and returns the last failure when
// the list runs out.
HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial,
                                IEnumMediaTypes* types) {
  types->Reset();
  HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
  for (;;) {
    AM_MEDIA_TYPE* raw = nullptr;
    ULONG fetched = 0;
    if (types->Next(1, &raw, &fetched) != S_OK || fetched != 1) return last;
    CMediaType candidate(*raw);
    // The enumerator's copy is freed once it has been converted.
    DeleteMediaType(raw);
    if (partial != nullptr && !candidate.MatchesPartial(partial)) continue;
    const HRESULT hr = AttemptConnection(receivePin, &candidate);
    if (SUCCEEDED(hr)) return hr;
    last = hr;
  }
}

// The steps run in order: check the peer, check the type, record the peer and the type, let the
// peer accept, then complete the connection (for output pins, choose an allocator). A failure at
// any step undoes everything done so far.
HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* mt) {
  HRESULT hr = CheckConnect(receivePin);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(mt);
  if (hr != S_OK) {
    BreakConnect();
    // Any success from CheckMediaType other than S_OK counts as a refusal.
    return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
  }
  // The peer is recorded before SetMediaType and ReceiveConnection, so code run during those calls
  // already finds it in m_Connected.
  m_Connected = receivePin;
  m_Connected->AddRef();
  hr = SetMediaType(mt);
  if (SUCCEEDED(hr)) hr = receivePin->ReceiveConnection(this, mt);
  if (SUCCEEDED(hr)) {
    hr = CompleteConnect(receivePin);
    if (SUCCEEDED(hr)) return S_OK;
    // The peer had already accepted, so it is disconnected again when completion fails here.
    receivePin->Disconnect();
  }
  BreakConnect();
  m_Connected->Release();
  m_Connected = nullptr;
  m_mt = CMediaType();
  return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

// The input side of a connection makes the same checks as AttemptConnection. Any type refusal
// becomes VFW_E_TYPE_NOT_ACCEPTED, and the connector is not called back.
HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) {
  if (connector == nullptr || mt == nullptr) return E_POINTER;
  CAutoLock hold(m_pLock);
  if (m_Connected != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(connector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  CMediaType type(*mt);
  hr = CheckMediaType(&type);
  if (hr != S_OK) {
    BreakConnect();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  m_Connected = connector;
  m_Connected->AddRef();
  hr = SetMediaType(&type);
  if (SUCCEEDED(hr)) hr = CompleteConnect(connector);
  // On failure, the peer reference is dropped before BreakConnect runs.
  if (FAILED(hr)) {
    m_Connected->Release();
    m_Connected = nullptr;
    BreakConnect();
    return hr;
  }
  return S_OK;
}

// Only a stopped pin can disconnect.
HRESULT CBasePin::Disconnect() {
  CAutoLock hold(m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  return DisconnectInternal();
}

// When not connected this gives S_FALSE; if BreakConnect fails, the connection stays in place.
HRESULT CBasePin::DisconnectInternal() {
  if (m_Connected == nullptr) return S_FALSE;
  const HRESULT hr = BreakConnect();
  if (FAILED(hr)) return hr;
  m_Connected->Release();
  m_Connected = nullptr;
  return S_OK;
}

// *pin is set even when not connected, in which case it is null.
HRESULT CBasePin::ConnectedTo(IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  IPin* peer = m_Connected;
  *pin = peer;
  if (peer == nullptr) return VFW_E_NOT_CONNECTED;
  peer->AddRef();
  return S_OK;
}

// When not connected, *mt is filled with an empty type that has no format block.
HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return E_POINTER;
  CAutoLock hold(m_pLock);
  if (m_Connected == nullptr) {
    CMediaType empty;
    *mt = empty;
    mt->pbFormat = nullptr;
    mt->cbFormat = 0;
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(mt, &m_mt);
}

// The filter comes back with a reference the caller must release; the name is truncated to
// MAX_PIN_NAME.
HRESULT CBasePin::QueryPinInfo(PIN_INFO* info) {
  if (info == nullptr) return E_POINTER;
  info->pFilter = m_pFilter;
  m_pFilter->AddRef();
  info->dir = m_dir;
  CopyName(m_pName, info->achName, MAX_PIN_NAME);
  return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* dir) {
  if (dir == nullptr) return E_POINTER;
  *dir = m_dir;
  return S_OK;
}

// The id is the pin name, including its terminator, in task memory that the caller frees with
// CoTaskMemFree.
HRESULT CBasePin::QueryId(LPWSTR* id) {
  if (id == nullptr) return E_POINTER;
  *id = static_cast<LPWSTR>(CoTaskMemAlloc((m_pName.size() + 1) * sizeof(WCHAR)));
  if (*id == nullptr) return E_OUTOFMEMORY;
  std::wmemcpy(*id, m_pName.c_str(), m_pName.size() + 1);
  return S_OK;
}

// Any answer other than S_OK from CheckMediaType is reported as S_FALSE.
HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return E_POINTER;
  CMediaType type(*mt);
  return CheckMediaType(&type) == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (types == nullptr) return E_POINTER;
  *types = new MediaTypeEnumerator(this);
  return S_OK;
}

HRESULT CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
HRESULT CBasePin::EndOfStream() { return S_OK; }

// Records the segment values for the pin's own use; nothing is passed downstream.
HRESULT CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  m_tStart = start;
  m_tStop = stop;
  m_dRate = rate;
  return S_OK;
}

HRESULT CBasePin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

// The sink is stored without a reference.
HRESULT CBasePin::SetSink(IQualityControl* sink) {
  m_pQSink = sink;
  return S_OK;
}

// By default the type is kept as a copy in m_mt, the connection type.
HRESULT CBasePin::SetMediaType(const CMediaType* mt) {
  m_mt = *mt;
  return S_OK;
}

// A pin offers no types unless it overrides this, so its enumerator is empty.
HRESULT CBasePin::GetMediaType(int, CMediaType*) { return VFW_S_NO_MORE_ITEMS; }

// Refuses a peer of the same direction, such as output to output or input to input.
HRESULT CBasePin::CheckConnect(IPin* pin) {
  PIN_DIRECTION dir;
  pin->QueryDirection(&dir);
  return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }
HRESULT CBasePin::BreakConnect() { return S_OK; }
HRESULT CBasePin::Active() { return S_OK; }
// Clears the run-time error so the next run starts without it.
HRESULT CBasePin::Inactive() {
  m_bRunTimeError = false;
  return S_OK;
}
HRESULT CBasePin::Run(REFERENCE_TIME) { return S_OK; }

// ---- CBaseOutputPin

CBaseOutputPin::CBaseOutputPin(LPCWSTR objectName, CBaseFilter* filter, CCritSec* lock,
                               HRESULT* result, LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, result, pinName, PINDIR_OUTPUT) {}

// An output pin also needs the peer's IMemInputPin, which Deliver uses through m_pInputPin. Any
// one kept from an earlier attempt is released first.
HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
  HRESULT hr = CBasePin::CheckConnect(pin);
  if (FAILED(hr)) return hr;
  if (m_pInputPin != nullptr) m_pInputPin->Release();
  m_pInputPin = nullptr;
  hr = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
  return FAILED(hr) ? E_NOINTERFACE : S_OK;
}

// The connection completes only once an allocator is agreed.
HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
  return DecideAllocator(m_pInputPin, &m_pAllocator);
}

// Undoes CheckConnect and DecideAllocator: decommits and drops the allocator, then releases the
// peer's IMemInputPin.
HRESULT CBaseOutputPin::BreakConnect() {
  if (m_pAllocator != nullptr) {
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  if (m_pInputPin != nullptr) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  return S_OK;
}

// The input pin's requirements seed the properties, left at zero when it has none, with alignment
// raised to at least 1. The input pin's own allocator is tried first; if sizing or notifying
// fails, one from InitAllocator is tried with the same properties.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  if (pin == nullptr) return E_POINTER;
  *allocator = nullptr;
  ALLOCATOR_PROPERTIES props{};
  pin->GetAllocatorRequirements(&props);
  if (props.cbAlign == 0) props.cbAlign = 1;
  HRESULT hr = pin->GetAllocator(allocator);
  if (SUCCEEDED(hr)) {
    hr = DecideBufferSize(*allocator, &props);
    // FALSE means the samples are not marked read-only for the input pin.
    if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(*allocator, FALSE);
    if (SUCCEEDED(hr)) return S_OK;
  }
  if (*allocator != nullptr) {
    (*allocator)->Release();
    *allocator = nullptr;
  }
  hr = InitAllocator(allocator);
  if (SUCCEEDED(hr)) {
    hr = DecideBufferSize(*allocator, &props);
    if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(*allocator, FALSE);
    if (SUCCEEDED(hr)) return S_OK;
  }
  if (*allocator != nullptr) {
    (*allocator)->Release();
    *allocator = nullptr;
  }
  // If both attempts fail, the second attempt's error is returned with *allocator set to null.
  return hr;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator) {
  return CreateObject<CMemAllocator>(IID_IMemAllocator, reinterpret_cast<void**>(allocator),
                                     L"output allocator", nullptr, nullptr);
}

// Buffers are committed when streaming starts and decommitted on stop; a pin with no allocator
// fails both calls.
HRESULT CBaseOutputPin::Active() {
  if (m_pAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  m_bRunTimeError = false;
  if (m_pAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Decommit();
}

// Samples come from the agreed allocator, and the call may block until a buffer is free.
HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                          REFERENCE_TIME* stop, DWORD flags) {
  if (m_pAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->GetBuffer(sample, start, stop, flags);
}

// Delivery is the peer's IMemInputPin::Receive, running on the caller's thread.
HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
  if (m_pInputPin == nullptr) return VFW_E_NOT_CONNECTED;
  return m_pInputPin->Receive(sample);
}

// Stream-control calls go straight to the connected peer pin.
HRESULT CBaseOutputPin::DeliverEndOfStream() {
  if (m_Connected == nullptr) return VFW_E_NOT_CONNECTED;
  return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  if (m_Connected == nullptr) return VFW_E_NOT_CONNECTED;
  return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  if (m_Connected == nullptr) return VFW_E_NOT_CONNECTED;
  return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  if (m_Connected == nullptr) return VFW_E_NOT_CONNECTED;
  return m_Connected->NewSegment(start, stop, rate);
}

// These are input-pin calls, so an output pin refuses them.
HRESULT CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }
HRESULT CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }
HRESULT CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }

// ---- CBaseInputPin

CBaseInputPin::CBaseInputPin(LPCWSTR objectName, CBaseFilter* filter, CCritSec* lock,
                             HRESULT* result, LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, result, pinName, PINDIR_INPUT) {}

// Releases the allocator last given by NotifyAllocator or created by GetAllocator.
CBaseInputPin::~CBaseInputPin() {
  if (m_pAllocator != nullptr) m_pAllocator->Release();
}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), object);
  return CBasePin::NonDelegatingQueryInterface(iid, object);
}

// Creates a default allocator on the first request and hands out a new reference on each call.
HRESULT CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
  if (allocator == nullptr) return E_POINTER;
  CAutoLock hold(m_pLock);
  if (m_pAllocator == nullptr) {
    CreateObject<CMemAllocator>(IID_IMemAllocator, reinterpret_cast<void**>(&m_pAllocator),
                                L"input allocator", nullptr, nullptr);
  }
  *allocator = m_pAllocator;
  m_pAllocator->AddRef();
  return S_OK;
}

// The output pin's final choice replaces any earlier allocator; the new one is AddRef'd before the
// old one is released.
HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  CAutoLock hold(m_pLock);
  if (allocator != nullptr) allocator->AddRef();
  if (m_pAllocator != nullptr) m_pAllocator->Release();
  m_pAllocator = allocator;
  m_bReadOnly = readOnly != FALSE;
  return S_OK;
}

// The pin states no requirements, so DecideAllocator sees zeros and uses an alignment of 1.
HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

// Checks run in order: connected, not stopped, not flushing (which gives S_FALSE), and no run-time
// error.
HRESULT CBaseInputPin::CheckStreaming() {
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  if (IsStopped()) return VFW_E_WRONG_STATE;
  if (m_bFlushing) return S_FALSE;
  if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

// The base Receive only checks the streaming state and any type change carried by the sample.
HRESULT CBaseInputPin::Receive(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  AM_MEDIA_TYPE* changed = nullptr;
  if (sample->GetMediaType(&changed) == S_OK && changed != nullptr) {
    CMediaType type(*changed);
    DeleteMediaType(changed);
    hr = CheckMediaType(&type);
    // A refused change marks a run-time error before the end of stream, so later Receives fail
    // until Inactive or EndFlush clears it. A rendered pin's EndOfStream then sees that error and
    // posts no EC_COMPLETE; the graph gets EC_ERRORABORT instead.
    if (hr != S_OK) {
      m_bRunTimeError = true;
      EndOfStream();
      m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
      return VFW_E_INVALIDMEDIATYPE;
    }
    // An accepted change becomes the pin's current type.
    SetMediaType(&type);
  }
  return S_OK;
}

// Samples are passed on one at a time. processed counts those accepted before the first result
// other than S_OK, and that result is returned.
HRESULT CBaseInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
  if (samples == nullptr || processed == nullptr) return E_POINTER;
  *processed = 0;
  HRESULT hr = S_OK;
  while (*processed < count) {
    hr = Receive(samples[*processed]);
    if (hr != S_OK) break;
    ++*processed;
  }
  return hr;
}

HRESULT CBaseInputPin::ReceiveCanBlock() { return S_OK; }

// While flushing, CheckStreaming gives S_FALSE, so Receive turns samples away.
HRESULT CBaseInputPin::BeginFlush() {
  m_bFlushing = true;
  return S_OK;
}

// The end of a flush also clears any run-time error.
HRESULT CBaseInputPin::EndFlush() {
  m_bFlushing = false;
  m_bRunTimeError = false;
  return S_OK;
}

// Decommits and releases the allocator when the connection breaks.
HRESULT CBaseInputPin::BreakConnect() {
  CAutoLock hold(m_pLock);
  if (m_pAllocator != nullptr) {
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  m_bRunTimeError = false;
  m_bFlushing = false;
  return S_OK;
}

// ---- CRenderedInputPin

CRenderedInputPin::CRenderedInputPin(LPCWSTR objectName, CBaseFilter* filter, CCritSec* lock,
                                     HRESULT* result, LPCWSTR pinName)
    : CBaseInputPin(objectName, filter, lock, result, pinName) {}

// The end of stream is recorded. EC_COMPLETE is posted now if the filter is running, and otherwise
// when Run is next called.
HRESULT CRenderedInputPin::EndOfStream() {
  const HRESULT hr = CheckStreaming();
  if (hr == S_OK) {
    m_bAtEndOfStream = true;
    FILTER_STATE state = State_Stopped;
    m_pFilter->GetState(0, &state);
    if (state == State_Running) DoCompleteHandling();
  }
  return hr;
}

// A flush cancels the end of stream, so data sent after it can complete again.
HRESULT CRenderedInputPin::EndFlush() {
  m_bAtEndOfStream = false;
  m_bCompleteNotified = false;
  return CBaseInputPin::EndFlush();
}

// Going active clears the end-of-stream state left from the last run.
HRESULT CRenderedInputPin::Active() {
  m_bAtEndOfStream = false;
  m_bCompleteNotified = false;
  return CBaseInputPin::Active();
}

// Each run may post EC_COMPLETE once. If an end of stream arrived while paused, m_bAtEndOfStream
// is set, and this Run posts EC_COMPLETE.
HRESULT CRenderedInputPin::Run(REFERENCE_TIME start) {
  m_bCompleteNotified = false;
  if (m_bAtEndOfStream) DoCompleteHandling();
  return CBaseInputPin::Run(start);
}

// m_bCompleteNotified ensures that repeated end-of-stream calls within one run post only a single
// EC_COMPLETE.
void CRenderedInputPin::DoCompleteHandling() {
  if (m_bCompleteNotified) return;
  m_bCompleteNotified = true;
  m_pFilter->NotifyEvent(EC_COMPLETE, S_OK, 0);
}
