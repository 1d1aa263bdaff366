/*
 * Declares the interfaces as structs of pure virtual methods deriving from IUnknown, IDispatch or
 * another interface here, each paired with an IID constant, plus the plain registration and
 * property structs and enums the methods take. A COM caller reaches a method by its vtable slot,
 * so each struct's declaration order is the binary contract: moving, adding or removing a method
 * shifts every later slot and makes calls from other components land in the wrong method. Base
 * interfaces fill the first slots, so IMediaControl, IMediaEvent, IMediaPosition and IBasicAudio
 * begin with IDispatch's methods.
 */
#pragma once
// The DirectShow interfaces the program and its filters use, in DirectShow's slot order.
#include "dshow/Types.h"

// Each IID is an inline constexpr variable, so every file that includes the header shares one
// definition without a separate source file; the arguments are the GUID's three leading fields
// followed by its eight trailing bytes.
#define CVTB_IID(name, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7) \
  inline constexpr IID name = {d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}}

// These values must match the published identifiers byte for byte: QueryInterface compares the
// whole IID, so one changed byte makes requests from other components stop matching.
CVTB_IID(IID_IPersist, 0x0000010C, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
CVTB_IID(IID_IMediaFilter, 0x56A86899, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
         0x70);
CVTB_IID(IID_IBaseFilter, 0x56A86895, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
         0x70);
CVTB_IID(IID_IPin, 0x56A86891, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
CVTB_IID(IID_IEnumPins, 0x56A86892, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
CVTB_IID(IID_IEnumMediaTypes, 0x89C31040, 0x846B, 0x11CE, 0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59,
         0x5A);
CVTB_IID(IID_IEnumFilters, 0x56A86893, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
         0x70);
CVTB_IID(IID_IReferenceClock, 0x56A86897, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
         0x70);
CVTB_IID(IID_IMediaSample, 0x56A8689A, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
         0x70);
CVTB_IID(IID_IMemAllocator, 0x56A8689C, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
         0x70);
CVTB_IID(IID_IMemInputPin, 0x56A8689D, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
         0x70);
CVTB_IID(IID_IFilterGraph, 0x56A8689F, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
         0x70);
CVTB_IID(IID_IGraphBuilder, 0x56A868A9, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
         0x70);
CVTB_IID(IID_IMediaControl, 0x56A868B1, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
         0x70);
CVTB_IID(IID_IMediaEvent, 0x56A868B6, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
         0x70);
CVTB_IID(IID_IMediaEventEx, 0x56A868C0, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
         0x70);
CVTB_IID(IID_IMediaEventSink, 0x56A868A2, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
         0x70);
CVTB_IID(IID_IMediaPosition, 0x56A868B2, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
         0x70);
CVTB_IID(IID_IBasicAudio, 0x56A868B3, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
         0x70);
CVTB_IID(IID_IQualityControl, 0x56A868A5, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
         0x70);
CVTB_IID(IID_IFileSourceFilter, 0x56A868A6, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B,
         0xA7, 0x70);
CVTB_IID(IID_IMediaSeeking, 0x36B73880, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF,
         0x60);
CVTB_IID(IID_IFileSinkFilter, 0xA2104830, 0x7C70, 0x11CF, 0x8B, 0xCE, 0x00, 0xAA, 0x00, 0xA3, 0xF1,
         0xA6);
CVTB_IID(IID_IAMovieSetup, 0xA3D8CEC0, 0x7E5A, 0x11CF, 0xBB, 0xC5, 0x00, 0x80, 0x5F, 0x6C, 0xEF,
         0x20);
CVTB_IID(IID_ICaptureGraphBuilder2, 0x93E5A4E0, 0x2D50, 0x11D2, 0xAB, 0xFA, 0x00, 0xA0, 0xC9, 0xC6,
         0xE3, 0x8D);
CVTB_IID(IID_ICreateDevEnum, 0x29840822, 0x5B84, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE,
         0x86);
CVTB_IID(IID_IEnumMoniker, 0x00000102, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
CVTB_IID(IID_IMoniker, 0x0000000F, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
CVTB_IID(IID_IPropertyBag, 0x55272A00, 0x42CB, 0x11CE, 0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8,
         0x51);
CVTB_IID(IID_IKsPropertySet, 0x31EFAC30, 0x515C, 0x11D0, 0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE,
         0x93);
CVTB_IID(IID_IAMStreamConfig, 0xC6E13340, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89,
         0x56);
CVTB_IID(IID_IAMBufferNegotiation, 0x56ED71A0, 0xAF5F, 0x11D0, 0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37,
         0x61, 0xC5);
CVTB_IID(IID_IAMAudioInputMixer, 0x54C39221, 0x8380, 0x11D0, 0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37,
         0x61, 0xC5);
CVTB_IID(IID_IFilterMapper2, 0xB79BB0B0, 0x33C1, 0x11D1, 0xAB, 0xE1, 0x00, 0xA0, 0xC9, 0x05, 0xF3,
         0x75);
CVTB_IID(IID_ISpecifyPropertyPages, 0xB196B28B, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34,
         0x1D, 0x07);
CVTB_IID(IID_IAMVideoProcAmp, 0xC6E13360, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89,
         0x56);
CVTB_IID(IID_IAMCameraControl, 0xC6E13370, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89,
         0x56);
#undef CVTB_IID

// Declared ahead so interfaces defined earlier can take pointers to them, as IBaseFilter::FindPin
// does with IPin; IBindCtx and IErrorLog appear only as pointer parameters, so a declaration is
// enough.
struct IPin;
struct IEnumPins;
struct IEnumMediaTypes;
struct IEnumFilters;
struct IReferenceClock;
struct IMediaSample;
struct IMemAllocator;
struct IGraphBuilder;
struct IMoniker;
struct IBindCtx;
struct IErrorLog;

// Closes each interface with a protected, non-virtual defaulted destructor: delete through an
// interface pointer will not compile, so lifetime goes through Release, and being non-virtual it
// adds no vtable slot that would shift the layout.
#define CVTB_INTERFACE_END(name) \
 protected:                      \
  ~name() = default

struct IPersist : IUnknown {
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
  CVTB_INTERFACE_END(IPersist);
};

// Times are REFERENCE_TIME values in 100-nanosecond units; each advise returns a cookie that
// Unadvise takes to cancel it.
struct IReferenceClock : IUnknown {
  virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;
  // The event (a win32 event handle) is set once the clock reaches base + stream.
  virtual HRESULT AdviseTime(REFERENCE_TIME base, REFERENCE_TIME stream, HANDLE event,
                             DWORD_PTR* cookie) = 0;
  // The semaphore is released once at start and again each period after it until the cookie is
  // unadvised.
  virtual HRESULT AdvisePeriodic(REFERENCE_TIME start, REFERENCE_TIME period, HANDLE semaphore,
                                 DWORD_PTR* cookie) = 0;
  virtual HRESULT Unadvise(DWORD_PTR cookie) = 0;
  CVTB_INTERFACE_END(IReferenceClock);
};

// Run's start is the reference-clock time that maps to stream time zero; GetState waits up to
// `milliseconds` for a transition and may report it as still under way.
struct IMediaFilter : IPersist {
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Run(REFERENCE_TIME start) = 0;
  virtual HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) = 0;
  virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
  virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;
  CVTB_INTERFACE_END(IMediaFilter);
};

// JoinFilterGraph is also how the graph detaches a filter, by passing a null graph;
// QueryFilterInfo hands back the graph with a reference the caller releases.
struct IBaseFilter : IMediaFilter {
  virtual HRESULT EnumPins(IEnumPins** pins) = 0;
  virtual HRESULT FindPin(LPCWSTR id, IPin** pin) = 0;
  virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
  virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;
  virtual HRESULT QueryVendorInfo(LPWSTR* info) = 0;
  CVTB_INTERFACE_END(IBaseFilter);
};

// The graph calls Connect on the output pin, which then calls ReceiveConnection on the input pin;
// `mt` may be null or only partly filled, in which case the pins negotiate the rest from their
// enumerated types.
struct IPin : IUnknown {
  virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT ConnectedTo(IPin** pin) = 0;
  virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION* dir) = 0;
  virtual HRESULT QueryId(LPWSTR* id) = 0;
  virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;
  // Lists the pins on the same filter that this pin's data passes through; E_NOTIMPL means every
  // pin of the other direction.
  virtual HRESULT QueryInternalConnections(IPin** pins, ULONG* count) = 0;
  virtual HRESULT EndOfStream() = 0;
  virtual HRESULT BeginFlush() = 0;
  virtual HRESULT EndFlush() = 0;
  virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;
  CVTB_INTERFACE_END(IPin);
};

// Follows the COM enumerator pattern: Next hands out each pin with a reference and returns S_FALSE
// when fewer than `count` remain, with `fetched` holding how many came back.
struct IEnumPins : IUnknown {
  virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumPins** copy) = 0;
  CVTB_INTERFACE_END(IEnumPins);
};

// Each type handed out is allocated with CoTaskMemAlloc (free it with DeleteMediaType).
struct IEnumMediaTypes : IUnknown {
  virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumMediaTypes** copy) = 0;
  CVTB_INTERFACE_END(IEnumMediaTypes);
};

struct IEnumFilters : IUnknown {
  virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFilters** copy) = 0;
  CVTB_INTERFACE_END(IEnumFilters);
};

// GetSize is the buffer's capacity while GetActualDataLength counts the valid bytes in it;
// GetMediaType returns S_FALSE with a null type when the format has not changed since the previous
// sample.
struct IMediaSample : IUnknown {
  virtual HRESULT GetPointer(BYTE** buffer) = 0;
  virtual long GetSize() = 0;
  virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
  virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
  virtual HRESULT IsSyncPoint() = 0;
  virtual HRESULT SetSyncPoint(BOOL sync) = 0;
  virtual HRESULT IsPreroll() = 0;
  virtual HRESULT SetPreroll(BOOL preroll) = 0;
  virtual long GetActualDataLength() = 0;
  virtual HRESULT SetActualDataLength(long length) = 0;
  virtual HRESULT GetMediaType(AM_MEDIA_TYPE** mt) = 0;
  virtual HRESULT SetMediaType(AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT IsDiscontinuity() = 0;
  virtual HRESULT SetDiscontinuity(BOOL discontinuity) = 0;
  virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
  virtual HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
  CVTB_INTERFACE_END(IMediaSample);
};

// SetProperties is honoured only before Commit; `actual` reports what was granted, which may
// differ from the request. GetBuffer fails once the allocator is decommitted and otherwise may
// wait for a free buffer.
struct IMemAllocator : IUnknown {
  virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
  virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) = 0;
  virtual HRESULT Commit() = 0;
  virtual HRESULT Decommit() = 0;
  virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                            DWORD flags) = 0;
  virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;
  CVTB_INTERFACE_END(IMemAllocator);
};

// An output pin asks GetAllocator for the input's allocator, then announces the one it chose with
// NotifyAllocator; `readOnly` forbids the input from writing into the samples. ReceiveCanBlock
// answers S_OK when Receive may wait, S_FALSE when it never does.
struct IMemInputPin : IUnknown {
  virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
  virtual HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) = 0;
  virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) = 0;
  virtual HRESULT Receive(IMediaSample* sample) = 0;
  // `processed` reports how many samples were taken before any failure.
  virtual HRESULT ReceiveMultiple(IMediaSample** samples, long count, long* processed) = 0;
  virtual HRESULT ReceiveCanBlock() = 0;
  CVTB_INTERFACE_END(IMemInputPin);
};

// ConnectDirect joins two pins with no intermediate filters; Reconnect and Disconnect act on one
// pin, and a connection is fully undone only when both of its ends are disconnected.
struct IFilterGraph : IUnknown {
  virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
  virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
  virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
  virtual HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) = 0;
  virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT Reconnect(IPin* pin) = 0;
  virtual HRESULT Disconnect(IPin* pin) = 0;
  virtual HRESULT SetDefaultSyncSource() = 0;
  CVTB_INTERFACE_END(IFilterGraph);
};

struct IGraphBuilder : IFilterGraph {
  // Joins the pins, inserting decoders and converters where they cannot meet directly.
  virtual HRESULT Connect(IPin* out, IPin* in) = 0;
  // Finishes a stream from the pin: to a free input of the graph's filters, else through
  // decoders to the default renderer of its kind.
  virtual HRESULT Render(IPin* out) = 0;
  virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
  virtual HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) = 0;
  virtual HRESULT SetLogFile(DWORD_PTR file) = 0;
  virtual HRESULT Abort() = 0;
  virtual HRESULT ShouldOperationContinue() = 0;
  CVTB_INTERFACE_END(IGraphBuilder);
};

// Its first slots are IDispatch's, so these methods come after them in the vtable; Run from
// stopped pauses the graph first.
struct IMediaControl : IDispatch {
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  // Waits at most `milliseconds` for a transition under way; VFW_S_STATE_INTERMEDIATE when
  // it has not finished by then.
  virtual HRESULT GetState(LONG milliseconds, OAFilterState* state) = 0;
  virtual HRESULT RenderFile(BSTR file) = 0;
  virtual HRESULT AddSourceFilter(BSTR file, IDispatch** filter) = 0;
  virtual HRESULT get_FilterCollection(IDispatch** collection) = 0;
  virtual HRESULT get_RegFilterCollection(IDispatch** collection) = 0;
  // StopWhenReady pauses, waits for the graph to be cued, then stops, so a still frame is shown.
  virtual HRESULT StopWhenReady() = 0;
  CVTB_INTERFACE_END(IMediaControl);
};

// Each event taken with GetEvent must be passed back to FreeEventParams, since some codes carry
// allocated parameters.
struct IMediaEvent : IDispatch {
  virtual HRESULT GetEventHandle(OAEVENT* event) = 0;
  // E_ABORT when no event arrives within the time-out.
  virtual HRESULT GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long milliseconds) = 0;
  // WaitForCompletion returns E_ABORT on time-out and otherwise the completion code, such as
  // EC_COMPLETE, in `code`.
  virtual HRESULT WaitForCompletion(long milliseconds, long* code) = 0;
  virtual HRESULT CancelDefaultHandling(long code) = 0;
  virtual HRESULT RestoreDefaultHandling(long code) = 0;
  virtual HRESULT FreeEventParams(long code, LONG_PTR param1, LONG_PTR param2) = 0;
  CVTB_INTERFACE_END(IMediaEvent);
};

struct IMediaEventEx : IMediaEvent {
  // Each event that arrives posts `message` (wParam 0, lParam `instance`) to the window.
  virtual HRESULT SetNotifyWindow(OAHWND window, long message, LONG_PTR instance) = 0;
  virtual HRESULT SetNotifyFlags(long flags) = 0;
  virtual HRESULT GetNotifyFlags(long* flags) = 0;
  CVTB_INTERFACE_END(IMediaEventEx);
};

// What filters call to raise events; CBaseFilter keeps one without a reference as m_pSink.
struct IMediaEventSink : IUnknown {
  virtual HRESULT Notify(long code, LONG_PTR param1, LONG_PTR param2) = 0;
  CVTB_INTERFACE_END(IMediaEventSink);
};

// Positions are in the current time format, a GUID, which defaults to REFERENCE_TIME units;
// ConvertTimeFormat translates between formats.
struct IMediaSeeking : IUnknown {
  virtual HRESULT GetCapabilities(DWORD* capabilities) = 0;
  virtual HRESULT CheckCapabilities(DWORD* capabilities) = 0;
  virtual HRESULT IsFormatSupported(const GUID* format) = 0;
  virtual HRESULT QueryPreferredFormat(GUID* format) = 0;
  virtual HRESULT GetTimeFormat(GUID* format) = 0;
  virtual HRESULT IsUsingTimeFormat(const GUID* format) = 0;
  virtual HRESULT SetTimeFormat(const GUID* format) = 0;
  virtual HRESULT GetDuration(LONGLONG* duration) = 0;
  virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
  virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
  virtual HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                    const GUID* sourceFormat) = 0;
  // Each flags word says how to apply its position (absolute, relative, or not at all), so current
  // and stop can be changed independently.
  virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                               DWORD stopFlags) = 0;
  virtual HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) = 0;
  virtual HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) = 0;
  virtual HRESULT SetRate(double rate) = 0;
  virtual HRESULT GetRate(double* rate) = 0;
  virtual HRESULT GetPreroll(LONGLONG* preroll) = 0;
  CVTB_INTERFACE_END(IMediaSeeking);
};

// Positions in seconds.
struct IMediaPosition : IDispatch {
  virtual HRESULT get_Duration(REFTIME* length) = 0;
  virtual HRESULT put_CurrentPosition(REFTIME time) = 0;
  virtual HRESULT get_CurrentPosition(REFTIME* time) = 0;
  virtual HRESULT get_StopTime(REFTIME* time) = 0;
  virtual HRESULT put_StopTime(REFTIME time) = 0;
  virtual HRESULT get_PrerollTime(REFTIME* time) = 0;
  virtual HRESULT put_PrerollTime(REFTIME time) = 0;
  virtual HRESULT put_Rate(double rate) = 0;
  virtual HRESULT get_Rate(double* rate) = 0;
  virtual HRESULT CanSeekForward(LONG* can) = 0;
  virtual HRESULT CanSeekBackward(LONG* can) = 0;
  CVTB_INTERFACE_END(IMediaPosition);
};

// Volume from -10000 (silence) to 0 (full) in hundredths of a decibel.
struct IBasicAudio : IDispatch {
  virtual HRESULT put_Volume(long volume) = 0;
  virtual HRESULT get_Volume(long* volume) = 0;
  virtual HRESULT put_Balance(long balance) = 0;
  virtual HRESULT get_Balance(long* balance) = 0;
  CVTB_INTERFACE_END(IBasicAudio);
};

// Quality messages go upstream from renderer toward source; SetSink redirects a pin's messages to
// another handler instead.
struct IQualityControl : IUnknown {
  virtual HRESULT Notify(IBaseFilter* self, Quality q) = 0;
  virtual HRESULT SetSink(IQualityControl* sink) = 0;
  CVTB_INTERFACE_END(IQualityControl);
};

// Load opens the named file; GetCurFile returns the name allocated with CoTaskMemAlloc, and `mt`
// may be null.
struct IFileSourceFilter : IUnknown {
  virtual HRESULT Load(LPCWSTR file, const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT GetCurFile(LPWSTR* file, AM_MEDIA_TYPE* mt) = 0;
  CVTB_INTERFACE_END(IFileSourceFilter);
};

struct IFileSinkFilter : IUnknown {
  virtual HRESULT SetFileName(LPCWSTR file, const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT GetCurFile(LPWSTR* file, AM_MEDIA_TYPE* mt) = 0;
  CVTB_INTERFACE_END(IFileSinkFilter);
};

// Register and Unregister enter or remove the filter using its setup record; CBaseFilter serves
// these through GetSetupData.
struct IAMovieSetup : IUnknown {
  virtual HRESULT Register() = 0;
  virtual HRESULT Unregister() = 0;
  CVTB_INTERFACE_END(IAMovieSetup);
};

// SetFiltergraph must come before building so the builder works on the caller's graph; `category`
// and `type` narrow which pin is meant, such as a capture pin of video type.
struct ICaptureGraphBuilder2 : IUnknown {
  virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
  virtual HRESULT GetFiltergraph(IGraphBuilder** graph) = 0;
  virtual HRESULT SetOutputFileName(const GUID* type, LPCOLESTR file, IBaseFilter** mux,
                                    IUnknown** sink) = 0;
  // FindInterface looks on the filter, then its pins and the filters up and down the stream, for
  // `iid`.
  virtual HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter,
                                REFIID iid, void** out) = 0;
  // RenderStream connects the source's matching output through an optional intermediate filter to
  // `sink`, or renders it when `sink` is null.
  virtual HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                               IBaseFilter* intermediate, IBaseFilter* sink) = 0;
  virtual HRESULT ControlStream(const GUID* category, const GUID* type, IBaseFilter* filter,
                                REFERENCE_TIME* start, REFERENCE_TIME* stop, WORD startCookie,
                                WORD stopCookie) = 0;
  virtual HRESULT AllocCapFile(LPCOLESTR file, ULONGLONG bytes) = 0;
  virtual HRESULT CopyCaptureFile(LPOLESTR oldFile, LPOLESTR newFile, int allowEscAbort,
                                  IUnknown* callback) = 0;
  // FindPin selects the `index`th matching pin, counting only unconnected ones when `unconnected`
  // is set.
  virtual HRESULT FindPin(IUnknown* source, PIN_DIRECTION dir, const GUID* category,
                          const GUID* type, BOOL unconnected, int index, IPin** pin) = 0;
  CVTB_INTERFACE_END(ICaptureGraphBuilder2);
};

// Device monikers expose their properties through this bag via BindToStorage; Read fills a VARIANT
// the caller clears.
struct IPropertyBag : IUnknown {
  virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) = 0;
  virtual HRESULT Write(LPCOLESTR name, VARIANT* value) = 0;
  CVTB_INTERFACE_END(IPropertyBag);
};

// The part of a moniker that device monikers serve.
struct IMoniker : IUnknown {
  // BindToObject makes the device's filter; BindToStorage opens its property bag.
  virtual HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID iid, void** out) = 0;
  virtual HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID iid, void** out) = 0;
  // The text is allocated with CoTaskMemAlloc.
  virtual HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR* name) = 0;
  CVTB_INTERFACE_END(IMoniker);
};

struct IEnumMoniker : IUnknown {
  virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumMoniker** copy) = 0;
  CVTB_INTERFACE_END(IEnumMoniker);
};

struct ICreateDevEnum : IUnknown {
  // S_FALSE with a null enumerator when the category is empty.
  virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** monikers,
                                        DWORD flags) = 0;
  CVTB_INTERFACE_END(ICreateDevEnum);
};

// A capture pin answers the pin-category property through Get and QuerySupported, as
// dshow::GetCapturePinCategory does; `returned` reports the bytes written or needed.
struct IKsPropertySet : IUnknown {
  virtual HRESULT Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                      DWORD dataLength) = 0;
  virtual HRESULT Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                      DWORD dataLength, DWORD* returned) = 0;
  virtual HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) = 0;
  CVTB_INTERFACE_END(IKsPropertySet);
};

// GetNumberOfCapabilities gives the count of formats and the byte size of each capability
// structure that GetStreamCaps writes into `caps`; SetFormat on an unconnected pin fixes the type
// used for the next connection.
struct IAMStreamConfig : IUnknown {
  virtual HRESULT SetFormat(AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT GetFormat(AM_MEDIA_TYPE** mt) = 0;
  virtual HRESULT GetNumberOfCapabilities(int* count, int* size) = 0;
  virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) = 0;
  CVTB_INTERFACE_END(IAMStreamConfig);
};

// Suggestions take effect only if made before the pin connects; fields set to -1 leave that
// property to the pins.
struct IAMBufferNegotiation : IUnknown {
  virtual HRESULT SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* props) = 0;
  virtual HRESULT GetAllocatorProperties(ALLOCATOR_PROPERTIES* props) = 0;
  CVTB_INTERFACE_END(IAMBufferNegotiation);
};

struct IAMAudioInputMixer : IUnknown {
  virtual HRESULT put_Enable(BOOL enable) = 0;
  virtual HRESULT get_Enable(BOOL* enable) = 0;
  CVTB_INTERFACE_END(IAMAudioInputMixer);
};

// One major and minor type pair that a registered pin accepts or produces.
struct REGPINTYPES {
  const CLSID* clsMajorType;
  const CLSID* clsMinorType;
};

// A pin's registration record: bRendered marks an input the filter renders, bOutput the direction,
// bZero that the filter may have none of this pin, bMany that it may have several; nMediaTypes
// counts lpMediaType's entries.
struct REGFILTERPINS {
  LPCWSTR strName;
  BOOL bRendered;
  BOOL bOutput;
  BOOL bZero;
  BOOL bMany;
  const CLSID* clsConnectsToFilter;
  LPCWSTR strConnectsToPin;
  UINT nMediaTypes;
  const REGPINTYPES* lpMediaType;
};

struct REGFILTER2 {
  DWORD dwVersion;  // 1: rgPins
  DWORD dwMerit;
  ULONG cPins;
  const REGFILTERPINS* rgPins;
};

// Filters are registered per category; CreateCategory adds a category before filters join it.
struct IFilterMapper2 : IUnknown {
  virtual HRESULT CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) = 0;
  virtual HRESULT UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter) = 0;
  // A null category means the legacy filter category; a null instance means the class's text.
  virtual HRESULT RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker,
                                 const CLSID* category, LPCOLESTR instance,
                                 const REGFILTER2* data) = 0;
  CVTB_INTERFACE_END(IFilterMapper2);
};

// The caller frees pElems with CoTaskMemFree.
struct CAUUID {
  ULONG cElems;
  GUID* pElems;  // CoTaskMemAlloc
};

// GetPages fills in the class IDs of the property pages a filter offers.
struct ISpecifyPropertyPages : IUnknown {
  virtual HRESULT GetPages(CAUUID* pages) = 0;
  CVTB_INTERFACE_END(ISpecifyPropertyPages);
};

// A camera's picture settings (values in the device's own units).
enum VideoProcAmpProperty {
  // The enumerators are the property ids passed as `long` to the methods below, counted from zero,
  // so their order must stay fixed.
  VideoProcAmp_Brightness,
  VideoProcAmp_Contrast,
  VideoProcAmp_Hue,
  VideoProcAmp_Saturation,
  VideoProcAmp_Sharpness,
  VideoProcAmp_Gamma,
  VideoProcAmp_ColorEnable,
  VideoProcAmp_WhiteBalance,
  VideoProcAmp_BacklightCompensation,
  VideoProcAmp_Gain
};
// Values are bit flags, so a device's capsFlags may carry both.
enum VideoProcAmpFlags { VideoProcAmp_Flags_Auto = 1, VideoProcAmp_Flags_Manual = 2 };

// GetRange reports the bounds, step, default and the flags a property supports; Set takes one of
// the flags to choose automatic or manual control.
struct IAMVideoProcAmp : IUnknown {
  virtual HRESULT GetRange(long property, long* min, long* max, long* step, long* defaultValue,
                           long* capsFlags) = 0;
  virtual HRESULT Set(long property, long value, long flags) = 0;
  virtual HRESULT Get(long property, long* value, long* flags) = 0;
  CVTB_INTERFACE_END(IAMVideoProcAmp);
};

// A camera's lens and exposure settings (values in the device's own units).
enum CameraControlProperty {
  CameraControl_Pan,
  CameraControl_Tilt,
  CameraControl_Roll,
  CameraControl_Zoom,
  CameraControl_Exposure,
  CameraControl_Iris,
  CameraControl_Focus
};
enum CameraControlFlags { CameraControl_Flags_Auto = 1, CameraControl_Flags_Manual = 2 };

// Same shape as IAMVideoProcAmp; Set with the auto flag hands the setting back to the device.
struct IAMCameraControl : IUnknown {
  virtual HRESULT GetRange(long property, long* min, long* max, long* step, long* defaultValue,
                           long* capsFlags) = 0;
  virtual HRESULT Set(long property, long value, long flags) = 0;
  virtual HRESULT Get(long property, long* value, long* flags) = 0;
  CVTB_INTERFACE_END(IAMCameraControl);
};

#undef CVTB_INTERFACE_END
