/*
 * Exercises the DirectShow base-class layer in two ways: through media-type format views, and
 * through small filter graphs built from a test tone source and a recording renderer. The source
 * offers two PCM types and the renderer accepts only the second, so Connect has to negotiate past
 * the first offer. Each graph test builds its filters through Make, adds them to a graph from
 * NewGraph and connects their pins. It then drives the state through IMediaControl and checks the
 * recorded sample times, the event stream or the state-query timing. A stalled source shows that a
 * paused graph's state query ends at its time-out as intermediate, and that Stop still ends the
 * pause.
 */
#include <gtest/gtest.h>

#include "DshowTestSupport.h"
#include "dshow/MediaType.h"

using namespace dshowtest;

namespace {

// Class ids used only to construct the test filters; the two differ in their last byte.
constexpr CLSID kSourceClass = {
    0x1B4E2A10, 0x1111, 0x4A4A, {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x01}};
constexpr CLSID kReceiverClass = {
    0x1B4E2A10, 0x1111, 0x4A4A, {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x02}};

// Fills mt with 16-bit PCM; block align and byte rate follow from the channel count, so 44100 Hz
// stereo gives 4-byte blocks and 176400 bytes a second.
void PcmType(DWORD rate, WORD channels, CMediaType* mt) {
  mt->InitMediaType();
  mt->SetType(&MEDIATYPE_Audio);
  mt->SetSubtype(&MEDIASUBTYPE_PCM);
  mt->SetFormatType(&FORMAT_WaveFormatEx);
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  wf->wFormatTag = WAVE_FORMAT_PCM;
  wf->nChannels = channels;
  wf->nSamplesPerSec = rate;
  wf->wBitsPerSample = 16;
  wf->nBlockAlign = static_cast<WORD>(channels * 2);
  wf->nAvgBytesPerSec = rate * wf->nBlockAlign;
}

// Ten blocks of 50 ms; offers 22050 Hz mono first, then 44100 Hz stereo.
class ToneStream final : public CSourceStream {
 public:
  // The base constructor attaches this stream to filter as its output pin named "Out".
  ToneStream(HRESULT* hr, CSource* filter) : CSourceStream(L"tone", hr, filter, L"Out") {}
  // Position 0 is 22050 Hz mono and position 1 is 44100 Hz stereo; negative positions are errors,
  // and anything past 1 ends the enumeration.
  HRESULT GetMediaType(int position, CMediaType* mt) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 1) return VFW_S_NO_MORE_ITEMS;
    PcmType(position == 0 ? 22050 : 44100, position == 0 ? 1 : 2, mt);
    return S_OK;
  }
  // Rebuilds both offers and compares whole media types, so only an exact match with one of the
  // two is accepted.
  HRESULT CheckMediaType(const CMediaType* mt) override {
    for (int i = 0; i < 2; ++i) {
      CMediaType offer;
      GetMediaType(i, &offer);
      if (offer == *mt) return S_OK;
    }
    return E_INVALIDARG;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override {
    props->cBuffers = 2;
    // One buffer holds a twentieth of a second: for 44100 Hz stereo that is 176400 / 20 = 8820
    // bytes, the 50 ms that FillBuffer stamps on each block.
    props->cbBuffer = static_cast<LONG>(WaveFormatOf(&m_mt)->nAvgBytesPerSec / 20);
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(props, &actual);
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    // After ten blocks, S_FALSE tells the base class that the stream has ended.
    if (block_ == 10) return S_FALSE;
    // Times are in 100 ns units, so 500000 is 50 ms; block 3 spans 1500000 to 2000000.
    REFERENCE_TIME start = block_ * 500000, stop = start + 500000;
    sample->SetTime(&start, &stop);
    // The payload is left as allocated; the receiver reads only the length and the times.
    sample->SetActualDataLength(sample->GetSize());
    ++block_;
    return S_OK;
  }
  // Runs each time the streaming thread starts, so a graph that is run again after a stop begins
  // at block 0.
  HRESULT OnThreadCreate() override {
    block_ = 0;
    return S_OK;
  }

 private:
  int block_ = 0;
};

class ToneSource final : public CSource {
 public:
  // The stream registers itself with this filter as its pin, and the filter keeps it, so the
  // pointer is not stored here.
  ToneSource() : CSource(L"tone source", nullptr, kSourceClass) {
    HRESULT hr = S_OK;
    new ToneStream(&hr, this);
  }
};

// Takes 44100 Hz stereo only and notes when each sample was drawn.
class Receiver final : public CBaseRenderer {
 public:
  Receiver() : CBaseRenderer(kReceiverClass, L"receiver", nullptr, nullptr) {}
  // Refuses the 22050 Hz mono offer, so a connection can settle only on 44100 Hz stereo; a type
  // without a wave format is refused too.
  HRESULT CheckMediaType(const CMediaType* mt) override {
    const WAVEFORMATEX* wf = WaveFormatOf(mt);
    return wf != nullptr && wf->nSamplesPerSec == 44100 && wf->nChannels == 2 ? S_OK : E_FAIL;
  }
  // Called on the streaming thread, hence the lock around both lists; drawnAt holds the seconds
  // since began.
  HRESULT DoRenderSample(IMediaSample* sample) override {
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    std::lock_guard<std::mutex> hold(lock);
    starts.push_back(start);
    drawnAt.push_back(SecondsSince(began));
    return S_OK;
  }
  // The tests expect exactly one call per run, whether the graph runs or is only paused.
  void OnReceiveFirstSample(IMediaSample*) override { ++firstSamples; }
  std::mutex lock;
  std::vector<REFERENCE_TIME> starts;
  std::vector<double> drawnAt;
  // Reset by a test just before Run, so that drawnAt measures from the start of playback.
  Clock::time_point began = Clock::now();
  std::atomic<int> firstSamples{0};
};

// The temporary AddRef keeps the new object alive across the query, and the Release then leaves
// the returned pointer as its only reference; *raw stays usable only while that pointer is held.
template <class T>
CComPtr<IBaseFilter> Make(T** raw) {
  *raw = new T;
  CComPtr<IBaseFilter> filter;
  (*raw)->NonDelegatingAddRef();
  (*raw)->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  (*raw)->NonDelegatingRelease();
  return filter;
}

// The creation result is checked, but the pointer is returned either way.
CComPtr<IGraphBuilder> NewGraph() {
  CComPtr<IGraphBuilder> graph;
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&graph)),
            S_OK);
  return graph;
}

// A view is returned only when the format type matches and the block is long enough for the
// structure plus any extra bytes it announces in cbSize.
TEST(MediaTypeTest, FormatViewsCheckTheFormatTypeAndSize) {
  CMediaType wave;
  PcmType(44100, 2, &wave);
  EXPECT_NE(WaveFormatOf(&wave), nullptr);
  EXPECT_EQ(VideoInfoOf(&wave), nullptr);
  EXPECT_EQ(BitmapHeaderOf(&wave), nullptr);

  struct Case {
    const char* what;
    GUID formatType;
    ULONG size;
    WORD extra;
  };
  const Case refused[] = {
      {"another format type", FORMAT_VideoInfo, sizeof(WAVEFORMATEX), 0},
      {"a block shorter than the structure", FORMAT_WaveFormatEx, sizeof(WAVEFORMATEX) - 1, 0},
      {"extra bytes announced but missing", FORMAT_WaveFormatEx, sizeof(WAVEFORMATEX), 4},
  };
  for (const Case& c : refused) {
    // Each case starts from a copy of the good type; cbFormat is put back to the allocated size
    // before the copy goes out of scope.
    CMediaType mt = wave;
    mt.SetFormatType(&c.formatType);
    reinterpret_cast<WAVEFORMATEX*>(mt.ReallocFormatBuffer(sizeof(WAVEFORMATEX)))->cbSize = c.extra;
    mt.cbFormat = c.size;
    EXPECT_EQ(WaveFormatOf(&mt), nullptr) << c.what;
    mt.cbFormat = sizeof(WAVEFORMATEX);
  }

  CMediaType video(&MEDIATYPE_Video);
  video.SetFormatType(&FORMAT_VideoInfo);
  // The block is one byte short of a VIDEOINFOHEADER, so there is no bitmap header view.
  video.AllocFormatBuffer(sizeof(VIDEOINFOHEADER) - 1);
  EXPECT_EQ(BitmapHeaderOf(&video), nullptr);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(video.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  // 641 pixels at 24 bits make 1923 bytes a row, padded to 1924; the negative height marks a
  // top-down picture, and the size uses its magnitude of 480 rows.
  vih->bmiHeader = {40, 641, -480, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  ASSERT_NE(BitmapHeaderOf(&video), nullptr);
  EXPECT_EQ(GetBitmapSubtype(BitmapHeaderOf(&video)), MEDIASUBTYPE_RGB24);
  EXPECT_EQ(GetBitmapSize(BitmapHeaderOf(&video)), 1924u * 480u);  // rows padded to 4 bytes
}

TEST(GraphTest, SourceMeetsRendererOnANegotiatedTypeAndCompletesOnce) {
  NoticeWindow window;
  ToneSource* source = nullptr;
  Receiver* receiver = nullptr;
  CComPtr<IBaseFilter> src = Make(&source);
  CComPtr<IBaseFilter> rcv = Make(&receiver);
  CComPtr<IGraphBuilder> graph = NewGraph();
  ASSERT_EQ(graph->AddFilter(src, L"source"), S_OK);
  ASSERT_EQ(graph->AddFilter(rcv, L"receiver"), S_OK);
  // Connect tries the source's offers in order, the receiver refuses the first, and the pin
  // reports 44100 Hz stereo as the agreed type.
  ASSERT_EQ(graph->Connect(PinOf(src, PINDIR_OUTPUT), PinOf(rcv, PINDIR_INPUT)), S_OK);
  AM_MEDIA_TYPE mt{};
  ASSERT_EQ(PinOf(rcv, PINDIR_INPUT)->ConnectionMediaType(&mt), S_OK);
  EXPECT_EQ(WaveFormatOf(&mt)->nSamplesPerSec, 44100u);
  // Frees the format block that ConnectionMediaType allocated.
  FreeMediaType(mt);

  auto events = Query<IMediaEventEx>(graph, IID_IMediaEventEx);
  auto control = Query<IMediaControl>(graph, IID_IMediaControl);
  // Events are also posted to the window, so the number of window notices can later be compared
  // with the number of events drained.
  ASSERT_EQ(
      events->SetNotifyWindow(reinterpret_cast<OAHWND>(window.hwnd), NoticeWindow::kMessage, 0),
      S_OK);
  receiver->began = Clock::now();
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  long code = 0;
  ASSERT_EQ(events->WaitForCompletion(testsupport::kEventLimitMs, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  // Drains the events still queued; EC_COMPLETE must appear exactly once among them.
  const std::vector<long> codes = DrainEvents(events, 200);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EC_COMPLETE), 1);
  window.Pump(100);
  // Each queued event should have posted one window message, and Pump lets those messages arrive
  // first.
  EXPECT_EQ(NoticeWindow::Count(), static_cast<int>(codes.size()));
  {
    std::lock_guard<std::mutex> hold(receiver->lock);
    ASSERT_EQ(receiver->starts.size(), 10u);
    // Ten samples stamped 0, 50 ms, up to 450 ms, in order.
    for (size_t i = 0; i < 10; ++i)
      EXPECT_EQ(receiver->starts[i], static_cast<LONGLONG>(i) * 500000);
    // Drawn on the clock: the last block (at 450 ms) not long before 450 ms.
    EXPECT_GE(receiver->drawnAt.back(), 0.40);
  }
  EXPECT_EQ(receiver->firstSamples.load(), 1);
  EXPECT_EQ(control->Stop(), S_OK);
}

TEST(GraphTest, PausedRendererHoldsTheFirstSampleAndCompletesTheTransition) {
  ToneSource* source = nullptr;
  Receiver* receiver = nullptr;
  CComPtr<IBaseFilter> src = Make(&source);
  CComPtr<IBaseFilter> rcv = Make(&receiver);
  CComPtr<IGraphBuilder> graph = NewGraph();
  graph->AddFilter(src, L"source");
  graph->AddFilter(rcv, L"receiver");
  ASSERT_EQ(graph->Connect(PinOf(src, PINDIR_OUTPUT), PinOf(rcv, PINDIR_INPUT)), S_OK);
  auto control = Query<IMediaControl>(graph, IID_IMediaControl);
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  OAFilterState state = State_Stopped;
  // Waits up to 2000 ms; the pause completes once the renderer holds its first sample.
  EXPECT_EQ(control->GetState(2000, &state), S_OK);
  EXPECT_EQ(state, State_Paused);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    std::lock_guard<std::mutex> hold(receiver->lock);
    EXPECT_TRUE(receiver->starts.empty());  // held, not drawn
  }
  EXPECT_EQ(receiver->firstSamples.load(), 1);
  // A stop while the sample is held returns at once.
  const auto t = Clock::now();
  // The time bound shows that Stop does not wait behind the streaming thread while the renderer
  // holds its sample.
  EXPECT_EQ(control->Stop(), S_OK);
  EXPECT_LT(SecondsSince(t), 0.5);
}

TEST(GraphTest, RefusesWrongDirectionsAndSecondConnections) {
  ToneSource* source = nullptr;
  Receiver* receiver = nullptr;
  CComPtr<IBaseFilter> src = Make(&source);
  CComPtr<IBaseFilter> rcv = Make(&receiver);
  CComPtr<IGraphBuilder> graph = NewGraph();
  graph->AddFilter(src, L"same");
  graph->AddFilter(rcv, L"same");  // the graph makes the name unique
  CComPtr<IBaseFilter> found;
  // The plain name finds the first filter added under it.
  EXPECT_EQ(graph->FindFilterByName(L"same", &found), S_OK);
  EXPECT_EQ(found, src.get());
  CComPtr<IPin> out = PinOf(src, PINDIR_OUTPUT), in = PinOf(rcv, PINDIR_INPUT);
  // ConnectDirect takes the output pin first; reversed pins are refused before anything is
  // connected.
  EXPECT_EQ(graph->ConnectDirect(in, out, nullptr), VFW_E_INVALID_DIRECTION);
  ASSERT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK);
  EXPECT_EQ(graph->Connect(out, in), VFW_E_ALREADY_CONNECTED);
  // Removing the receiver disconnects its pin, so the source's output is left unconnected.
  EXPECT_EQ(graph->RemoveFilter(rcv), S_OK);
  CComPtr<IPin> peer;
  EXPECT_EQ(out->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
}

// A source whose stream never produces a sample until it is stopped.
class StalledStream final : public CSourceStream {
 public:
  StalledStream(HRESULT* hr, CSource* filter) : CSourceStream(L"stalled", hr, filter, L"Out") {}
  // The single-type overload answers for position 0: only 44100 Hz stereo, which the receiver
  // accepts.
  HRESULT GetMediaType(CMediaType* mt) override {
    PcmType(44100, 2, mt);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override {
    props->cBuffers = 1;
    props->cbBuffer = 4096;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(props, &actual);
  }
  // Keeps the streaming thread without a sample until StopRequested reports true, so a paused
  // renderer never gets its first sample; the 5 ms sleeps keep the polling loop cheap.
  HRESULT FillBuffer(IMediaSample*) override {
    while (!StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return S_FALSE;
  }
};

class StalledSource final : public CSource {
 public:
  StalledSource() : CSource(L"stalled source", nullptr, kSourceClass) {
    HRESULT hr = S_OK;
    new StalledStream(&hr, this);
  }
};

TEST(GraphTest, StateQueryOfAStalledGraphEndsAtItsTimeOut) {
  StalledSource* source = nullptr;
  Receiver* receiver = nullptr;
  CComPtr<IBaseFilter> src = Make(&source);
  CComPtr<IBaseFilter> rcv = Make(&receiver);
  CComPtr<IGraphBuilder> graph = NewGraph();
  graph->AddFilter(src, L"source");
  graph->AddFilter(rcv, L"receiver");
  ASSERT_EQ(graph->Connect(PinOf(src, PINDIR_OUTPUT), PinOf(rcv, PINDIR_INPUT)), S_OK);
  auto control = Query<IMediaControl>(graph, IID_IMediaControl);
  // Paused, the renderer waits for a first sample that never comes.
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  const auto t = Clock::now();
  OAFilterState state = State_Stopped;
  // With no first sample the pause cannot complete, so after the 100 ms wait the state reads
  // Paused but intermediate.
  EXPECT_EQ(control->GetState(100, &state), VFW_S_STATE_INTERMEDIATE);
  EXPECT_EQ(state, State_Paused);
  // The two bounds show that the wait was honoured and not much exceeded.
  EXPECT_GE(SecondsSince(t), 0.09);
  EXPECT_LT(SecondsSince(t), 0.5);
  // A zero time-out answers at once and is still intermediate.
  EXPECT_EQ(control->GetState(0, &state), VFW_S_STATE_INTERMEDIATE);
  EXPECT_EQ(control->Stop(), S_OK);
  // Once the graph is stopped nothing is pending, and the query succeeds outright.
  EXPECT_EQ(control->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
}

}  // namespace
