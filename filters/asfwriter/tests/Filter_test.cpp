// The filter's rules: pins and their types, state changes, file names, completion, drift.
#include <mutex>

#include "AsfTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"
#include "win32/Strings.h"

using namespace asftest;

namespace {

// A graph that only records the events its filters send.
class EventGraph final : public IFilterGraph, public IMediaEventSink {
 public:
  // Answers only the event-sink interface. Any other request, IUnknown included, gets
  // E_NOINTERFACE and a null pointer.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IMediaEventSink) {
      *object = static_cast<IMediaEventSink*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The object lives on the test's stack, so the counts stay fixed at 1 and no release from a
  // filter can delete it. The test must detach the filter from the graph before the graph goes out
  // of scope.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
  HRESULT EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
  HRESULT FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
  HRESULT ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT Reconnect(IPin*) override { return E_NOTIMPL; }
  HRESULT Disconnect(IPin*) override { return E_NOTIMPL; }
  HRESULT SetDefaultSyncSource() override { return E_NOTIMPL; }
  // Keeps every event code in arrival order. The lock lets Notify and Count run on different
  // threads.
  HRESULT Notify(long code, LONG_PTR, LONG_PTR) override {
    std::lock_guard<std::mutex> hold(lock);
    codes.push_back(code);
    return S_OK;
  }
  // Counts matching codes in the recorded list. A code that never arrived gives 0.
  int Count(long code) {
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
  }
  std::mutex lock;
  std::vector<long> codes;
};

class FilterTest : public ::testing::Test {
 protected:
  // MakeScribe fills scribe_ with a plain pointer to the filter that writer_ holds. scribe_ is
  // valid only while writer_ keeps its reference.
  void SetUp() override { writer_ = MakeScribe(&scribe_); }
  // Connected pins hold each other's filters: without a graph, the test breaks the links.
  void TearDown() override {
    // Calls Disconnect on every pin of every filter the test made, so both ends of each connection
    // are broken. Filters the test never created stay null and are skipped.
    for (IBaseFilter* filter :
         {static_cast<IBaseFilter*>(writer_), static_cast<IBaseFilter*>(video_),
          static_cast<IBaseFilter*>(audio_)}) {
      if (filter == nullptr) continue;
      CComPtr<IEnumPins> pins;
      filter->EnumPins(&pins);
      for (;;) {
        CComPtr<IPin> pin;
        // Next returns S_FALSE once the pins run out, which ends the loop.
        if (pins->Next(1, &pin, nullptr) != S_OK) break;
        pin->Disconnect();
      }
    }
  }

  // Connects the source's output straight to pin 0 with no media type, so the two pins negotiate
  // one. The writer's HRESULT comes back unchanged, so a test can check the writer's own refusal
  // code.
  HRESULT ConnectVideo(const PictureSpec& spec = {}) {
    PictureSource* raw = nullptr;
    video_ = Make(&raw, spec);
    return OutputOf(video_)->Connect(scribe_->GetPin(0), nullptr);
  }
  HRESULT ConnectAudio() {
    ToneSource* raw = nullptr;
    audio_ = Make(&raw, 1);
    return OutputOf(audio_)->Connect(scribe_->GetPin(1), nullptr);
  }
  // Returns null if the writer does not expose IFileSinkFilter.
  CComPtr<IFileSinkFilter> Sink() {
    CComPtr<IFileSinkFilter> sink;
    writer_->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink));
    return sink;
  }
  std::wstring OutputFile(const std::string& name) { return win32::FromPath(dir_ / name); }

  // Each test object gets a fresh temporary folder, so output files from different tests never
  // collide.
  std::filesystem::path dir_ = testsupport::MakeTempDir("asf");
  CComPtr<IBaseFilter> writer_, video_, audio_;
  CAsfScribe* scribe_ = nullptr;
};

TEST_F(FilterTest, HasAVideoAndAnAudioPinAndNoThird) {
  EXPECT_EQ(scribe_->GetPinCount(), 2);
  EXPECT_EQ(scribe_->GetPin(0)->Name(), L"Video In");
  EXPECT_EQ(scribe_->GetPin(1)->Name(), L"Audio In");
  EXPECT_EQ(scribe_->GetPin(2), nullptr);
  CComPtr<IPin> found;
  EXPECT_EQ(writer_->FindPin(L"Audio In", &found), S_OK);
  // Seeking passes upstream through one object, made on first request.
  CComPtr<IMediaSeeking> seeking, again;
  ASSERT_EQ(writer_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)), S_OK);
  ASSERT_EQ(writer_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&again)), S_OK);
  EXPECT_EQ(static_cast<IMediaSeeking*>(seeking), static_cast<IMediaSeeking*>(again));
  // A null out-pointer is refused with E_POINTER before any interface lookup.
  EXPECT_EQ(writer_->QueryInterface(IID_IFileSinkFilter, nullptr), E_POINTER);
}

TEST_F(FilterTest, EachPinTakesItsOwnTypesWithAWholeFormatBlock) {
  struct Case {
    int pin;
    GUID major, subtype, format;
    ULONG block;
    HRESULT expected;
  };
  // A block size of 0 in the table means no format buffer is allocated at all. The cases show that
  // the format type, not only its size, must match: VIDEOINFOHEADER2 is refused even when the
  // block is large enough for it.
  const ULONG vih = sizeof(VIDEOINFOHEADER), wfx = sizeof(WAVEFORMATEX);
  const Case cases[] = {
      {0, MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, vih, S_OK},
      {0, MEDIATYPE_Video, MEDIASUBTYPE_IYUV, FORMAT_VideoInfo, vih, S_OK},
      {0, MEDIATYPE_Video, MEDIASUBTYPE_YVU9, FORMAT_VideoInfo, vih, S_OK},
      {0, MEDIATYPE_Video, MEDIASUBTYPE_RGB555, FORMAT_VideoInfo, vih, S_OK},
      {0, MEDIATYPE_Video, MEDIASUBTYPE_RGB8, FORMAT_VideoInfo, vih + 1024, S_OK},
      {0, MEDIATYPE_Video, MEDIASUBTYPE_NV12, FORMAT_VideoInfo, vih, E_FAIL},
      {0, MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2), E_FAIL},
      {0, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, wfx, E_FAIL},
      {0, MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, vih - 4, E_FAIL},
      {0, MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 0, E_FAIL},
      {1, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, wfx, S_OK},
      {1, MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT, FORMAT_WaveFormatEx, wfx, E_FAIL},
      {1, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_VideoInfo, vih, E_FAIL},
      {1, MEDIATYPE_Video, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, wfx, E_FAIL},
      {1, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, wfx - 2, E_FAIL},
      {1, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, 0, E_FAIL},
  };
  // The row index goes into SCOPED_TRACE, so a failure names the table row that caused it.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n++);
    CMediaType mt;
    mt.SetType(&c.major);
    mt.SetSubtype(&c.subtype);
    mt.SetFormatType(&c.format);
    if (c.block > 0) mt.AllocFormatBuffer(c.block);
    EXPECT_EQ(scribe_->GetPin(c.pin)->CheckMediaType(&mt), c.expected);
  }
  EXPECT_EQ(scribe_->GetPin(0)->CheckMediaType(nullptr), E_POINTER);
  EXPECT_EQ(scribe_->GetPin(1)->CheckMediaType(nullptr), E_POINTER);
  CMediaType none;
  // The pin offers no media type of its own, so a connection can use only the types the upstream
  // pin proposes.
  EXPECT_EQ(scribe_->GetPin(0)->GetMediaType(0, &none), VFW_S_NO_MORE_ITEMS);
}

// RGB8 passes CheckMediaType (see the table above) but still fails at connect time. The failure
// carries NS_E_INVALID_INPUT_FORMAT, so the format is refused after the type check, and the pin is
// left unconnected.
TEST_F(FilterTest, PaletteVideoFailsItsConnectionWithTheWritersCode) {
  PictureSpec spec;
  spec.subtype = MEDIASUBTYPE_RGB8;
  EXPECT_EQ(ConnectVideo(spec), NS_E_INVALID_INPUT_FORMAT);
  EXPECT_FALSE(scribe_->IsVideoConnected());
}

TEST_F(FilterTest, LeavesStoppedOnlyWithBothPinsAndAFileAndBeginsOnce) {
  ASSERT_EQ(ConnectVideo(), S_OK);
  // With only the video pin connected, leaving Stopped is refused with E_UNEXPECTED.
  EXPECT_EQ(writer_->Pause(), E_UNEXPECTED);
  ASSERT_EQ(ConnectAudio(), S_OK);
  // Both pins are connected but no file name is set. Pause fails, and GetState then confirms the
  // filter never left Stopped.
  EXPECT_TRUE(FAILED(writer_->Pause()));  // no file name yet
  FILTER_STATE state = State_Running;
  writer_->GetState(0, &state);
  EXPECT_EQ(state, State_Stopped);

  ASSERT_EQ(Sink()->SetFileName(OutputFile("rules.wmv").c_str(), nullptr), S_OK);
  EXPECT_EQ(writer_->Pause(), S_OK);
  // A second begin would be refused by the writer, so these show it is not repeated.
  EXPECT_EQ(writer_->Pause(), S_OK);
  EXPECT_EQ(writer_->Run(0), S_OK);
  EXPECT_EQ(writer_->Pause(), S_OK);
  EXPECT_EQ(writer_->Stop(), S_OK);
  // The file is on disk once Stop returns.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "rules.wmv"));
  // Stopped again: a new recording begins.
  EXPECT_EQ(writer_->Pause(), S_OK);
  EXPECT_EQ(writer_->Stop(), S_OK);
}

TEST_F(FilterTest, FileNamesUpTo259CharactersAreTaken) {
  struct Case {
    size_t length;
    HRESULT expected;
  };
  for (const Case& c : {Case{259, S_OK}, Case{260, static_cast<HRESULT>(0x800700CEu)},
                        Case{1000, static_cast<HRESULT>(0x800700CEu)}}) {
    // The name is "/tmp/" (5 characters) plus length minus 5 copies of 'n', so its total length is
    // exactly c.length. For example, 259 gives 5 + 254 characters.
    const std::wstring name = L"/tmp/" + std::wstring(c.length - 5, L'n');
    EXPECT_EQ(Sink()->SetFileName(name.c_str(), nullptr), c.expected) << c.length;
  }
  EXPECT_EQ(Sink()->SetFileName(nullptr, nullptr), E_POINTER);
  LPWSTR name = nullptr;
  // The rejected names of 260 and 1000 characters left the accepted 259-character name in place,
  // so a failed SetFileName does not change the current file.
  ASSERT_EQ(Sink()->GetCurFile(&name, nullptr), S_OK);
  EXPECT_EQ(std::wstring(name), L"/tmp/" + std::wstring(254, L'n'));
  // GetCurFile hands the caller a string allocated with CoTaskMemAlloc, and the caller must free
  // it.
  CoTaskMemFree(name);
}

TEST_F(FilterTest, CurrentFileIsEmptyBeforeANameAndTheTypeIsZeroed) {
  EXPECT_EQ(Sink()->GetCurFile(nullptr, nullptr), E_POINTER);
  // The name pointer and the media type are preset to non-zero values, so the test can see that
  // GetCurFile overwrites both.
  LPWSTR name = reinterpret_cast<LPWSTR>(0x1);
  AM_MEDIA_TYPE mt;
  std::memset(&mt, 0xCD, sizeof(mt));
  ASSERT_EQ(Sink()->GetCurFile(&name, &mt), S_OK);
  ASSERT_NE(name, nullptr);
  // Before any file name is set, the result is an allocated empty string rather than a null
  // pointer.
  EXPECT_EQ(std::wstring(name), L"");
  CoTaskMemFree(name);
  const AM_MEDIA_TYPE zero{};
  EXPECT_EQ(std::memcmp(&mt, &zero, sizeof(mt)), 0);
}

TEST_F(FilterTest, CompletesOnceBothPinsEndAndAgainAfterAFlush) {
  EventGraph graph;
  writer_->JoinFilterGraph(&graph, L"writer");
  ASSERT_EQ(ConnectVideo(), S_OK);
  ASSERT_EQ(ConnectAudio(), S_OK);
  ASSERT_EQ(Sink()->SetFileName(OutputFile("complete.wmv").c_str(), nullptr), S_OK);
  ASSERT_EQ(writer_->Run(0), S_OK);
  IPin* video = scribe_->GetPin(0);
  IPin* audio = scribe_->GetPin(1);
  // A repeated end-of-stream on one pin counts only once. EC_COMPLETE waits until the other pin
  // also ends.
  EXPECT_EQ(video->EndOfStream(), S_OK);
  EXPECT_EQ(video->EndOfStream(), S_OK);
  EXPECT_EQ(graph.Count(EC_COMPLETE), 0);
  EXPECT_EQ(audio->EndOfStream(), S_OK);
  EXPECT_EQ(graph.Count(EC_COMPLETE), 1);
  // After completion, a further end-of-stream raises no second event.
  EXPECT_EQ(audio->EndOfStream(), S_OK);
  EXPECT_EQ(graph.Count(EC_COMPLETE), 1);

  // A flush on each pin clears its ended state. Both pins must then end again, which raises the
  // second EC_COMPLETE.
  for (IPin* pin : {video, audio}) {
    pin->BeginFlush();
    pin->EndFlush();
  }
  video->EndOfStream();
  EXPECT_EQ(graph.Count(EC_COMPLETE), 1);
  audio->EndOfStream();
  EXPECT_EQ(graph.Count(EC_COMPLETE), 2);
  writer_->Stop();
  writer_->JoinFilterGraph(nullptr, nullptr);
}

TEST_F(FilterTest, AHiddenCodecLeavesNoWriterToConnectTo) {
  // The codec is hidden only while this one filter is built and shown again right after. Both
  // connections still fail, so the filter settles at construction whether it has a writer.
  wmf::HideCodecForTesting(WMMEDIASUBTYPE_WMV3, true);
  CAsfScribe* raw = nullptr;
  // `without` holds the reference that keeps raw valid for the connect attempts below.
  CComPtr<IBaseFilter> without = MakeScribe(&raw);
  wmf::HideCodecForTesting(WMMEDIASUBTYPE_WMV3, false);
  PictureSource* pictures = nullptr;
  CComPtr<IBaseFilter> source = Make(&pictures, PictureSpec{});
  ToneSource* tone = nullptr;
  CComPtr<IBaseFilter> sound = Make(&tone, 1);
  EXPECT_TRUE(FAILED(OutputOf(source)->Connect(raw->GetPin(0), nullptr)));
  EXPECT_TRUE(FAILED(OutputOf(sound)->Connect(raw->GetPin(1), nullptr)));
  // The codec back in the list: a new filter connects.
  EXPECT_EQ(ConnectVideo(), S_OK);
}

// Samples with chosen start times, straight into the engine.
class Samples {
 public:
  // Sets up one committed buffer of `size` bytes, with alignment 1 and no prefix. The private
  // reference keeps the allocator alive until the destructor decommits and releases it.
  explicit Samples(LONG size) {
    HRESULT hr = S_OK;
    allocator_ = new CMemAllocator(L"samples", nullptr, &hr);
    allocator_->NonDelegatingAddRef();
    // There is only one buffer, so each Write must release its sample before the next GetBuffer
    // can return. Write does this before it returns.
    ALLOCATOR_PROPERTIES want{1, size, 1, 0}, got{};
    allocator_->SetProperties(&want, &got);
    allocator_->Commit();
  }
  ~Samples() {
    allocator_->Decommit();
    allocator_->NonDelegatingRelease();
  }
  // Each sample spans 400000 units of 100 ns, which is 40 ms. A video sample holds 320 x 240 x 3 =
  // 230400 bytes, so the buffer size must be at least that. The engine's HRESULT is returned
  // unchanged.
  HRESULT Write(CWriterEngine* engine, bool video, REFERENCE_TIME start) {
    IMediaSample* sample = nullptr;
    allocator_->GetBuffer(&sample, nullptr, nullptr, 0);
    REFERENCE_TIME stop = start + 400000;
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(video ? 320 * 240 * 3 : 1600);
    const HRESULT hr = video ? engine->WriteVideoSample(sample) : engine->WriteAudioSample(sample);
    sample->Release();
    return hr;
  }

 private:
  CMemAllocator* allocator_;
};

TEST_F(FilterTest, AStreamMoreThanASecondAheadSleepsOncePerSample) {
  ASSERT_EQ(ConnectVideo(), S_OK);
  int sleeps = 0;
  CWriterEngine* engine = scribe_->Engine();
  // The hook replaces the engine's real sleep. Every call must ask for 1 ms and is counted.
  engine->SetSleepForTesting([&](DWORD ms) {
    EXPECT_EQ(ms, 1u);
    ++sleeps;
  });
  Samples samples(320 * 240 * 3);
  // Audio unconnected: no holding back however far video runs.
  for (int i = 0; i < 3; ++i) samples.Write(engine, true, 15000000 + i * 400000LL);
  EXPECT_EQ(sleeps, 0);

  ASSERT_EQ(ConnectAudio(), S_OK);
  ASSERT_EQ(Sink()->SetFileName(OutputFile("drift.wmv").c_str(), nullptr), S_OK);
  ASSERT_EQ(writer_->Pause(), S_OK);
  // Audio at 0 s. Each of the four video samples from 1.5 s to 1.62 s is more than 1 s ahead of
  // it. Each sample sleeps exactly once, and the count reaches 4 even though the hook never lets
  // audio advance.
  ASSERT_EQ(samples.Write(engine, false, 0), S_OK);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(samples.Write(engine, true, 15000000 + i * 400000LL), S_OK);
  EXPECT_EQ(sleeps, 4);
  // Audio catches up to within a second: video goes on unhindered.
  ASSERT_EQ(samples.Write(engine, false, 7000000), S_OK);
  EXPECT_EQ(sleeps, 4);
  ASSERT_EQ(samples.Write(engine, true, 16600000), S_OK);
  EXPECT_EQ(sleeps, 4);
  // And audio far ahead is held back the same way.
  ASSERT_EQ(samples.Write(engine, false, 28000000), S_OK);
  EXPECT_EQ(sleeps, 5);
  writer_->Stop();
}

TEST(SnapshotTest, NameChangesOnlyTheFileNamesExtension) {
  struct Case {
    std::wstring output, snapshot;
  };
  const Case cases[] = {
      {L"/rec/out.wmv", L"/rec/out.bmp"},
      {L"/rec.d/out", L"/rec.d/out.bmp"},  // a dot in a folder stays in the folder
      {L"/rec/out.v1.wmv", L"/rec/out.v1.bmp"},
      {L"/\u6211\u7684 \u89C6\u9891/\u5F55\u50CF.wmv",
       L"/\u6211\u7684 \u89C6\u9891/\u5F55\u50CF.bmp"},
      {L"/rec/out.bmp", L""},  // never the output itself
      {L"", L""},
  };
  // ToUtf8 makes the wide name readable in the failure message.
  for (const Case& c : cases)
    EXPECT_EQ(CWriterEngine::SnapshotName(c.output), c.snapshot) << win32::ToUtf8(c.output);
}

TEST(SnapshotTest, BitmapNeedsEveryRowInTheSampleAndKeepsTheGivenHeight) {
  const auto dir = testsupport::MakeTempDir("bmp");
  const std::vector<BYTE> rows(4 * 3, 0x5A);  // 3 rows of 4 bytes (1 pixel of 24 bits, padded)
  const auto path = (dir / "top.bmp").string();
  // A buffer one byte short of 3 rows is refused, and no file is left behind.
  EXPECT_FALSE(CWriterEngine::SaveBitmap(path, rows.data(), rows.size() - 1, 1, 3, 24, nullptr));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(CWriterEngine::SaveBitmap(path, nullptr, rows.size(), 1, 3, 24, nullptr));
  // A top-down picture: |height| rows, the header keeps the negative height.
  ASSERT_TRUE(CWriterEngine::SaveBitmap(path, rows.data(), rows.size(), 1, -3, 24, nullptr));
  const std::string bytes = testsupport::ReadFile(path);
  // The file is the 54-byte header plus 3 rows of 4 bytes. That gives 66 bytes, as the size fields
  // at offsets 2 and 34 show.
  ASSERT_EQ(bytes.size(), 54u + 12u);
  LONG height = 0;
  DWORD fileSize = 0, imageSize = 0;
  std::memcpy(&fileSize, bytes.data() + 2, 4);
  std::memcpy(&height, bytes.data() + 22, 4);
  std::memcpy(&imageSize, bytes.data() + 34, 4);
  EXPECT_EQ(fileSize, 66u);
  EXPECT_EQ(height, -3);
  EXPECT_EQ(imageSize, 12u);
  // A path in a folder that does not exist fails rather than creating the folder.
  EXPECT_FALSE(CWriterEngine::SaveBitmap((dir / "none" / "x.bmp").string(), rows.data(),
                                         rows.size(), 1, 3, 24, nullptr));
}

}  // namespace

namespace {

// Calls one of the stream's string getters through a member pointer, with a zeroed 64-character
// buffer. The length is passed in as the buffer size, and the text is returned up to its
// terminator.
std::wstring Text(HRESULT (IWMStreamConfig::*get)(WCHAR*, WORD*), IWMStreamConfig* stream) {
  WCHAR text[64] = {};
  WORD length = 64;
  EXPECT_EQ((stream->*get)(text, &length), S_OK);
  return text;
}

TEST_F(FilterTest, ProfileHasTheTwoRecordingStreams) {
  IWMProfile* profile = scribe_->Engine()->Profile();
  ASSERT_NE(profile, nullptr);
  DWORD count = 0;
  ASSERT_EQ(profile->GetStreamCount(&count), S_OK);
  // The profile lists video first (index 0), yet video has stream number 2 and audio has stream
  // number 1.
  ASSERT_EQ(count, 2u);
  struct Expected {
    GUID type, subtype;
    WORD number;
    const wchar_t *name, *connection;
    DWORD bitrate, window;
  };
  const Expected expected[] = {
      {MEDIATYPE_Video, WMMEDIASUBTYPE_WMV3, 2, L"Video Stream", L"Video", 500000, 5000},
      {MEDIATYPE_Audio, WMMEDIASUBTYPE_WMAudioV2, 1, L"Audio Stream", L"Audio", 48000, 3000}};
  for (DWORD i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    IWMStreamConfig* stream = nullptr;
    ASSERT_EQ(profile->GetStream(i, &stream), S_OK);
    GUID type{};
    WORD number = 0;
    DWORD bitrate = 0, window = 0;
    stream->GetStreamType(&type);
    stream->GetStreamNumber(&number);
    stream->GetBitrate(&bitrate);
    stream->GetBufferWindow(&window);
    EXPECT_EQ(type, expected[i].type);
    EXPECT_EQ(number, expected[i].number);
    EXPECT_EQ(Text(&IWMStreamConfig::GetStreamName, stream), expected[i].name);
    EXPECT_EQ(Text(&IWMStreamConfig::GetConnectionName, stream), expected[i].connection);
    EXPECT_EQ(bitrate, expected[i].bitrate);
    EXPECT_EQ(window, expected[i].window);
    IWMMediaProps* props = nullptr;
    ASSERT_EQ(stream->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props)), S_OK);
    DWORD size = 0;
    // The first call passes a null type only to learn the size. The buffer then holds the type and
    // the format block that pbFormat points into.
    props->GetMediaType(nullptr, &size);
    std::vector<BYTE> bytes(size);
    auto* mt = reinterpret_cast<WM_MEDIA_TYPE*>(bytes.data());
    ASSERT_EQ(props->GetMediaType(mt, &size), S_OK);
    EXPECT_EQ(mt->subtype, expected[i].subtype);
    if (type == MEDIATYPE_Video) {
      const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
      EXPECT_EQ(vih->bmiHeader.biWidth, 640);
      EXPECT_EQ(vih->bmiHeader.biHeight, 480);
      // 400000 units of 100 ns is 40 ms a frame, which is 25 frames a second. The key-frame
      // spacing below, 20000000, is 2 s.
      EXPECT_EQ(vih->AvgTimePerFrame, 400000);
      EXPECT_EQ(vih->dwBitRate, 500000u);
      IWMVideoMediaProps* video = nullptr;
      ASSERT_EQ(stream->QueryInterface(IID_IWMVideoMediaProps, reinterpret_cast<void**>(&video)),
                S_OK);
      DWORD quality = 0;
      LONGLONG spacing = 0;
      video->GetQuality(&quality);
      video->GetMaxKeyFrameSpacing(&spacing);
      EXPECT_EQ(quality, 100u);
      EXPECT_EQ(spacing, 20000000);
      video->Release();
      IWMPropertyVault* vault = nullptr;
      ASSERT_EQ(stream->QueryInterface(IID_IWMPropertyVault, reinterpret_cast<void**>(&vault)),
                S_OK);
      WMT_ATTR_DATATYPE kind = WMT_TYPE_DWORD;
      WORD complexity = 0;
      // The property is read into a WORD, and the vault reports its kind as WMT_TYPE_WORD,
      // replacing the preset DWORD.
      DWORD bytesOut = sizeof(complexity);
      vault->GetPropertyByName(L"_COMPLEXITYEX", &kind, reinterpret_cast<BYTE*>(&complexity),
                               &bytesOut);
      EXPECT_EQ(kind, WMT_TYPE_WORD);
      EXPECT_EQ(complexity, 3);
      vault->Release();
    } else {
      // The first format of 32000 Hz stereo with at least 6000 bytes a second.
      const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
      EXPECT_EQ(wf->wFormatTag, 0x161);
      EXPECT_EQ(wf->nChannels, 2);
      EXPECT_EQ(wf->nSamplesPerSec, 32000u);
      EXPECT_EQ(wf->wBitsPerSample, 16);
      // 6000 bytes a second is 48000 bits a second, which matches the stream bitrate checked
      // above.
      EXPECT_EQ(wf->nAvgBytesPerSec, 6000u);
    }
    props->Release();
    stream->Release();
  }
}

}  // namespace
