// The filter graph manager: membership, direct and intelligent connection, state changes in
// downstream-first order, events queued for the application (and posted to its window),
// seeking through the renderers, volume through the audio renderers, and the system clock.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cwctype>
#include <deque>
#include <functional>
#include <mutex>

#include "MediaTimeSeeking.h"
#include "SnapshotEnumerator.h"
#include "SystemFilters.h"
#include "com/ComPtr.h"
#include "com/Object.h"
#include "dshow/ComBase.h"
#include "dshow/MediaType.h"
#include "win32/Message.h"

namespace dshow {
namespace {

// Bounds intelligent connection: ConnectThrough and RenderPin add candidates at depths 0 to 3, so
// at most four filters are inserted into one chain.
constexpr int kMaxChainDepth = 4;

// Video ASF files by extension, case-insensitively: ".wmv" and ".asf".
bool IsAsfFile(LPCWSTR file) {
  // The extension is the text after the last dot, lowered character by character: "Movie.WMV"
  // gives true, and a name without a dot gives false.
  const std::wstring path(file);
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos) return false;
  std::wstring ext = path.substr(dot + 1);
  for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
  return ext == L"wmv" || ext == L"asf";
}

// Clock in 100-nanosecond units taken from the steady clock, so it does not jump when the wall
// clock changes; no advise requests are served.
class SystemClock final : public ComObject<IReferenceClock> {
 public:
  SystemClock() : ComObject(IID_IReferenceClock) {}
  HRESULT GetTime(REFERENCE_TIME* time) override {
    if (time == nullptr) return E_POINTER;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    *time = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
    return S_OK;
  }
  HRESULT AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HANDLE, DWORD_PTR*) override {
    return E_NOTIMPL;
  }
  HRESULT AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HANDLE, DWORD_PTR*) override {
    return E_NOTIMPL;
  }
  HRESULT Unadvise(DWORD_PTR) override { return E_NOTIMPL; }

 private:
};

// Enumerates every pin and keeps those of one direction; if no enumerator can be made, the list is
// empty, and any Next result other than S_OK ends the loop.
std::vector<CComPtr<IPin>> PinsOf(IBaseFilter* filter, PIN_DIRECTION dir) {
  std::vector<CComPtr<IPin>> out;
  CComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins)) || pins == nullptr) return out;
  for (;;) {
    CComPtr<IPin> pin;
    if (pins->Next(1, &pin, nullptr) != S_OK) break;
    PIN_DIRECTION d;
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == dir) out.push_back(pin);
  }
  return out;
}

bool IsConnected(IPin* pin) {
  CComPtr<IPin> peer;
  return SUCCEEDED(pin->ConnectedTo(&peer)) && peer != nullptr;
}

CComPtr<IBaseFilter> FilterOf(IPin* pin) {
  PIN_INFO info{};
  CComPtr<IBaseFilter> filter;
  // Attach takes over the reference QueryPinInfo added to the owning filter, so it is released
  // with the smart pointer; a failed query gives null.
  if (SUCCEEDED(pin->QueryPinInfo(&info))) filter.Attach(info.pFilter);
  return filter;
}

// Whether a candidate's inputs take any of the pin's types.
bool Accepts(const FilterCandidate& candidate, IPin* out) {
  if (candidate.inputs.empty()) return true;
  CComPtr<IEnumMediaTypes> types;
  if (FAILED(out->EnumMediaTypes(&types)) || types == nullptr) return true;
  bool any = false;
  for (;;) {
    AM_MEDIA_TYPE* mt = nullptr;
    if (types->Next(1, &mt, nullptr) != S_OK) break;
    any = true;
    for (const auto& [major, sub] : candidate.inputs) {
      if ((major == GUID_NULL || major == mt->majortype) &&
          (sub == GUID_NULL || sub == mt->subtype)) {
        // Each type from the enumerator is freed, whether it matched or not.
        DeleteMediaType(mt);
        return true;
      }
    }
    DeleteMediaType(mt);
  }
  return !any;  // a pin that names no types may take anything
}

struct Event {
  long code;
  LONG_PTR param1;
  LONG_PTR param2;
};

// Membership, connection and state share one recursive lock, so methods can call one another while
// holding it (RenderFile through AddFilter, SetPositions through Pause and Run). Events have their
// own mutex, so filters can Notify from their stream threads without taking the graph lock.
class FilterGraph final : public CUnknown,
                          public IGraphBuilder,
                          public NoDispatch<IMediaControl>,
                          public NoDispatch<IMediaEventEx>,
                          public IMediaEventSink,
                          public MediaTimeSeeking,
                          public NoDispatch<IMediaPosition>,
                          public NoDispatch<IBasicAudio> {
 public:
  // The graph's own clock, given to every filter that joins.
  FilterGraph() : CUnknown(L"filter graph", nullptr) { clock_.Attach(new SystemClock); }
  ~FilterGraph() override {
    // Every filter is stopped before removal, and removing from the end keeps the remaining
    // indices valid.
    Stop();
    std::lock_guard<std::recursive_mutex> hold(lock_);
    while (!filters_.empty()) RemoveAt(filters_.size() - 1);
  }
  DECLARE_IUNKNOWN

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IGraphBuilder || iid == IID_IFilterGraph)
      return GetInterface(static_cast<IGraphBuilder*>(this), object);
    if (iid == IID_IMediaControl || iid == IID_IDispatch)
      return GetInterface(static_cast<IMediaControl*>(this), object);
    if (iid == IID_IMediaEventEx || iid == IID_IMediaEvent)
      return GetInterface(static_cast<IMediaEventEx*>(this), object);
    if (iid == IID_IMediaEventSink)
      return GetInterface(static_cast<IMediaEventSink*>(this), object);
    if (iid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), object);
    if (iid == IID_IMediaPosition) return GetInterface(static_cast<IMediaPosition*>(this), object);
    if (iid == IID_IBasicAudio) return GetInterface(static_cast<IBasicAudio*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }

  // ---- IFilterGraph

  HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override {
    if (filter == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Adding the same filter twice fails before any name is made.
    for (const Member& m : filters_)
      if (m.filter == filter) return VFW_E_DUPLICATE_NAME;
    std::wstring unique = name != nullptr ? name : L"";
    // If "Src" is taken, "Src 1", then "Src 2" and so on are tried; a null name counts as empty,
    // so a second unnamed filter becomes " 1".
    for (int n = 1; NameTaken(unique); ++n)
      unique = std::wstring(name != nullptr ? name : L"") + L" " + std::to_wstring(n);
    // The filter learns its graph and name before it is stored; if it refuses, nothing is added.
    HRESULT hr = filter->JoinFilterGraph(static_cast<IGraphBuilder*>(this), unique.c_str());
    if (FAILED(hr)) return hr;
    filter->SetSyncSource(clock_);
    // The member holds its own reference until RemoveAt drops it.
    filters_.push_back({CComPtr<IBaseFilter>(filter), unique});
    return S_OK;
  }

  HRESULT RemoveFilter(IBaseFilter* filter) override {
    if (filter == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (size_t i = 0; i < filters_.size(); ++i) {
      if (filters_[i].filter == filter) {
        RemoveAt(i);
        return S_OK;
      }
    }
    return VFW_E_NOT_FOUND;
  }

  HRESULT EnumFilters(IEnumFilters** out) override;

  HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) override {
    if (name == nullptr || filter == nullptr) return E_POINTER;
    *filter = nullptr;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (const Member& m : filters_) {
      // Exact, case-sensitive match against the unique name given by AddFilter.
      if (m.name == name) {
        *filter = m.filter;
        (*filter)->AddRef();
        return S_OK;
      }
    }
    return VFW_E_NOT_FOUND;
  }

  HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override {
    if (out == nullptr || in == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Connections change only while the graph is stopped.
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    PIN_DIRECTION d1, d2;
    out->QueryDirection(&d1);
    in->QueryDirection(&d2);
    if (d1 != PINDIR_OUTPUT || d2 != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    // The media type is passed through as given and may be null.
    return out->Connect(in, mt);
  }

  HRESULT Reconnect(IPin* pin) override {
    if (pin == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    CComPtr<IPin> peer;
    if (FAILED(pin->ConnectedTo(&peer)) || peer == nullptr) return VFW_E_NOT_CONNECTED;
    PIN_DIRECTION dir;
    pin->QueryDirection(&dir);
    // Whichever end is given, the connection is remade from the output side with no media type, so
    // the pins negotiate again.
    IPin* out = dir == PINDIR_OUTPUT ? pin : peer.get();
    IPin* in = dir == PINDIR_OUTPUT ? peer.get() : pin;
    out->Disconnect();
    in->Disconnect();
    return out->Connect(in, nullptr);
  }

  HRESULT Disconnect(IPin* pin) override {
    if (pin == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Only the given pin is disconnected; its peer keeps its own side.
    return pin->Disconnect();
  }

  HRESULT SetDefaultSyncSource() override { return S_OK; }

  // ---- IGraphBuilder

  HRESULT Connect(IPin* out, IPin* in) override {
    if (out == nullptr || in == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    PIN_DIRECTION dir;
    out->QueryDirection(&dir);
    if (dir != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    // Intelligent connection needs both ends free.
    if (IsConnected(out) || IsConnected(in)) return VFW_E_ALREADY_CONNECTED;
    return ConnectThrough(out, in, 0);
  }

  HRESULT Render(IPin* out) override {
    if (out == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    if (IsConnected(out)) return VFW_E_ALREADY_CONNECTED;
    return RenderPin(out, 0);
  }

  // Takes no lock itself, since each Render takes it; the source stays in the graph even when none
  // of its pins render.
  HRESULT RenderFile(LPCWSTR file, LPCWSTR) override {
    CComPtr<IBaseFilter> source;
    HRESULT hr = AddSourceFilter(file, nullptr, &source);
    if (FAILED(hr)) return hr;
    bool any = false;
    // Every output pin is tried, even after a failure; the call succeeds when at least one pin
    // renders.
    for (const auto& pin : PinsOf(source, PINDIR_OUTPUT)) any = SUCCEEDED(Render(pin)) || any;
    return any ? S_OK : VFW_E_CANNOT_RENDER;
  }

  HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) override {
    if (file == nullptr || filter == nullptr) return E_POINTER;
    *filter = nullptr;
    CComPtr<IBaseFilter> source;
    // ASF files get a reader with their streams' pins; the rest a byte stream.
    HRESULT hr = IsAsfFile(file)
                     ? CreateAsfReader(IID_IBaseFilter, reinterpret_cast<void**>(&source))
                     : CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IBaseFilter, reinterpret_cast<void**>(&source));
    if (FAILED(hr)) return hr;
    CComPtr<IFileSourceFilter> load;
    // Both readers must expose IFileSourceFilter. The file loads before the filter joins, so a
    // load failure leaves the graph unchanged and the source is released.
    hr = source.QueryInterface(IID_IFileSourceFilter, &load);
    if (FAILED(hr)) return hr;
    hr = load->Load(file, nullptr);
    if (FAILED(hr)) return hr;
    // Without a name, the file path becomes the filter's name.
    hr = AddFilter(source, name != nullptr ? name : file);
    if (FAILED(hr)) return hr;
    *filter = source.Detach();
    return S_OK;
  }

  HRESULT SetLogFile(DWORD_PTR) override { return S_OK; }
  HRESULT Abort() override { return S_OK; }
  HRESULT ShouldOperationContinue() override { return S_OK; }

  // ---- IMediaControl

  HRESULT Run() override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Running from stopped goes through Pause first, which resets completion tracking and stream
    // time.
    if (state_ == State_Running) return S_OK;
    if (state_ == State_Stopped) {
      const HRESULT hr = Pause();
      if (FAILED(hr)) return hr;
    }
    REFERENCE_TIME now = 0;
    clock_->GetTime(&now);
    // Resuming continues the stream time where the pause froze it.
    startTime_ = now - pausedStreamTime_;
    HRESULT result = S_OK;
    for (const auto& filter : DownstreamFirst()) {
      const HRESULT hr = filter->Run(startTime_);
      // Every filter is told to run, and the first failure is kept, but the graph still becomes
      // running.
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    state_ = State_Running;
    return result;
  }

  HRESULT Pause() override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (state_ == State_Paused) return S_OK;
    // From stopped, a new run starts at stream time 0 with completion tracking reset; from
    // running, the current stream time is frozen for the next Run.
    if (state_ == State_Stopped) {
      ResetCompletion();
      pausedStreamTime_ = 0;
    } else {
      pausedStreamTime_ = StreamTime();
    }
    const auto order = DownstreamFirst();
    for (const auto& filter : order) {
      const HRESULT hr = filter->Pause();
      if (FAILED(hr)) {
        // If any filter fails to pause, every filter is stopped and the graph returns to stopped.
        for (const auto& f : order) f->Stop();
        state_ = State_Stopped;
        return hr;
      }
    }
    state_ = State_Paused;
    return S_OK;
  }

  HRESULT Stop() override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (const auto& filter : DownstreamFirst()) filter->Stop();
    state_ = State_Stopped;
    // Stop always succeeds and zeroes the stream time; positionBase_ is kept, so the last seek
    // position still counts.
    pausedStreamTime_ = 0;
    return S_OK;
  }

  HRESULT GetState(LONG milliseconds, OAFilterState* state) override {
    if (state == nullptr) return E_POINTER;
    // The filter list is copied under the lock and the filters are waited on after it is released.
    std::vector<CComPtr<IBaseFilter>> filters;
    {
      std::lock_guard<std::recursive_mutex> hold(lock_);
      *state = state_;
      for (const Member& m : filters_) filters.push_back(m.filter);
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
    HRESULT result = S_OK;
    for (const auto& filter : filters) {
      DWORD wait = INFINITE;
      // A value of -1 casts to INFINITE and makes every wait unbounded; other negatives wait zero.
      // Otherwise the filters share one deadline, so 100 ms with three filters is the total wait,
      // not the wait per filter.
      if (static_cast<DWORD>(milliseconds) != INFINITE) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        wait = static_cast<DWORD>(std::max<long long>(0, left.count()));
      }
      FILTER_STATE fs;
      // If any filter is still in transition the result is intermediate; the state reported is the
      // graph's own.
      if (filter->GetState(wait, &fs) == VFW_S_STATE_INTERMEDIATE)
        result = VFW_S_STATE_INTERMEDIATE;
    }
    return result;
  }

  HRESULT RenderFile(BSTR file) override { return RenderFile(file, nullptr); }
  HRESULT AddSourceFilter(BSTR, IDispatch**) override { return E_NOTIMPL; }
  HRESULT get_FilterCollection(IDispatch**) override { return E_NOTIMPL; }
  HRESULT get_RegFilterCollection(IDispatch**) override { return E_NOTIMPL; }
  HRESULT StopWhenReady() override {
    // Pauses and then stops at once, without waiting for the filters to be ready.
    Pause();
    return Stop();
  }

  // ---- IMediaEventEx

  HRESULT GetEventHandle(OAEVENT*) override { return E_NOTIMPL; }

  HRESULT GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long milliseconds) override {
    if (code == nullptr || param1 == nullptr || param2 == nullptr) return E_POINTER;
    std::unique_lock<std::mutex> hold(eventLock_);
    const auto has = [this] { return !events_.empty(); };
    // A negative timeout waits forever; zero or more returns E_ABORT if nothing arrives in time.
    if (milliseconds < 0)
      eventArrived_.wait(hold, has);
    else
      eventArrived_.wait_for(hold, std::chrono::milliseconds(milliseconds), has);
    if (events_.empty()) return E_ABORT;
    // Events are returned in the order they were queued.
    const Event e = events_.front();
    events_.pop_front();
    *code = e.code;
    *param1 = e.param1;
    *param2 = e.param2;
    return S_OK;
  }

  HRESULT WaitForCompletion(long milliseconds, long* code) override {
    if (code == nullptr) return E_POINTER;
    std::unique_lock<std::mutex> hold(eventLock_);
    // Becomes nonzero on the graph-level EC_COMPLETE or the first abort; ResetCompletion clears it
    // when the graph starts from stopped and after a seek.
    const auto done = [this] { return completionCode_ != 0; };
    if (milliseconds < 0)
      eventArrived_.wait(hold, done);
    else
      eventArrived_.wait_for(hold, std::chrono::milliseconds(milliseconds), done);
    *code = completionCode_;
    // On timeout the code reported is 0.
    return completionCode_ != 0 ? S_OK : E_ABORT;
  }

  HRESULT CancelDefaultHandling(long) override { return S_OK; }
  HRESULT RestoreDefaultHandling(long) override { return S_OK; }
  HRESULT FreeEventParams(long, LONG_PTR, LONG_PTR) override { return S_OK; }

  HRESULT SetNotifyWindow(OAHWND window, long message, LONG_PTR instance) override {
    std::lock_guard<std::mutex> hold(eventLock_);
    // A null window stops the posting.
    window_ = reinterpret_cast<HWND>(window);
    message_ = static_cast<UINT>(message);
    instance_ = instance;
    return S_OK;
  }
  HRESULT SetNotifyFlags(long flags) override {
    // Stored and returned only; Queue does not consult them.
    notifyFlags_ = flags;
    return S_OK;
  }
  HRESULT GetNotifyFlags(long* flags) override {
    if (flags == nullptr) return E_POINTER;
    *flags = notifyFlags_;
    return S_OK;
  }

  // ---- IMediaEventSink: filters report here, from any thread.

  HRESULT Notify(long code, LONG_PTR param1, LONG_PTR param2) override {
    std::lock_guard<std::mutex> hold(eventLock_);
    if (code == EC_COMPLETE) {
      // One EC_COMPLETE for the graph, once every renderer has finished.
      if (completeSent_ || ++completeCount_ < renderersExpected_) return S_OK;
      completeSent_ = true;
      completionCode_ = EC_COMPLETE;
      Queue({EC_COMPLETE, S_OK, 0});
      return S_OK;
    }
    // Only the first abort code becomes the completion code, but every abort is still queued.
    if ((code == EC_ERRORABORT || code == EC_USERABORT) && completionCode_ == 0)
      completionCode_ = code;
    Queue({code, param1, param2});
    return S_OK;
  }

  // ---- IMediaSeeking

  HRESULT GetCapabilities(DWORD* caps) override {
    if (caps == nullptr) return E_POINTER;
    CComPtr<IMediaSeeking> seeking = FirstSeeking();
    *caps = 0;
    // The capabilities are those of the first renderer that reports a duration, plus
    // current-position, which the graph computes itself.
    if (seeking != nullptr) seeking->GetCapabilities(caps);
    *caps |= AM_SEEKING_CanGetCurrentPos;
    return S_OK;
  }
  HRESULT GetDuration(LONGLONG* duration) override {
    if (duration == nullptr) return E_POINTER;
    CComPtr<IMediaSeeking> seeking = FirstSeeking();
    // If no renderer gives a duration, the graph reports E_NOTIMPL.
    if (seeking == nullptr) return E_NOTIMPL;
    return seeking->GetDuration(duration);
  }

  HRESULT GetStopPosition(LONGLONG* stop) override { return GetDuration(stop); }

  HRESULT GetCurrentPosition(LONGLONG* current) override {
    if (current == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    LONGLONG duration = -1;
    CComPtr<IMediaSeeking> seeking = FirstSeeking();
    if (seeking != nullptr && FAILED(seeking->GetDuration(&duration))) duration = -1;
    // Position is the base from the last seek plus the stream time since Run, or the frozen stream
    // time when not running: a seek to 10 s followed by 3 s of running gives 13 s.
    LONGLONG at = positionBase_ + (state_ == State_Running ? StreamTime() : pausedStreamTime_);
    bool complete = false;
    {
      // Taken inside lock_, as ResetCompletion also does; Notify takes only eventLock_.
      std::lock_guard<std::mutex> events(eventLock_);
      complete = completeSent_;
    }
    // Clamped to the duration once complete or past the end, and never below zero.
    if (duration >= 0 && (complete || at > duration)) at = duration;
    *current = std::max<LONGLONG>(0, at);
    return S_OK;
  }

  HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                            const GUID* sourceFormat) override {
    if (target == nullptr) return E_POINTER;
    if ((targetFormat != nullptr && *targetFormat != TIME_FORMAT_MEDIA_TIME) ||
        (sourceFormat != nullptr && *sourceFormat != TIME_FORMAT_MEDIA_TIME))
      return E_INVALIDARG;
    *target = source;
    return S_OK;
  }

  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                       DWORD stopFlags) override {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Only the positioning bits of currentFlags are used.
    const DWORD how = currentFlags & AM_SEEKING_PositioningBitsMask;
    LONGLONG target = 0;
    if (how != AM_SEEKING_NoPositioning) {
      if (current == nullptr) return E_POINTER;
      LONGLONG now = 0;
      GetCurrentPosition(&now);
      // With relative positioning the current position is added: at 30 s, an offset of -50 s gives
      // -20 s, which is raised to 0.
      target = how == AM_SEEKING_AbsolutePositioning ? *current : now + *current;
      if (target < 0) target = 0;
    }
    const FILTER_STATE was = state_;
    // A running graph is paused for the seek and runs again afterwards.
    if (was == State_Running) Pause();
    HRESULT result = E_NOTIMPL;
    for (const auto& seeking : RendererSeeking()) {
      LONGLONG at = target;
      // Each renderer gets the absolute target; the stop position and its flags are passed on as
      // given.
      const HRESULT hr =
          seeking->SetPositions(how != AM_SEEKING_NoPositioning ? &at : nullptr,
                                how != AM_SEEKING_NoPositioning ? AM_SEEKING_AbsolutePositioning
                                                                : AM_SEEKING_NoPositioning,
                                stop, stopFlags);
      // Success if any renderer seeks; if none does, the first failure is returned, and with no
      // renderers the result is E_NOTIMPL.
      if (SUCCEEDED(hr)) result = S_OK;
      if (FAILED(hr) && result == E_NOTIMPL) result = hr;
    }
    if (SUCCEEDED(result) && how != AM_SEEKING_NoPositioning) {
      // After a seek the position counts from the target: the frozen stream time is zeroed so the
      // following Run restarts stream time at zero, and completion tracking is reset.
      positionBase_ = target;
      pausedStreamTime_ = 0;
      ResetCompletion();
    }
    if (was == State_Running) Run();
    return result;
  }

  // ---- IMediaPosition (seconds)

  HRESULT get_Duration(REFTIME* length) override {
    if (length == nullptr) return E_POINTER;
    LONGLONG d = 0;
    const HRESULT hr = GetDuration(&d);
    if (SUCCEEDED(hr)) *length = static_cast<double>(d) / kUnitsPerSecond;
    return hr;
  }
  HRESULT put_CurrentPosition(REFTIME time) override {
    // Seconds are converted to reference-time units, truncating any fraction of a unit.
    LONGLONG at = static_cast<LONGLONG>(time * kUnitsPerSecond);
    return SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  }
  HRESULT get_CurrentPosition(REFTIME* time) override {
    if (time == nullptr) return E_POINTER;
    LONGLONG at = 0;
    const HRESULT hr = GetCurrentPosition(&at);
    *time = static_cast<double>(at) / kUnitsPerSecond;
    return hr;
  }
  HRESULT get_StopTime(REFTIME* time) override { return get_Duration(time); }
  HRESULT put_StopTime(REFTIME) override { return E_NOTIMPL; }
  HRESULT get_PrerollTime(REFTIME* time) override {
    if (time == nullptr) return E_POINTER;
    *time = 0;
    return S_OK;
  }
  HRESULT put_PrerollTime(REFTIME) override { return E_NOTIMPL; }
  HRESULT put_Rate(double rate) override { return SetRate(rate); }
  HRESULT get_Rate(double* rate) override { return GetRate(rate); }
  HRESULT CanSeekForward(LONG* can) override {
    if (can == nullptr) return E_POINTER;
    *can = FirstSeeking() != nullptr ? -1 : 0;
    return S_OK;
  }
  HRESULT CanSeekBackward(LONG* can) override { return CanSeekForward(can); }

  // ---- IBasicAudio: forwarded to every audio renderer.

  HRESULT put_Volume(long volume) override {
    // Accepts -10000 to 0 and sets every audio filter; the call succeeds if any of them accepts
    // the value.
    if (volume < -10000 || volume > 0) return E_INVALIDARG;
    HRESULT result = E_NOTIMPL;
    for (const auto& audio : Audio())
      if (SUCCEEDED(audio->put_Volume(volume))) result = S_OK;
    return result;
  }
  HRESULT get_Volume(long* volume) override {
    if (volume == nullptr) return E_POINTER;
    for (const auto& audio : Audio())
      if (SUCCEEDED(audio->get_Volume(volume))) return S_OK;
    return E_NOTIMPL;
  }
  HRESULT put_Balance(long balance) override {
    // Balance is passed to each audio filter unchecked.
    HRESULT result = E_NOTIMPL;
    for (const auto& audio : Audio())
      if (SUCCEEDED(audio->put_Balance(balance))) result = S_OK;
    return result;
  }
  HRESULT get_Balance(long* balance) override {
    if (balance == nullptr) return E_POINTER;
    for (const auto& audio : Audio())
      if (SUCCEEDED(audio->get_Balance(balance))) return S_OK;
    return E_NOTIMPL;
  }

 private:
  struct Member {
    CComPtr<IBaseFilter> filter;
    std::wstring name;
  };

  bool NameTaken(const std::wstring& name) const {
    return std::any_of(filters_.begin(), filters_.end(),
                       [&](const Member& m) { return m.name == name; });
  }

  // The local reference keeps the filter alive through the whole removal, even after its member
  // entry is erased.
  void RemoveAt(size_t index) {
    CComPtr<IBaseFilter> filter = filters_[index].filter;
    if (state_ != State_Stopped) {
      // Downstream first, as the graph stops: a filter's stop waits for the block it is
      // delivering, which a paused filter below would hold.
      for (const auto& pin : PinsOf(filter, PINDIR_OUTPUT)) {
        CComPtr<IPin> peer;
        if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer != nullptr)
          if (CComPtr<IBaseFilter> below = FilterOf(peer)) below->Stop();
      }
      filter->Stop();
    }
    // Every connection on both sides is undone from both ends.
    for (PIN_DIRECTION dir : {PINDIR_INPUT, PINDIR_OUTPUT}) {
      for (const auto& pin : PinsOf(filter, dir)) {
        CComPtr<IPin> peer;
        if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer != nullptr) {
          // A running neighbour is stopped first so both ends can let go.
          CComPtr<IBaseFilter> neighbour = FilterOf(peer);
          if (neighbour != nullptr && state_ != State_Stopped) neighbour->Stop();
          peer->Disconnect();
          pin->Disconnect();
        }
      }
    }
    // Clock and graph are detached before the membership reference is dropped.
    filter->SetSyncSource(nullptr);
    filter->JoinFilterGraph(nullptr, nullptr);
    filters_.erase(filters_.begin() + static_cast<long>(index));
  }

  // Every filter after the filters it feeds, so downstream filters change state first.
  std::vector<CComPtr<IBaseFilter>> DownstreamFirst() {
    std::vector<CComPtr<IBaseFilter>> order;
    auto seen = [&order](IBaseFilter* f) {
      return std::any_of(order.begin(), order.end(),
                         [f](const CComPtr<IBaseFilter>& o) { return o.get() == f; });
    };
    std::vector<IBaseFilter*> visiting;
    // Depth-first search that records each filter after everything it feeds: source to decoder to
    // renderer gives renderer, decoder, source. The visiting list stops loops, since a filter
    // reached again before it is finished is skipped.
    std::function<void(IBaseFilter*)> visit = [&](IBaseFilter* f) {
      if (seen(f) || std::find(visiting.begin(), visiting.end(), f) != visiting.end()) return;
      visiting.push_back(f);
      for (const auto& pin : PinsOf(f, PINDIR_OUTPUT)) {
        CComPtr<IPin> peer;
        if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer != nullptr) {
          CComPtr<IBaseFilter> next = FilterOf(peer);
          if (next != nullptr) visit(next);
        }
      }
      order.push_back(CComPtr<IBaseFilter>(f));
    };
    // Filters with no connections also appear, in membership order.
    for (const Member& m : filters_) visit(m.filter);
    return order;
  }

  // Filters where streams end: connected inputs and no connected outputs.
  std::vector<CComPtr<IBaseFilter>> Renderers() {
    std::vector<CComPtr<IBaseFilter>> out;
    for (const Member& m : filters_) {
      const auto ins = PinsOf(m.filter, PINDIR_INPUT);
      const auto outs = PinsOf(m.filter, PINDIR_OUTPUT);
      const bool fed =
          std::any_of(ins.begin(), ins.end(), [](const auto& p) { return IsConnected(p); });
      const bool feeds =
          std::any_of(outs.begin(), outs.end(), [](const auto& p) { return IsConnected(p); });
      // A filter with nothing connected on either side is not counted, nor is one that only feeds
      // others.
      if (fed && !feeds) out.push_back(m.filter);
    }
    return out;
  }

  std::vector<CComPtr<IMediaSeeking>> RendererSeeking() {
    std::vector<CComPtr<IMediaSeeking>> out;
    for (const auto& filter : Renderers()) {
      CComPtr<IMediaSeeking> seeking;
      if (SUCCEEDED(filter.QueryInterface(IID_IMediaSeeking, &seeking))) out.push_back(seeking);
    }
    return out;
  }

  // The first renderer whose duration query succeeds; renderers that fail that query are passed
  // over.
  CComPtr<IMediaSeeking> FirstSeeking() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (const auto& seeking : RendererSeeking()) {
      LONGLONG d = 0;
      if (SUCCEEDED(seeking->GetDuration(&d))) return seeking;
    }
    return nullptr;
  }

  // Any member that answers IBasicAudio is included, not only renderers.
  std::vector<CComPtr<IBasicAudio>> Audio() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    std::vector<CComPtr<IBasicAudio>> out;
    for (const Member& m : filters_) {
      CComPtr<IBasicAudio> audio;
      if (SUCCEEDED(m.filter.QueryInterface(IID_IBasicAudio, &audio))) out.push_back(audio);
    }
    return out;
  }

  REFERENCE_TIME StreamTime() {
    REFERENCE_TIME now = 0;
    clock_->GetTime(&now);
    // Stream time counts from the clock time set by the last Run.
    return now - startTime_;
  }

  void ResetCompletion() {
    // Renderers are counted before eventLock_ is taken. At least one is expected, so a graph with
    // no renderers completes on its first EC_COMPLETE.
    const int renderers = static_cast<int>(Renderers().size());
    std::lock_guard<std::mutex> hold(eventLock_);
    renderersExpected_ = std::max(1, renderers);
    completeCount_ = 0;
    completeSent_ = false;
    completionCode_ = 0;
  }

  void Queue(const Event& e) {  // with eventLock_ held
    events_.push_back(e);
    eventArrived_.notify_all();
    // Each event wakes every waiter and, with a window set, posts the message with wParam 0 and
    // lParam the instance value; the application then fetches the event with GetEvent.
    if (window_ != nullptr) PostMessageW(window_, message_, 0, instance_);
  }

  // Output to input, directly or through decoders and converters.
  HRESULT ConnectThrough(IPin* out, IPin* in, int depth) {
    // A direct connection with any media type is tried first.
    if (SUCCEEDED(out->Connect(in, nullptr))) return S_OK;
    if (depth >= kMaxChainDepth) return VFW_E_CANNOT_CONNECT;
    CComPtr<IBaseFilter> target = FilterOf(in);
    for (const FilterCandidate& c : ConnectionCandidates()) {
      // Renderers are never inserted in the middle of a chain, and candidates that take none of
      // the pin's types are skipped.
      if (c.renderer || !Accepts(c, out)) continue;
      // Everything added from this mark on, including filters added by deeper recursion, is
      // removed if this candidate leads nowhere.
      const size_t mark = filters_.size();
      CComPtr<IBaseFilter> middle;
      if (!AddCandidate(c, out, middle)) continue;
      for (const auto& next : PinsOf(middle, PINDIR_OUTPUT)) {
        // Only the free outputs of the inserted filter are tried toward the target input.
        if (!IsConnected(next) && SUCCEEDED(ConnectThrough(next, in, depth + 1))) return S_OK;
      }
      RemoveFrom(mark);
    }
    return VFW_E_CANNOT_CONNECT;
  }

  HRESULT RenderPin(IPin* out, int depth) {
    CComPtr<IBaseFilter> own = FilterOf(out);
    // First the free inputs already in the graph.
    std::vector<CComPtr<IPin>> free;
    // Free inputs of other filters are tried before any new filter is added; the pin's own filter
    // is left out so it cannot feed itself.
    for (const Member& m : filters_) {
      if (m.filter == own) continue;
      for (const auto& in : PinsOf(m.filter, PINDIR_INPUT))
        if (!IsConnected(in)) free.push_back(in);
    }
    for (const auto& in : free)
      if (SUCCEEDED(out->Connect(in, nullptr))) return S_OK;
    if (depth >= kMaxChainDepth) return VFW_E_CANNOT_RENDER;
    for (const FilterCandidate& c : ConnectionCandidates()) {
      if (!Accepts(c, out)) continue;
      const size_t mark = filters_.size();
      CComPtr<IBaseFilter> next;
      if (!AddCandidate(c, out, next)) continue;
      const auto outs = PinsOf(next, PINDIR_OUTPUT);
      // A filter with no outputs ends the stream, so connecting to it renders the pin.
      if (outs.empty()) return S_OK;  // a renderer
      bool rendered = false;
      for (const auto& pin : outs)
        if (!IsConnected(pin)) rendered = SUCCEEDED(RenderPin(pin, depth + 1)) || rendered;
      if (rendered) return S_OK;
      RemoveFrom(mark);
    }
    return VFW_E_CANNOT_RENDER;
  }

  // Creates the candidate, adds it and connects `out` to one of its inputs.
  bool AddCandidate(const FilterCandidate& c, IPin* out, CComPtr<IBaseFilter>& made) {
    CComPtr<IBaseFilter> filter;
    if (FAILED(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&filter))))
      return false;
    const size_t mark = filters_.size();
    // The candidate's name is used, with a numeric suffix from AddFilter when it is taken.
    if (FAILED(AddFilter(filter, c.name.c_str()))) return false;
    for (const auto& in : PinsOf(filter, PINDIR_INPUT)) {
      if (!IsConnected(in) && SUCCEEDED(out->Connect(in, nullptr))) {
        made = filter;
        return true;
      }
    }
    // A candidate with no input the pin could connect to is removed again.
    RemoveFrom(mark);
    return false;
  }

  // Removes the newest filter first, undoing additions in reverse order.
  void RemoveFrom(size_t mark) {
    while (filters_.size() > mark) RemoveAt(filters_.size() - 1);
  }

  std::recursive_mutex lock_;
  std::vector<Member> filters_;
  CComPtr<IReferenceClock> clock_;
  // The state most recently commanded for the graph.
  FILTER_STATE state_ = State_Stopped;
  // Clock time at which stream time was zero for the current run.
  REFERENCE_TIME startTime_ = 0;
  // Stream time frozen by Pause and continued by Run; zero after Stop and after a seek.
  REFERENCE_TIME pausedStreamTime_ = 0;
  // Media position set by the last successful seek, to which stream time is added.
  LONGLONG positionBase_ = 0;

  std::mutex eventLock_;
  std::condition_variable eventArrived_;
  std::deque<Event> events_;
  HWND window_ = nullptr;
  UINT message_ = 0;
  LONG_PTR instance_ = 0;
  long notifyFlags_ = 0;
  // Renderers that must report EC_COMPLETE before the graph does; set by ResetCompletion.
  int renderersExpected_ = 1;
  int completeCount_ = 0;
  bool completeSent_ = false;
  long completionCode_ = 0;
};

// Adds the reference handed to the enumerator's caller.
IBaseFilter* NewReference(const CComPtr<IBaseFilter>& filter) {
  filter->AddRef();
  return filter;
}

using FilterEnumerator =
    SnapshotEnumerator<IEnumFilters, IBaseFilter, CComPtr<IBaseFilter>, NewReference>;

// The enumerator works over a snapshot taken under the lock, so filters added or removed later do
// not change it.
HRESULT FilterGraph::EnumFilters(IEnumFilters** out) {
  if (out == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  std::vector<CComPtr<IBaseFilter>> filters;
  for (const Member& m : filters_) filters.push_back(m.filter);
  *out = new FilterEnumerator(IID_IEnumFilters, std::move(filters));
  return S_OK;
}

}  // namespace

HRESULT CreateFilterGraph(REFIID iid, void** object) {
  return CreateObject<FilterGraph>(iid, object);
}

}  // namespace dshow
