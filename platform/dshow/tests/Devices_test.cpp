/*
 * Tests the system device enumerator and what its listed devices bind to. The covered devices are
 * the sound devices, with the sound-card scanner replaced by one that finds none, and the system
 * filters. Other tests run the capture graph builder over the silent input and register and
 * unregister a filter server from a loaded library. The last ones use test cameras added at run
 * time or enabled by an environment variable. Names reads each moniker's FriendlyName in
 * enumeration order, and the fixture puts the scanner back after every test.
 */
#include <gtest/gtest.h>

#include "DshowTestSupport.h"
#include "dshow/TestCamera.h"
#include "dsound/SoundDevices.h"
#include "win32/Module.h"
#include "win32/Path.h"

using namespace dshowtest;

namespace {

// Friendly names in enumeration order; an empty category makes CreateClassEnumerator return
// S_FALSE, which gives an empty list.
std::vector<std::wstring> Names(REFCLSID category) {
  std::vector<std::wstring> names;
  CComPtr<ICreateDevEnum> devices;
  CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                   reinterpret_cast<void**>(&devices));
  CComPtr<IEnumMoniker> list;
  if (devices->CreateClassEnumerator(category, &list, 0) != S_OK) return names;
  for (;;) {
    CComPtr<IMoniker> m;
    // Next returns S_FALSE when no moniker is left, which ends the loop.
    if (list->Next(1, &m, nullptr) != S_OK) break;
    CComPtr<IPropertyBag> bag;
    m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
    VARIANT v;
    VariantInit(&v);
    bag->Read(L"FriendlyName", &v, nullptr);
    // The BSTR is copied into the list before VariantClear frees it.
    names.push_back(v.bstrVal);
    VariantClear(&v);
  }
  return names;
}

class DevicesTest : public ::testing::Test {
 protected:
  // No sound cards: only the silent devices.
  void SetUp() override {
    // With a scanner that finds no cards, the listing is the same on any machine: only the silent
    // devices.
    dsound::SetDeviceScanner([] { return std::vector<dsound::SoundDevice>{}; });
  }
  // Clears the replacement so that it does not outlive the fixture.
  void TearDown() override { dsound::SetDeviceScanner(nullptr); }
};

TEST_F(DevicesTest, SoundDevicesAndSystemFiltersAreListedByFriendlyName) {
  const auto renderers = Names(CLSID_AudioRendererCategory);
  ASSERT_FALSE(renderers.empty());
  // The default device is listed first among the renderers.
  EXPECT_EQ(renderers.front(), L"Default DirectSound Device");
  EXPECT_NE(std::find(renderers.begin(), renderers.end(), L"Silent Output"), renderers.end());
  EXPECT_EQ(Names(CLSID_AudioInputDeviceCategory), std::vector<std::wstring>{L"Silent Input"});
  const auto legacy = Names(CLSID_LegacyAmFilterCategory);
  for (const wchar_t* name : {L"MPEG-I Stream Splitter", L"MP3 Decoder DMO", L"MPEG Audio Codec",
                              L"WMAudio Decoder DMO", L"Wave Parser"})
    EXPECT_NE(std::find(legacy.begin(), legacy.end(), name), legacy.end()) << name;

  // Bound devices are working filters: the silent input records at its own pace.
  CComPtr<IMoniker> mic = FindDevice(CLSID_AudioInputDeviceCategory, L"Silent Input");
  ASSERT_NE(mic, nullptr);
  CComPtr<IBaseFilter> capture;
  ASSERT_EQ(
      mic->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&capture)),
      S_OK);
  // The output pin reports its category through IKsPropertySet; PIN_CATEGORY_CAPTURE is what the
  // capture graph builder's FindPin matches on.
  CComPtr<IKsPropertySet> props =
      Query<IKsPropertySet>(PinOf(capture, PINDIR_OUTPUT), IID_IKsPropertySet);
  ASSERT_NE(props, nullptr);
  GUID category{};
  DWORD got = 0;
  EXPECT_EQ(props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category,
                       sizeof(category), &got),
            S_OK);
  EXPECT_EQ(category, PIN_CATEGORY_CAPTURE);
}

TEST_F(DevicesTest, CaptureGraphRendersTheSilentInputIntoTheSilentOutput) {
  CComPtr<IGraphBuilder> graph;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                   reinterpret_cast<void**>(&graph));
  CComPtr<ICaptureGraphBuilder2> builder;
  ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                             IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(&builder)),
            S_OK);
  ASSERT_EQ(builder->SetFiltergraph(graph), S_OK);
  CComPtr<IBaseFilter> capture;
  FindDevice(CLSID_AudioInputDeviceCategory, L"Silent Input")
      ->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&capture));
  graph->AddFilter(capture, L"Audio Capture Filter");
  CComPtr<IPin> pin;
  // FALSE accepts connected or unconnected pins, and index 0 takes the first match by category and
  // audio type.
  ASSERT_EQ(builder->FindPin(capture, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, FALSE,
                             0, &pin),
            S_OK);
  CComPtr<IAMStreamConfig> config;
  EXPECT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, capture,
                                   IID_IAMStreamConfig, reinterpret_cast<void**>(&config)),
            S_OK);
  EXPECT_NE(config, nullptr);
  CComPtr<IFileSinkFilter> none;
  // The capture filter has no file sink, so the search ends with E_NOINTERFACE.
  EXPECT_EQ(builder->FindInterface(nullptr, nullptr, capture, IID_IFileSinkFilter,
                                   reinterpret_cast<void**>(&none)),
            E_NOINTERFACE);
  auto negotiation = Query<IAMBufferNegotiation>(pin, IID_IAMBufferNegotiation);
  ASSERT_NE(negotiation, nullptr);
  // Only cbBuffer is given; the negative values leave buffer count, alignment and prefix to the
  // negotiation.
  const ALLOCATOR_PROPERTIES eight{-1, 8192, -1, -1};
  EXPECT_EQ(negotiation->SuggestAllocatorProperties(&eight), S_OK);
  CComPtr<IBaseFilter> renderer = SilentRenderer();
  graph->AddFilter(renderer, L"Audio Render Filter");
  ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, nullptr, capture, nullptr, renderer),
            S_OK);
  ALLOCATOR_PROPERTIES props{};
  ASSERT_EQ(negotiation->GetAllocatorProperties(&props), S_OK);
  // The suggestion outlives the connection made by RenderStream: the buffers are 8192 bytes.
  EXPECT_EQ(props.cbBuffer, 8192);
  auto control = Query<IMediaControl>(graph, IID_IMediaControl);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto t = Clock::now();
  // Stop on a running capture graph must return within half a second.
  EXPECT_EQ(control->Stop(), S_OK);
  EXPECT_LT(SecondsSince(t), 0.5);
}

TEST_F(DevicesTest, RegisteredServerIsListedCreatedAndGoneAfterUnregistering) {
  // The test server library is loaded directly so that its registration exports can be called.
  const std::wstring path = win32::FromPath(testsupport::TestsDir() / "libdshow_test_server.so");
  HMODULE server = LoadLibraryW(path.c_str());
  ASSERT_NE(server, nullptr);
  using Entry = HRESULT (*)();
  auto reg = reinterpret_cast<Entry>(GetProcAddress(server, "DllRegisterServer"));
  auto unreg = reinterpret_cast<Entry>(GetProcAddress(server, "DllUnregisterServer"));
  // Registering lists the server's camera in the video input category.
  ASSERT_EQ(reg(), S_OK);

  const auto cameras = Names(CLSID_VideoInputDeviceCategory);
  EXPECT_NE(std::find(cameras.begin(), cameras.end(), L"Tembra Test Camera"), cameras.end());
  {
    CComPtr<IMoniker> m = FindDevice(CLSID_VideoInputDeviceCategory, L"Tembra Test Camera");
    ASSERT_NE(m, nullptr);
    CComPtr<IBaseFilter> camera;
    ASSERT_EQ(m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&camera)),
              S_OK);
    CLSID clsid{};
    camera->GetClassID(&clsid);
    // The class id the moniker binds to, compared as text.
    EXPECT_EQ(com::GuidText(clsid), L"{2C5F3B20-2222-4B5B-9122-334455667701}");
    EXPECT_NE(PinOf(camera, PINDIR_OUTPUT), nullptr);
  }
  // Lets COM unload libraries no longer in use; the camera and moniker were released when the
  // block above ended.
  CoFreeUnusedLibraries();

  // After unregistering, the camera can be neither listed nor created by class id, which gives
  // REGDB_E_CLASSNOTREG.
  ASSERT_EQ(unreg(), S_OK);
  const auto after = Names(CLSID_VideoInputDeviceCategory);
  EXPECT_EQ(std::find(after.begin(), after.end(), L"Tembra Test Camera"), after.end());
  CLSID clsid{};
  CLSIDFromString(L"{2C5F3B20-2222-4B5B-9122-334455667701}", &clsid);
  IUnknown* none = nullptr;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&none)),
            REGDB_E_CLASSNOTREG);
  // Balances the LoadLibraryW above.
  FreeLibrary(server);
}

TEST_F(DevicesTest, TableDrivenRegistrationListsTheFilterAmongTheLegacyFilters) {
  const std::wstring path = win32::FromPath(testsupport::TestsDir() / "libdshow_test_server.so");
  HMODULE server = LoadLibraryW(path.c_str());
  ASSERT_NE(server, nullptr);
  // Export that registers the server's templates when passed TRUE and removes them when passed
  // FALSE; here the camera is listed among the legacy filters.
  auto registerTemplates =
      reinterpret_cast<HRESULT (*)(BOOL)>(GetProcAddress(server, "RegisterTemplates"));
  ASSERT_EQ(registerTemplates(TRUE), S_OK);
  CComPtr<IMoniker> m = FindDevice(CLSID_LegacyAmFilterCategory, L"Tembra Test Camera");
  ASSERT_NE(m, nullptr);
  CComPtr<IBaseFilter> filter;
  EXPECT_EQ(m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)),
            S_OK);
  // Both references are dropped before unregistering, so nothing bound from the library stays
  // alive.
  filter.Release();
  m.Release();
  ASSERT_EQ(registerTemplates(FALSE), S_OK);
  EXPECT_EQ(FindDevice(CLSID_LegacyAmFilterCategory, L"Tembra Test Camera"), nullptr);
  FreeLibrary(server);
}

}  // namespace

namespace {

TEST_F(DevicesTest, FurtherTestCamerasComeAndGoAndBehaveByTheirKind) {
  // With the variable unset the pattern camera is not listed, so only the added cameras appear.
  unsetenv("CVTB_TEST_CAMERA");
  dshow::AddTestCamera(L"Cam B", dshow::TestCameraKind::kBusy);
  dshow::AddTestCamera(L"Cam N", dshow::TestCameraKind::kNoFormats);
  // A name already listed is not added again, so "Cam B" keeps the busy kind.
  dshow::AddTestCamera(L"Cam B", dshow::TestCameraKind::kPattern);  // already listed
  EXPECT_EQ(Names(CLSID_VideoInputDeviceCategory), (std::vector<std::wstring>{L"Cam B", L"Cam N"}));
  struct Case {
    const wchar_t* name;
    int capabilities;
    bool pauses;
  } const cases[] = {{L"Cam B", 14, false}, {L"Cam N", 0, true}};
  for (const Case& c : cases) {
    CComPtr<IMoniker> m = FindDevice(CLSID_VideoInputDeviceCategory, c.name);
    ASSERT_NE(m, nullptr);
    CComPtr<IBaseFilter> camera;
    ASSERT_EQ(m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&camera)),
              S_OK);
    auto config = Query<IAMStreamConfig>(PinOf(camera, PINDIR_OUTPUT), IID_IAMStreamConfig);
    ASSERT_NE(config, nullptr);
    int count = -1, size = 0;
    config->GetNumberOfCapabilities(&count, &size);
    EXPECT_EQ(count, c.capabilities) << c.name;
    EXPECT_EQ(SUCCEEDED(camera->Pause()), c.pauses) << c.name;
    // Returns each camera to stopped before the next case; the result is not checked.
    camera->Stop();
  }
  // Removing by name leaves the other cameras listed, and RemoveTestCameras removes all of them.
  dshow::RemoveTestCamera(L"Cam B");
  EXPECT_EQ(Names(CLSID_VideoInputDeviceCategory), std::vector<std::wstring>{L"Cam N"});
  dshow::RemoveTestCameras();
  EXPECT_TRUE(Names(CLSID_VideoInputDeviceCategory).empty());
}

TEST_F(DevicesTest, TestPatternCameraIsListedOnRequestAndDeliversMovingFrames) {
  unsetenv("CVTB_TEST_CAMERA");
  EXPECT_EQ(FindDevice(CLSID_VideoInputDeviceCategory, L"Tembra Test Pattern"), nullptr);
  // The variable is set only for the lookup; the moniker found stays usable after it is unset.
  setenv("CVTB_TEST_CAMERA", "1", 1);
  CComPtr<IMoniker> m = FindDevice(CLSID_VideoInputDeviceCategory, L"Tembra Test Pattern");
  unsetenv("CVTB_TEST_CAMERA");
  ASSERT_NE(m, nullptr);
  LPOLESTR display = nullptr;
  ASSERT_EQ(m->GetDisplayName(nullptr, nullptr, &display), S_OK);
  // The display name begins with "@device:pnp:", as a hardware device's does.
  EXPECT_EQ(std::wstring(display).rfind(L"@device:pnp:", 0), 0u);
  CoTaskMemFree(display);
  CComPtr<IBaseFilter> camera;
  ASSERT_EQ(m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&camera)),
            S_OK);

  // 320 x 240 RGB24 at 30 frames a second, through the stream configuration.
  auto config = Query<IAMStreamConfig>(PinOf(camera, PINDIR_OUTPUT), IID_IAMStreamConfig);
  ASSERT_NE(config, nullptr);
  int count = 0, size = 0;
  ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
  // The caps block has the size of VIDEO_STREAM_CONFIG_CAPS, so the caps structure below is large
  // enough for it.
  EXPECT_EQ(size, static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
  bool set = false;
  // Stops at the first 320 x 240 RGB24 type; every type from GetStreamCaps is freed with
  // DeleteMediaType, used or not.
  for (int i = 0; i < count && !set; ++i) {
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    ASSERT_EQ(config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);
    const BITMAPINFOHEADER* bmi = BitmapHeaderOf(mt);
    if (mt->subtype == MEDIASUBTYPE_RGB24 && bmi->biWidth == 320 && bmi->biHeight == 240) {
      EXPECT_EQ(config->SetFormat(mt), S_OK);
      set = true;
    }
    DeleteMediaType(mt);
  }
  ASSERT_TRUE(set);

  // A minimal renderer that keeps the first 960 bytes, 320 pixels of 3 bytes, of each frame.
  struct Frames final : CBaseRenderer {
    Frames() : CBaseRenderer(GUID_NULL, L"frames", nullptr, nullptr) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
      return mt->subtype == MEDIASUBTYPE_RGB24 ? S_OK : E_FAIL;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
      BYTE* data = nullptr;
      sample->GetPointer(&data);
      std::lock_guard<std::mutex> hold(lock);
      // The bottom row of the picture (first in memory) shows the bars.
      seen.emplace_back(data, data + 320 * 3);
      return S_OK;
    }
    std::mutex lock;
    std::vector<std::vector<BYTE>> seen;
  };
  // AddRef, query, then Release, so sink ends up as the only reference to frames.
  auto* frames = new Frames;
  CComPtr<IBaseFilter> sink;
  frames->NonDelegatingAddRef();
  frames->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sink));
  frames->NonDelegatingRelease();

  CComPtr<IGraphBuilder> graph;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                   reinterpret_cast<void**>(&graph));
  graph->AddFilter(camera, L"Video Capture Filter");
  graph->AddFilter(sink, L"frames");
  ASSERT_EQ(graph->Connect(PinOf(camera, PINDIR_OUTPUT), PinOf(sink, PINDIR_INPUT)), S_OK);
  auto control = Query<IMediaControl>(graph, IID_IMediaControl);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  // Half a second at 30 frames a second is about 15 frames; the tolerance of 4 allows for timing.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  control->Stop();
  std::lock_guard<std::mutex> hold(frames->lock);
  EXPECT_NEAR(static_cast<double>(frames->seen.size()), 15.0, 4.0);  // real time
  ASSERT_GE(frames->seen.size(), 2u);
  // Consecutive frames differ in their first row, so the picture is changing.
  EXPECT_NE(frames->seen[0], frames->seen[1]);  // the bars moved
}

}  // namespace
