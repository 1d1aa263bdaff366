/*
 * Checks that DirectShow decodes generated video files, converts a YUY2 camera's output into
 * bottom-up RGB24, and exposes compressed pins from the ASF source. Each VideoTest graph starts
 * with RgbReceiver, which accepts only bottom-up RGB24 and records the colour of the first pixel
 * of each picture it is handed. Tests connect a source to it and read those colours after the
 * graph stops. Fresh supplies a new directory, graph and receiver, so cases in a loop share no
 * pixels.
 */
#include <gtest/gtest.h>

#include "DshowTestSupport.h"
#include "dshow/MediaType.h"
#include "win32/Path.h"

using namespace dshowtest;

namespace {

// Takes bottom-up RGB24 only and keeps the first pixel of the bottom row of each picture.
class RgbReceiver final : public CBaseRenderer {
 public:
  RgbReceiver() : CBaseRenderer(GUID_NULL, L"rgb receiver", nullptr, nullptr) {}
  HRESULT CheckMediaType(const CMediaType* mt) override {
    // A positive biHeight means a bottom-up bitmap, whose buffer begins with the bottom row; a
    // null header fails the type.
    const BITMAPINFOHEADER* bmi = BitmapHeaderOf(mt);
    return mt->subtype == MEDIASUBTYPE_RGB24 && bmi != nullptr && bmi->biHeight > 0 ? S_OK : E_FAIL;
  }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::lock_guard<std::mutex> hold(lock);
    // RGB24 pixels are stored blue, green, red, so bytes 2, 1 and 0 give red, green and blue. The
    // lock guards the vector, because this runs on the streaming thread while the test thread
    // reads it.
    pixels.push_back({data[2], data[1], data[0]});
    return S_OK;
  }
  std::mutex lock;
  std::vector<std::array<int, 3>> pixels;  // red, green, blue
};

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  // A new graph holding only the receiver.
  void Fresh() {
    dir_ = testsupport::MakeTempDir("video");
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&graph_));
    receiver_ = new RgbReceiver;
    // The handover leaves sink_ holding the only reference, so receiver_ is a borrowed pointer
    // that stays valid only while sink_ lives.
    receiver_->NonDelegatingAddRef();
    receiver_->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sink_));
    receiver_->NonDelegatingRelease();
    graph_->AddFilter(sink_, L"receiver");
  }
  // Stops the graph even when the test never ran it.
  void TearDown() override { Query<IMediaControl>(graph_, IID_IMediaControl)->Stop(); }

  bool InGraph(const wchar_t* name) {
    CComPtr<IBaseFilter> f;
    return graph_->FindFilterByName(name, &f) == S_OK;
  }

  std::filesystem::path dir_;
  CComPtr<IGraphBuilder> graph_;
  RgbReceiver* receiver_ = nullptr;
  CComPtr<IBaseFilter> sink_;
};

TEST_F(VideoTest, CompressedFilesAreDecodedToBitmapsByTheNamedDecoder) {
  struct Case {
    const char* container;
    const char* codec;
    const char* file;
    const wchar_t* decoder;
  };
  const Case cases[] = {{"avi", "mjpeg", "red.avi", L"MJPEG Decompressor"},
                        {"asf", "wmv2", "red.wmv", L"WMVideo Decoder DMO"}};
  for (const Case& c : cases) {
    Fresh();
    const auto file =
        testsupport::WriteVideo(dir_, c.file, c.container, c.codec, 10, 64, 48, 255, 0, 0);
    ASSERT_FALSE(file.empty()) << c.file;
    CComPtr<IBaseFilter> source;
    ASSERT_EQ(graph_->AddSourceFilter(win32::FromPath(file).c_str(), nullptr, &source), S_OK);
    // Connect inserts a decoder between the source and the receiver, and InGraph then checks that
    // it is the named one.
    ASSERT_EQ(graph_->Connect(PinOf(source, PINDIR_OUTPUT), PinOf(sink_, PINDIR_INPUT)), S_OK)
        << c.file;
    EXPECT_TRUE(InGraph(c.decoder)) << c.file;
    auto control = Query<IMediaControl>(graph_, IID_IMediaControl);
    auto events = Query<IMediaEventEx>(graph_, IID_IMediaEventEx);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    long code = 0;
    ASSERT_EQ(events->WaitForCompletion(testsupport::kEventLimitMs, &code), S_OK) << c.file;
    control->Stop();
    std::lock_guard<std::mutex> hold(receiver_->lock);
    // One pixel is recorded per picture and ten are expected; the first must be red within 16 per
    // channel, which leaves room for lossy coding.
    EXPECT_EQ(receiver_->pixels.size(), 10u) << c.file;
    ASSERT_FALSE(receiver_->pixels.empty());
    EXPECT_NEAR(receiver_->pixels[0][0], 255, 16) << c.file;
    EXPECT_NEAR(receiver_->pixels[0][1], 0, 16) << c.file;
    EXPECT_NEAR(receiver_->pixels[0][2], 0, 16) << c.file;
  }
}

TEST_F(VideoTest, ConverterJoinsAYuvCameraToAnRgbRenderer) {
  // The variable is set only around the device lookup.
  setenv("CVTB_TEST_CAMERA", "1", 1);
  CComPtr<IMoniker> m = FindDevice(CLSID_VideoInputDeviceCategory, L"Tembra Test Pattern");
  unsetenv("CVTB_TEST_CAMERA");
  ASSERT_NE(m, nullptr);
  CComPtr<IBaseFilter> camera;
  m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&camera));
  graph_->AddFilter(camera, L"Video Capture Filter");
  // The camera is set to its YUY2 format, which the renderer does not take.
  auto config = Query<IAMStreamConfig>(PinOf(camera, PINDIR_OUTPUT), IID_IAMStreamConfig);
  AM_MEDIA_TYPE* yuy2 = nullptr;
  ASSERT_EQ(config->GetFormat(&yuy2), S_OK);
  ASSERT_EQ(yuy2->subtype, MEDIASUBTYPE_YUY2);
  // Setting the camera's current format back on it makes YUY2 the format its pin offers when
  // connecting.
  ASSERT_EQ(config->SetFormat(yuy2), S_OK);
  DeleteMediaType(yuy2);
  CComPtr<ICaptureGraphBuilder2> builder;
  CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                   IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(&builder));
  builder->SetFiltergraph(graph_);
  // With sink_ as the target, RenderStream has to bridge YUY2 to RGB24, which is why it adds the
  // Color Space Converter.
  ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera, nullptr, sink_),
            S_OK);
  EXPECT_TRUE(InGraph(L"Color Space Converter"));
  auto control = Query<IMediaControl>(graph_, IID_IMediaControl);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  control->Stop();
  std::lock_guard<std::mutex> hold(receiver_->lock);
  ASSERT_FALSE(receiver_->pixels.empty());
  // The first picture's bottom-left pixel lies in the first (light grey) bar.
  for (int channel : receiver_->pixels[0]) EXPECT_NEAR(channel, 235, 10);
}

}  // namespace

namespace {

TEST(AsfSource, AWmvFileOffersItsCompressedStreamsAsPins) {
  const auto dir = testsupport::MakeTempDir("asf");
  const auto file = testsupport::WriteVideo(dir, "clip.wmv", "asf", "wmv2", 5, 64, 48, 0, 0, 255);
  ASSERT_FALSE(file.empty());
  CComPtr<IGraphBuilder> graph;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                   reinterpret_cast<void**>(&graph));
  CComPtr<IBaseFilter> source;
  ASSERT_EQ(graph->AddSourceFilter(win32::FromPath(file).c_str(), nullptr, &source), S_OK);
  CComPtr<IPin> out = PinOf(source, PINDIR_OUTPUT);
  ASSERT_NE(out, nullptr);
  CComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(out->EnumMediaTypes(&types), S_OK);
  AM_MEDIA_TYPE* mt = nullptr;
  // The first type offered by the source's output pin must be video and not RGB24, so the stream
  // is still compressed.
  ASSERT_EQ(types->Next(1, &mt, nullptr), S_OK);
  EXPECT_EQ(mt->majortype, MEDIATYPE_Video);
  EXPECT_NE(mt->subtype, MEDIASUBTYPE_RGB24);
  DeleteMediaType(mt);
  // A damaged one is refused at once.
  testsupport::WriteFile(dir / "bad.wmv", "not a video");
  CComPtr<IBaseFilter> bad;
  // bad.wmv holds plain text, so AddSourceFilter itself must fail.
  EXPECT_TRUE(
      FAILED(graph->AddSourceFilter(win32::FromPath(dir / "bad.wmv").c_str(), nullptr, &bad)));
}

}  // namespace
