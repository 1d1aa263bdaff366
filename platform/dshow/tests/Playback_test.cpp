/*
 * Plays generated audio files through real DirectShow graphs and checks timing, positions,
 * completion events, failure on bad input, seeking, volume, tee branches and filter removal while
 * streaming. The fixture creates a filter graph with its control, event and seeking interfaces for
 * each test. Build adds a file source and the silent output renderer, and lets Connect insert
 * whatever splitter or decoder lies between them. Tests that need another graph replace graph_,
 * and also replace the other interfaces when they run it. Renderers built on CBaseRenderer stand
 * in where a test must hold or count blocks.
 */
#include <gtest/gtest.h>

#include <future>

#include "DshowTestSupport.h"
#include "win32/Error.h"
#include "win32/Path.h"

using namespace dshowtest;

namespace {

class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::MakeTempDir("play");
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph_)),
              S_OK);
    control_ = Query<IMediaControl>(graph_, IID_IMediaControl);
    events_ = Query<IMediaEventEx>(graph_, IID_IMediaEventEx);
    seeking_ = Query<IMediaSeeking>(graph_, IID_IMediaSeeking);
  }
  void TearDown() override {
    // Stop is called even if Run never was, so a test that returns early on a failed assertion
    // still leaves its graph stopped.
    if (control_ != nullptr) control_->Stop();
  }

  // File source joined to the silent output's renderer through whatever is needed.
  HRESULT Build(const std::filesystem::path& file) {
    CComPtr<IBaseFilter> source;
    HRESULT hr = graph_->AddSourceFilter(win32::FromPath(file).c_str(), nullptr, &source);
    if (FAILED(hr)) return hr;
    // A missing Silent Output device becomes E_FAIL here, so a null filter never reaches
    // AddFilter.
    renderer_ = SilentRenderer();
    if (renderer_ == nullptr) return E_FAIL;
    hr = graph_->AddFilter(renderer_, L"Audio Render Filter");
    if (FAILED(hr)) return hr;
    // Connect, unlike a direct pin connection, lets the graph insert intermediate filters such as
    // a splitter and a decoder.
    return graph_->Connect(PinOf(source, PINDIR_OUTPUT), PinOf(renderer_, PINDIR_INPUT));
  }

  LONGLONG Position() {
    // Stays -1 if GetCurrentPosition fails; otherwise it is in 100-nanosecond units, so 3 s reads
    // as 30,000,000.
    LONGLONG at = -1;
    seeking_->GetCurrentPosition(&at);
    return at;
  }

  std::vector<std::wstring> FilterNames() {
    std::vector<std::wstring> names;
    CComPtr<IEnumFilters> list;
    graph_->EnumFilters(&list);
    for (;;) {
      CComPtr<IBaseFilter> f;
      if (list->Next(1, &f, nullptr) != S_OK) break;
      FILTER_INFO info{};
      f->QueryFilterInfo(&info);
      // QueryFilterInfo adds a reference to the graph it returns, and that reference is released
      // here to keep the graph's count balanced.
      if (info.pGraph != nullptr) info.pGraph->Release();
      names.push_back(info.achName);
    }
    return names;
  }

  std::filesystem::path dir_;
  CComPtr<IGraphBuilder> graph_;
  CComPtr<IMediaControl> control_;
  CComPtr<IMediaEventEx> events_;
  CComPtr<IMediaSeeking> seeking_;
  CComPtr<IBaseFilter> renderer_;
};

TEST_F(PlaybackTest, ThreeSecondWaveTakesThreeSecondsWithARisingPositionAndOneCompletion) {
  NoticeWindow window;
  ASSERT_EQ(Build(WriteWav(dir_, "tone.wav", 3.0)), S_OK);
  LONGLONG duration = 0;
  ASSERT_EQ(seeking_->GetDuration(&duration), S_OK);
  // 3 s in 100-ns units is 3.0e7, and the tolerance of 1e5 is 10 ms.
  EXPECT_NEAR(static_cast<double>(duration), 3.0e7, 1e5);
  // Each queued event now also posts kMessage to the window, so the posted count can later be
  // compared with the drained events.
  events_->SetNotifyWindow(reinterpret_cast<OAHWND>(window.hwnd), NoticeWindow::kMessage, 0);

  const auto began = Clock::now();
  ASSERT_TRUE(SUCCEEDED(control_->Run()));
  LONGLONG last = 0;
  long code = 0;
  // With a 100 ms timeout, WaitForCompletion returns something other than S_OK until the graph
  // completes. Each pass samples the position, which must never fall, and the whole run is capped
  // at kEventLimitMs.
  while (events_->WaitForCompletion(100, &code) != S_OK) {
    const LONGLONG now = Position();
    EXPECT_GE(now, last);
    last = now;
    ASSERT_LT(SecondsSince(began), testsupport::kEventLimitMs / 1000.0);
  }
  const double took = SecondsSince(began);
  EXPECT_EQ(code, EC_COMPLETE);
  // Played in real time; a busy machine may only make it later.
  EXPECT_GE(took, 3.0 - 0.4);
  EXPECT_EQ(Position(), duration);
  // A zero first wait takes only what is already queued, and exactly one EC_COMPLETE must be among
  // it.
  const std::vector<long> codes = DrainEvents(events_, 0);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EC_COMPLETE), 1);
  // Posted messages are only counted once they are dispatched on this thread; one post per queued
  // event makes the count equal the drained total.
  window.Pump(100);
  EXPECT_EQ(NoticeWindow::Count(), static_cast<int>(codes.size()));
}

TEST_F(PlaybackTest, CompressedAudioGoesThroughTheSplitterAndDecoderToTheRenderer) {
  struct Case {
    const char* file;
    const char* container;
    const char* codec;
    const wchar_t* splitter;
    const wchar_t* decoder;
  };
  const Case cases[] = {
      {"tone.mp3", "mp3", "libmp3lame", L"MPEG-I Stream Splitter", L"MP3 Decoder DMO"},
      {"tone.wma", "asf", "wmav2", L"Media Splitter", L"WMAudio Decoder DMO"},
  };
  for (const Case& c : cases) {
    // SetUp runs again for each case, so each file gets a new temp directory, graph and set of
    // interfaces.
    SetUp();
    const auto file = testsupport::WriteAudio(dir_, c.file, c.container, c.codec, 1.0);
    ASSERT_FALSE(file.empty()) << c.file;
    ASSERT_EQ(Build(file), S_OK) << c.file;
    const auto names = FilterNames();
    EXPECT_NE(std::find(names.begin(), names.end(), c.splitter), names.end()) << c.file;
    EXPECT_NE(std::find(names.begin(), names.end(), c.decoder), names.end()) << c.file;
    const auto began = Clock::now();
    ASSERT_TRUE(SUCCEEDED(control_->Run()));
    long code = 0;
    ASSERT_EQ(events_->WaitForCompletion(testsupport::kEventLimitMs, &code), S_OK) << c.file;
    EXPECT_EQ(code, EC_COMPLETE);
    // A one-second file must take at least 0.6 s, which leaves 0.4 s of slack for start-up timing.
    EXPECT_GE(SecondsSince(began), 1.0 - 0.4) << c.file;
    control_->Stop();
  }
}

TEST_F(PlaybackTest, MissingDamagedAndTruncatedFiles) {
  CComPtr<IBaseFilter> source;
  EXPECT_EQ(graph_->AddSourceFilter(win32::FromPath(dir_ / "none.wav").c_str(), nullptr, &source),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(source, nullptr);

  std::string noise(20000, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919) >> 3);
  testsupport::WriteFile(dir_ / "noise.mp3", noise);
  std::string wav = WavBytes(1.0);
  testsupport::WriteFile(dir_ / "header.wav", wav.substr(0, 30));  // cut inside the header
  // Each bad file gets a new graph, so a failed build leaves nothing behind for the next one. Only
  // graph_ is swapped because Build uses nothing else.
  for (const char* name : {"noise.mp3", "header.wav"}) {
    CComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&graph));
    graph_ = graph;
    const HRESULT hr = Build(dir_ / name);
    EXPECT_TRUE(FAILED(hr)) << name;
  }

  // A file cut short plays what it has and completes.
  const auto mp3 = testsupport::ReadFile(WriteMp3(dir_, "whole.mp3", 2.0));
  // Half the MP3 bytes, and half the WAV bytes plus one, keep the start of each file but cut its
  // data short; such files must still connect, run and report EC_COMPLETE.
  testsupport::WriteFile(dir_ / "half.mp3", mp3.substr(0, mp3.size() / 2));
  testsupport::WriteFile(dir_ / "half.wav", wav.substr(0, wav.size() / 2 + 1));
  for (const char* name : {"half.mp3", "half.wav"}) {
    CComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&graph));
    graph_ = graph;
    // Unlike the loop above, these graphs are run, so control_ and events_ are fetched again from
    // each new graph.
    control_ = Query<IMediaControl>(graph_, IID_IMediaControl);
    events_ = Query<IMediaEventEx>(graph_, IID_IMediaEventEx);
    ASSERT_EQ(Build(dir_ / name), S_OK) << name;
    ASSERT_TRUE(SUCCEEDED(control_->Run()));
    long code = 0;
    EXPECT_EQ(events_->WaitForCompletion(testsupport::kEventLimitMs, &code), S_OK) << name;
    EXPECT_EQ(code, EC_COMPLETE) << name;
    control_->Stop();
  }
}

TEST_F(PlaybackTest, PauseHoldsThePositionAndSeekMovesIt) {
  ASSERT_EQ(Build(WriteWav(dir_, "tone.wav", 3.0)), S_OK);
  const auto ran = Clock::now();
  ASSERT_TRUE(SUCCEEDED(control_->Run()));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(SUCCEEDED(control_->Pause()));
  const LONGLONG paused = Position();
  // It played, and not ahead of the time it had.
  EXPECT_GT(paused, 0);
  // After 500 ms of running, the position must be positive and no more than the wall time since
  // Run plus 0.1 s, scaled by 1e7 into 100-ns units.
  EXPECT_LE(static_cast<double>(paused), (SecondsSince(ran) + 0.1) * 1e7);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Position(), paused);

  // This is 2.5 s into the 3 s file, leaving 0.5 s to play.
  LONGLONG target = 25000000;
  ASSERT_EQ(seeking_->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr,
                                   AM_SEEKING_NoPositioning),
            S_OK);
  EXPECT_EQ(Position(), target);
  const auto resumed = Clock::now();
  ASSERT_TRUE(SUCCEEDED(control_->Run()));
  long code = 0;
  ASSERT_EQ(events_->WaitForCompletion(testsupport::kEventLimitMs, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  // 0.5 s left minus 0.35 s of slack gives a floor of 0.15 s.
  EXPECT_GE(SecondsSince(resumed), 0.5 - 0.35);  // the last half second was left

  // Seeking while running starts over from there.
  target = 0;
  ASSERT_EQ(seeking_->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr,
                                   AM_SEEKING_NoPositioning),
            S_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // 300 ms after the seek to zero, the position must still be under 1e7, which is 1 s.
  EXPECT_LT(Position(), 10000000);
  const auto stopping = Clock::now();
  EXPECT_EQ(control_->Stop(), S_OK);
  EXPECT_LT(SecondsSince(stopping), 0.5);
}

TEST_F(PlaybackTest, GraphReleasedWhileStreamingLetsGoAtOnce) {
  ASSERT_EQ(Build(WriteMp3(dir_, "tone.mp3", 3.0)), S_OK);
  ASSERT_TRUE(SUCCEEDED(control_->Run()));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto t = Clock::now();
  // Removing a filter from a running graph, then dropping every reference.
  EXPECT_EQ(graph_->RemoveFilter(renderer_), S_OK);
  control_.Release();
  events_.Release();
  seeking_.Release();
  renderer_.Release();
  graph_.Release();
  // Every release, including the graph's own, must finish within 1 s of the removal, so no
  // streaming thread holds up the teardown.
  EXPECT_LT(SecondsSince(t), 1.0);
}

// A test renderer that takes any PCM.
class PcmRenderer : public CBaseRenderer {
 public:
  explicit PcmRenderer(LPCWSTR name) : CBaseRenderer(GUID_NULL, name, nullptr, nullptr) {}
  // Accepts only media types whose wave format is PCM; any other type fails the connection, as
  // does a null result from WaveFormatOf.
  HRESULT CheckMediaType(const CMediaType* mt) override {
    const WAVEFORMATEX* wf = WaveFormatOf(mt);
    return wf != nullptr && wf->wFormatTag == WAVE_FORMAT_PCM ? S_OK : E_FAIL;
  }
};

// Holds the first PCM block it is given until the graph starts to remove it, and notes whether
// its connection was still whole when the block was done.
class HoldingRenderer final : public PcmRenderer {
 public:
  HoldingRenderer() : PcmRenderer(L"holding renderer") {}
  // Sets stopping before the base Stop runs, so the held DoRenderSample can see that the graph has
  // begun taking the filter down.
  HRESULT Stop() override {
    stopping = true;
    return CBaseRenderer::Stop();
  }
  HRESULT DoRenderSample(IMediaSample*) override {
    // exchange returns the previous value, so only the first block is held and every later one
    // returns at once.
    if (entered.exchange(true)) return S_OK;
    testsupport::WaitUntil([this] { return stopping.load(); });
    // A graph that let go while the block is here drops the connection at once.
    testsupport::WaitUntil([this] { return !InputPin()->IsConnected(); }, 1000);
    // Records the connection state after the graph has had up to 1000 ms to break it while the
    // block was still here.
    connectedAtEnd = InputPin()->IsConnected();
    done = true;
    return S_OK;
  }
  std::atomic<bool> entered{false}, stopping{false}, connectedAtEnd{false}, done{false};
};

TEST_F(PlaybackTest, AFilterRemovedWhileABlockIsOnItsWayKeepsItsConnectionUntilTheBlockIsDone) {
  // Blocks reach the renderer on the upstream thread through a decoder, and through a tee.
  struct Case {
    const char* what;
    std::vector<CLSID> between;  // after the file source
    bool mp3;
  };
  // The decoder case connects the MP3 source straight to the renderer so that Connect inserts the
  // decoding filters; the tee case chains the WAVE parser and an infinite tee explicitly.
  const Case cases[] = {{"decoder", {}, true}, {"tee", {CLSID_WAVEParser, CLSID_InfTee}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    // The file name carries non-ASCII characters and a space, and it passes through
    // win32::FromPath.
    const auto file = c.mp3 ? WriteMp3(dir_, "歌 声.mp3", 3.0) : WriteWav(dir_, "歌 声.wav", 3.0);
    CComPtr<IBaseFilter> last;
    ASSERT_EQ(graph->AddSourceFilter(win32::FromPath(file).c_str(), nullptr, &last), S_OK);
    for (const CLSID& clsid : c.between) {
      CComPtr<IBaseFilter> next;
      ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                 reinterpret_cast<void**>(&next)),
                S_OK);
      ASSERT_EQ(graph->AddFilter(next, nullptr), S_OK);
      ASSERT_EQ(graph->Connect(PinOf(last, PINDIR_OUTPUT), PinOf(next, PINDIR_INPUT)), S_OK);
      last = next;
    }
    auto* holder = new HoldingRenderer;
    CComPtr<IBaseFilter> sink;
    // Adding a reference before QueryInterface and releasing it afterwards leaves sink holding the
    // only reference. The object therefore lives exactly as long as sink, and holder is a borrowed
    // raw pointer used only to read the flags.
    holder->NonDelegatingAddRef();
    holder->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sink));
    holder->NonDelegatingRelease();
    ASSERT_EQ(graph->AddFilter(sink, L"holder"), S_OK);
    ASSERT_EQ(graph->Connect(PinOf(last, PINDIR_OUTPUT), PinOf(sink, PINDIR_INPUT)), S_OK);
    auto control = Query<IMediaControl>(graph, IID_IMediaControl);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // Waits until the first block is held inside DoRenderSample, so the removal below happens with
    // a block on its way.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return holder->entered.load(); }));

    // RemoveFilter stops the running filter, which frees the held block; the checks below require
    // it to return only after that block finished, with the connection still intact.
    EXPECT_EQ(graph->RemoveFilter(sink), S_OK);
    EXPECT_TRUE(holder->done);  // the removal waited for the block
    EXPECT_TRUE(holder->connectedAtEnd);
    control->Stop();
  }
}

TEST_F(PlaybackTest, ADecoderRemovedFromAPausedGraphLetsGoThoughItsRendererHoldsABlock) {
  ASSERT_EQ(Build(WriteMp3(dir_, "暂停 tone.mp3", 3.0)), S_OK);
  ASSERT_TRUE(SUCCEEDED(control_->Pause()));
  OAFilterState state = State_Stopped;
  // Paused with its first block in the renderer, which holds it until the graph runs.
  ASSERT_EQ(control_->GetState(testsupport::kEventLimitMs, &state), S_OK);
  CComPtr<IPin> upstream;
  ASSERT_EQ(PinOf(renderer_, PINDIR_INPUT)->ConnectedTo(&upstream), S_OK);
  PIN_INFO info{};
  ASSERT_EQ(upstream->QueryPinInfo(&info), S_OK);
  CComPtr<IBaseFilter> decoder;
  // QueryPinInfo has already added a reference to pFilter, and Attach takes that reference over
  // without adding another.
  decoder.Attach(info.pFilter);
  // The removal runs on another thread so that wait_for can put a bound on how long it is given.
  auto removal = std::async(std::launch::async, [&] { return graph_->RemoveFilter(decoder); });
  ASSERT_EQ(removal.wait_for(testsupport::kEventLimit), std::future_status::ready);
  EXPECT_EQ(removal.get(), S_OK);
}

TEST_F(PlaybackTest, VolumeReachesTheAudioRenderer) {
  ASSERT_EQ(Build(WriteWav(dir_, "tone.wav", 0.5)), S_OK);
  auto audio = Query<IBasicAudio>(graph_, IID_IBasicAudio);
  ASSERT_NE(audio, nullptr);
  // IBasicAudio volume runs from -10000 to 0 in hundredths of a decibel. -2000 lies inside that
  // range, while 1 and -10001 sit one step past each end and must be refused.
  EXPECT_EQ(audio->put_Volume(-2000), S_OK);
  long volume = 0;
  EXPECT_EQ(audio->get_Volume(&volume), S_OK);
  EXPECT_EQ(volume, -2000);
  EXPECT_EQ(audio->put_Volume(1), E_INVALIDARG);
  EXPECT_EQ(audio->put_Volume(-10001), E_INVALIDARG);
}

// Counts the PCM blocks it is given.
class BlockCounter final : public PcmRenderer {
 public:
  BlockCounter() : PcmRenderer(L"block counter") {}
  HRESULT DoRenderSample(IMediaSample* sample) override {
    // Adds each block's actual payload length rather than its buffer size, so the total matches
    // the data delivered.
    bytes += sample->GetActualDataLength();
    return S_OK;
  }
  std::atomic<long> bytes{0};
};

TEST_F(PlaybackTest, TeeFeedsAReceiverAndRendersItsSecondBranchToTheGraphsRenderer) {
  const auto wav = WriteWav(dir_, "tone.wav", 1.0);
  CComPtr<IBaseFilter> source, parser, tee;
  ASSERT_EQ(graph_->AddSourceFilter(win32::FromPath(wav).c_str(), nullptr, &source), S_OK);
  renderer_ = SilentRenderer();
  graph_->AddFilter(renderer_, L"Silent Output wfpwdv");
  CoCreateInstance(CLSID_WAVEParser, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                   reinterpret_cast<void**>(&parser));
  CoCreateInstance(CLSID_InfTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                   reinterpret_cast<void**>(&tee));
  graph_->AddFilter(parser, L"my wave parser");
  graph_->AddFilter(tee, L"my smart tee");
  ASSERT_EQ(graph_->Connect(PinOf(source, PINDIR_OUTPUT), PinOf(parser, PINDIR_INPUT)), S_OK);
  ASSERT_EQ(graph_->Connect(PinOf(parser, PINDIR_OUTPUT), PinOf(tee, PINDIR_INPUT)), S_OK);
  auto* counter = new BlockCounter;
  CComPtr<IBaseFilter> sink;
  // This is the same reference handover as for the holding renderer: sink ends up owning the
  // counter.
  counter->NonDelegatingAddRef();
  counter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sink));
  counter->NonDelegatingRelease();
  graph_->AddFilter(sink, L"my audio receiver");
  CComPtr<IPin> first;
  ASSERT_EQ(tee->FindPin(L"Output1", &first), S_OK);
  ASSERT_EQ(graph_->Connect(first, PinOf(sink, PINDIR_INPUT)), S_OK);
  // A second output appeared; rendering it ends on the renderer already in the graph.
  CComPtr<IPin> second;
  ASSERT_EQ(tee->FindPin(L"Output2", &second), S_OK);
  // Render uses a renderer already in the graph when it can, so the unconnected silent output is
  // reused; the check below compares the peer's filter with renderer_.
  ASSERT_EQ(graph_->Render(second), S_OK);
  CComPtr<IPin> peer;
  ASSERT_EQ(second->ConnectedTo(&peer), S_OK);
  PIN_INFO info{};
  peer->QueryPinInfo(&info);
  EXPECT_EQ(info.pFilter, renderer_.get());
  info.pFilter->Release();

  ASSERT_TRUE(SUCCEEDED(control_->Run()));
  long code = 0;
  ASSERT_EQ(events_->WaitForCompletion(testsupport::kEventLimitMs, &code), S_OK);
  // Both branches finished, and the graph reported that once.
  const std::vector<long> codes = DrainEvents(events_, 200);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EC_COMPLETE), 1);
  // The counter's branch must receive 44100 × 4 = 176,400 bytes in total from the one-second file.
  EXPECT_EQ(counter->bytes.load(), 44100L * 4);
}

TEST_F(PlaybackTest, RenderFileEndsOnTheDefaultAudioRenderer) {
  ASSERT_EQ(graph_->RenderFile(win32::FromPath(WriteMp3(dir_, "tone.mp3", 0.5)).c_str(), nullptr),
            S_OK);
  const auto names = FilterNames();
  // RenderFile chose the renderer on its own, and the DirectSound default device must be among the
  // graph's filters.
  EXPECT_NE(std::find(names.begin(), names.end(), L"Default DirectSound Device"), names.end());
  ASSERT_TRUE(SUCCEEDED(control_->Run()));
  long code = 0;
  EXPECT_EQ(events_->WaitForCompletion(testsupport::kEventLimitMs, &code), S_OK);
}

}  // namespace
