// Real graphs: two push sources into the writer, run to the end, read the file back.
#include <fstream>

#include "AsfTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"

using namespace asftest;

namespace {

// Reads the whole file. An unopenable file gives an empty vector.
std::vector<char> FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// memcpy reads values at any offset without alignment limits. The caller must keep offset +
// sizeof(T) inside the vector.
template <class T>
T At(const std::vector<char>& bytes, size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// True only when each of the three channels differs by no more than tolerance.
bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(a[c] - b[c]) > tolerance) return false;
  return true;
}

class RecordingTest : public ::testing::Test {
 protected:
  // Builds source -> writer for both streams and records into `file`.
  void Record(const PictureSpec& spec, const std::filesystem::path& file) {
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph_)),
              S_OK);
    PictureSource* pictures = nullptr;
    ToneSource* tone = nullptr;
    video_ = Make(&pictures, spec);
    // With 40 ms video frames, for example, 50 frames span 2 s, and 50 * 4 / 10 = 20 tone blocks
    // of 100 ms cover the same time. The integer division rounds down.
    audio_ = Make(&tone, spec.frames * 4 / 10);  // 100 ms blocks over the same time
    // A filter kept from an earlier Record is reused, which lets a test record twice with one
    // object.
    if (scribe_ == nullptr) writer_ = MakeScribe(&scribe_);
    ASSERT_EQ(graph_->AddFilter(video_, L"pictures"), S_OK);
    ASSERT_EQ(graph_->AddFilter(audio_, L"tone"), S_OK);
    ASSERT_EQ(graph_->AddFilter(writer_, L"writer"), S_OK);
    ASSERT_EQ(graph_->ConnectDirect(OutputOf(video_), scribe_->GetPin(0), nullptr), S_OK);
    ASSERT_EQ(graph_->ConnectDirect(OutputOf(audio_), scribe_->GetPin(1), nullptr), S_OK);
    CComPtr<IFileSinkFilter> sink;
    writer_->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink));
    ASSERT_EQ(sink->SetFileName(win32::FromPath(file).c_str(), nullptr), S_OK);
    Run();
  }

  // Waits up to 20000 ms for completion, then stops the graph. The file checks run only after this
  // Stop.
  void Run() {
    CComPtr<IMediaControl> control;
    CComPtr<IMediaEventEx> events;
    graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph_->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
    ASSERT_EQ(control->Run(), S_OK);
    long code = 0;
    EXPECT_EQ(events->WaitForCompletion(20000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(control->Stop(), S_OK);
  }

  // Takes the writer out of its graph so it can join another.
  void LeaveGraph() {
    graph_->RemoveFilter(writer_);
    graph_.Release();
    video_.Release();
    audio_.Release();
  }

  std::filesystem::path dir_ = testsupport::MakeTempDir("asf");
  CComPtr<IGraphBuilder> graph_;
  CComPtr<IBaseFilter> video_, audio_, writer_;
  CAsfScribe* scribe_ = nullptr;
};

TEST_F(RecordingTest, WritesAPlayableFileOfBothStreamsFromEachPictureKind) {
  struct Case {
    GUID subtype;
    LONG width, height;
  };
  const Case cases[] = {{MEDIASUBTYPE_RGB24, 320, 240},
                        {MEDIASUBTYPE_RGB24, 640, 480},
                        {MEDIASUBTYPE_YUY2, 320, 240},
                        {MEDIASUBTYPE_YUY2, 640, 480}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    PictureSpec spec;
    spec.subtype = c.subtype;
    spec.width = c.width;
    spec.height = c.height;
    const auto file = dir_ / ("case" + std::to_string(n++) + ".wmv");
    // Clearing both scribe_ and writer_ makes Record build a fresh filter for each case.
    scribe_ = nullptr;
    writer_.Release();
    Record(spec, file);
    LeaveGraph();
    writer_.Release();

    const ReadBack r = ReadFile(file);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.videoCodec, "wmv2");
    // Every input size comes out as 640 x 480, the size the profile fixes.
    EXPECT_EQ(r.width, 640);
    EXPECT_EQ(r.height, 480);
    EXPECT_NEAR(r.fps, 25, 1);
    EXPECT_EQ(r.audioCodec, "wmav2");
    EXPECT_EQ(r.sampleRate, 32000);
    EXPECT_EQ(r.channels, 2);
    EXPECT_EQ(r.audioId, 1);
    EXPECT_EQ(r.videoId, 2);
    EXPECT_NEAR(r.seconds, 2.0, 0.2);
    EXPECT_EQ(r.title, "DEZ Edod");
    EXPECT_EQ(r.comment, "Powered by Tarn Tech @_@");
    EXPECT_NEAR(r.frames, spec.frames, 2);
    // Each channel's mean may differ by up to 16 from the source colour.
    EXPECT_TRUE(Near(r.firstMean, spec.first, 16))
        << r.firstMean[0] << " " << r.firstMean[1] << " " << r.firstMean[2];
    EXPECT_TRUE(Near(r.lastMean, spec.second, 16))
        << r.lastMean[0] << " " << r.lastMean[1] << " " << r.lastMean[2];
  }
}

TEST_F(RecordingTest, FirstRecordingOfAFilterLeavesItsFirstFrameAsABitmapBesideTheFile) {
  PictureSpec spec;
  Record(spec, dir_ / "\u5F55\u50CF.wmv");
  const auto bmp = FileBytes(dir_ / "\u5F55\u50CF.bmp");
  const size_t row = 320 * 3, image = row * 240;
  // The snapshot is a 54-byte header plus 240 unpadded rows of 320 x 3 bytes. Its height at offset
  // 22 is positive, 240.
  ASSERT_EQ(bmp.size(), 54 + image);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(At<DWORD>(bmp, 2), 54 + image);
  EXPECT_EQ(At<DWORD>(bmp, 6), 0u);
  EXPECT_EQ(At<DWORD>(bmp, 10), 54u);
  EXPECT_EQ(At<DWORD>(bmp, 14), 40u);
  EXPECT_EQ(At<LONG>(bmp, 18), 320);
  EXPECT_EQ(At<LONG>(bmp, 22), 240);
  EXPECT_EQ(At<WORD>(bmp, 26), 1);
  EXPECT_EQ(At<WORD>(bmp, 28), 24);
  EXPECT_EQ(At<DWORD>(bmp, 30), 0u);
  EXPECT_EQ(At<DWORD>(bmp, 34), image);
  const auto first = PictureBytes(spec, spec.first);
  EXPECT_TRUE(
      std::equal(first.begin(), first.end(), reinterpret_cast<const BYTE*>(bmp.data()) + 54));

  // The same filter object records again, without a new snapshot.
  LeaveGraph();
  // scribe_ is still set, so this records with the same filter object.
  Record(spec, dir_ / "second.wmv");
  EXPECT_TRUE(ReadFile(dir_ / "second.wmv").opened);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "second.bmp"));
}

}  // namespace
