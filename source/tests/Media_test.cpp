// The media-file source over its playback graph.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "GraphHelpers.h"
#include "MediaSource.h"
#include "VideoSource.h"
#include "dshow/MediaType.h"
#include "testsupport/MediaFixtures.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Wait.h"
#include "win32/Folders.h"
#include "win32/Message.h"
#include "win32/Path.h"
#include "win32/Strings.h"
#include "win32/Window.h"

namespace {

// Polls GetFrame through WaitUntil until it hands back a picture. The pointer is assigned inside
// the comparison so the last try's result is returned, and the length and sample times are thrown
// away. If the wait ends before any frame arrives, the null from the last try is what comes back,
// which is why callers assert on it.
const unsigned char* NextFrame(CMediaSource& media) {
  const unsigned char* frame = nullptr;
  testsupport::WaitUntil([&] {
    int len = 0;
    std::int64_t start = 0, stop = 0;
    return (frame = media.GetFrame(&len, &start, &stop)) != nullptr;
  });
  return frame;
}

// Writes an ASF file with the wmv2 codec, the given frame count and size, and the colour arguments
// 0, 0, 255 into a fresh temporary folder. It returns the path as a wide string, and callers check
// that result for emptiness before using it.
std::wstring Wmv(const std::string& name, int frames, int w, int h) {
  const auto file = testsupport::WriteVideo(testsupport::MakeTempDir("media"), name, "asf", "wmv2",
                                            frames, w, h, 0, 0, 255);
  return win32::FromPath(file);
}

}  // namespace

// A 320 x 180 picture scaled to the frame's 640 width becomes 360 rows tall. That leaves 480 - 360
// = 120 rows of bars, 60 above and 60 below, so row 59 is the last bar row before the picture and
// row 420 the first after it; both must hold the bar byte 0x67.
TEST(MediaSource, AWideWmvIsLetterboxedInItsColours) {
  const std::wstring file = Wmv("wide.wmv", 30, 320, 180);
  ASSERT_FALSE(file.empty());
  CMediaSource media;
  // The sound device is chosen by its display name; an unknown name makes the start fail, as the
  // next test checks.
  ASSERT_TRUE(media.StartPlayMedia(file.c_str(), nullptr, L"Default DirectSound Device"));
  // The system's WMV decoders carry their own names, not the codec folder's.
  for (const wchar_t* name : {L"Video Decoder", L"Audio Decoder"}) {
    CComPtr<IBaseFilter> filter;
    EXPECT_EQ(media.Graph().Builder()->FindFilterByName(name, &filter), S_OK) << name;
  }
  CComPtr<IBaseFilter> codecNamed;
  // The codec folder's video decoder carries this name (see the MP4 test below), so not finding it
  // shows the WMV went through the system decoders only.
  EXPECT_NE(media.Graph().Builder()->FindFilterByName(L"AVI Video Decoder", &codecNamed), S_OK);
  const unsigned char* frame = NextFrame(media);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame[59 * kFrameRowBytes + 300], 0x67);
  EXPECT_EQ(frame[420 * kFrameRowBytes + 300], 0x67);
  // The middle of the frame is row 240, byte 320 x 3, well inside the picture and clear of both
  // bars.
  const unsigned char* middle = frame + 240 * kFrameRowBytes + 320 * 3;
  EXPECT_NEAR(middle[0], 255, 24);  // blue, stored first
  EXPECT_NEAR(middle[2], 0, 24);
  media.StopPlayMedia();
  int len = 0;
  // Once playback stops, GetFrame gives nothing, and null start and stop pointers are accepted on
  // that path.
  EXPECT_EQ(media.GetFrame(&len, nullptr, nullptr), nullptr);
}

// Three ways to fail: a playable WMV with an unknown sound device, a path that does not exist, and
// an MJPEG MP4 while the codec folder's filters are not installed. Each start must return false
// and leave no frame to read.
TEST(MediaSource, NothingUsableOrAnUnknownSoundDeviceFails) {
  const std::wstring file = Wmv("clip.wmv", 5, 64, 48);
  const auto mp4 = testsupport::WriteVideo(testsupport::MakeTempDir("mp4"), "clip.mp4", "mp4",
                                           "mjpeg", 5, 64, 48, 0, 0, 255);
  struct Case {
    std::wstring path;
    const wchar_t* device;
  } const cases[] = {{file, L"No Such Sound Device"},
                     {L"/nonexistent/clip.wmv", L"Default DirectSound Device"},
                     {win32::FromPath(mp4), L"Default DirectSound Device"}};
  for (const Case& c : cases) {
    CMediaSource media;
    EXPECT_FALSE(media.StartPlayMedia(c.path.c_str(), nullptr, c.device)) << c.path;
    int len = 0;
    EXPECT_EQ(media.GetFrame(&len, nullptr, nullptr), nullptr);
  }
}

// The same playback reached through VideoSource in media mode. Times come back in 100 ns units, so
// 50000000 (plus or minus 2000000) is a 50-frame file of about 5 s. A seek asked for as 3 seconds
// must report a position of at least 30000000, that is 3 s.
TEST(MediaSource, TheWindowsOperationsSeekAndPause) {
  const std::wstring file = Wmv("long.wmv", 50, 64, 48);
  VideoSource video(nullptr);
  video.SetSourceType(kVideoMedia);
  std::vector<wchar_t> path(file.begin(), file.end());
  path.push_back(0);
  std::int64_t length = 0;
  EXPECT_FALSE(video.GetDuration(&length));  // nothing playing yet
  ASSERT_TRUE(video.StartPlayMedia(path.data(), nullptr, L"Default DirectSound Device"));
  ASSERT_TRUE(video.GetDuration(&length));
  EXPECT_NEAR(length, 50000000, 2000000);
  std::int64_t seconds = 3;
  EXPECT_TRUE(video.SetPositions(&seconds));
  std::int64_t at = 0;
  ASSERT_TRUE(video.GetPositions(&at));
  EXPECT_GE(at, 30000000);
  EXPECT_TRUE(video.PauseMedia());
  EXPECT_NE(video.GetDSEvent(), nullptr);
  video.StopPlayMedia();
  // After stopping, either the event handle is gone or positions are refused; the test accepts
  // either.
  EXPECT_TRUE(video.GetDSEvent() == nullptr || !video.GetPositions(&at));
}

namespace {

// Shared by both window tests; each resets it just before starting playback so that only its own
// notices count.
int g_notices = 0;

// Counts only the graph-event message and passes every message on to the default procedure, so the
// window otherwise behaves normally.
LRESULT CountNotices(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kMsgMediaGraphEvent) ++g_notices;
  return DefWindowProcW(h, m, w, l);
}

}  // namespace

TEST(MediaSource, TheGraphsNoticesReachTheWindowAsTheirMessage) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = CountNotices;
  wc.lpszClassName = L"CvsMediaNotices";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, L"CvsMediaNotices", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  const std::wstring file = Wmv("short.wmv", 5, 64, 48);
  CMediaSource media;
  g_notices = 0;
  ASSERT_TRUE(media.StartPlayMedia(file.c_str(), window, L"Default DirectSound Device"));
  // Half a second of pictures, then the end of the file.
  MSG msg;
  // The notice is posted to this thread's window, so messages must be pumped here or CountNotices
  // never runs.
  testsupport::WaitUntil([&] {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    return g_notices != 0;
  });
  EXPECT_GT(g_notices, 0);
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  bool complete = false;
  // Drains the graph's event queue with a zero timeout, freeing each event's parameters, and notes
  // whether the end-of-stream code was among them.
  while (media.Graph().Events()->GetEvent(&code, &p1, &p2, 0) == S_OK) {
    complete = complete || code == EC_COMPLETE;
    media.Graph().Events()->FreeEventParams(code, p1, p2);
  }
  EXPECT_TRUE(complete);
  media.StopPlayMedia();
  DestroyWindow(window);
}

namespace {

// One second of H.264 pictures (red) and AAC sound in one MP4 file.
std::wstring H264AacMp4() {
  // Ten 160 x 120 H.264 frames and one second of AAC are written separately, then muxed into one
  // MP4; if either part fails, an empty path is returned.
  const auto dir = testsupport::MakeTempDir("mp4");
  const auto video =
      testsupport::WriteVideo(dir, "v.mp4", "mp4", "libx264", 10, 160, 120, 255, 0, 0);
  const auto audio = testsupport::WriteAudio(dir, "a.m4a", "ipod", "aac", 1.0);
  if (video.empty() || audio.empty()) return {};
  return win32::FromPath(testsupport::MuxFiles(dir, "clip.mp4", "mp4", {video, audio}));
}

// The codec folder sits under the user's roaming application-data folder; the installer and the
// cleanup below both use this path.
std::filesystem::path CodecFolder() {
  wchar_t data[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, data, CSIDL_APPDATA, FALSE);
  return win32::ToPath(data) / "CVtembra" / "codec";
}

// The codec folder's filters for one test: gone again after it, as a first start has none.
// Copied beside and renamed over: a library an earlier test loaded stays mapped unchanged.
struct InstalledCodecs {
  InstalledCodecs() {
    const std::filesystem::path codec = CodecFolder();
    // The folder is created first because the destructor removes it whole. overwrite_existing lets
    // a stale .new file left by an interrupted run be replaced.
    std::filesystem::create_directories(codec);
    for (const char* file : {"LAVSplitter.ax", "LAVVideo.ax", "LAVAudio.ax"}) {
      const std::filesystem::path next = codec / (std::string(file) + ".new");
      std::filesystem::copy_file(std::filesystem::path(CVTB_CODEC_DIR) / file, next,
                                 std::filesystem::copy_options::overwrite_existing);
      std::filesystem::rename(next, codec / file);
    }
  }
  ~InstalledCodecs() {
    // The error_code overload keeps the destructor from throwing when a file is still locked by a
    // loaded filter.
    std::error_code ignored;
    std::filesystem::remove_all(CodecFolder(), ignored);
  }
};

// The output pin of the filter, and its offered type of the subtype.
bool OfferedType(IBaseFilter* filter, const GUID& subtype, IPin** out, AM_MEDIA_TYPE** type) {
  // Walks every output pin and each media type it enumerates. On a subtype match, the pin's
  // reference and the type both pass to the caller, who must free the type with DeleteMediaType.
  // Types that do not match are freed here, and false means no pin offered the subtype.
  CComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins))) return false;
  for (CComPtr<IPin> pin; pins->Next(1, &pin, nullptr) == S_OK; pin.Release()) {
    PIN_DIRECTION d;
    if (FAILED(pin->QueryDirection(&d)) || d != PINDIR_OUTPUT) continue;
    CComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(&types))) continue;
    for (AM_MEDIA_TYPE* mt = nullptr; types->Next(1, &mt, nullptr) == S_OK; mt = nullptr) {
      if (mt->subtype == subtype) {
        *out = pin.Detach();
        *type = mt;
        return true;
      }
      DeleteMediaType(mt);
    }
  }
  return false;
}

}  // namespace

// The codec folder's decoder offers the YUV kinds before RGB; each one the media renderer takes
// shows the file's colour. An NV12 width that is no multiple of 4 is converted at the next one.
TEST(MediaSource, EveryKindTheCodecDecoderOffersReachesThePictureInItsColour) {
  // The file is 638 pixels wide, which is not a multiple of 4, so NV12 is expected at 640 while
  // every other kind keeps 638.
  const InstalledCodecs codecs;
  const auto file = testsupport::WriteVideo(testsupport::MakeTempDir("kinds"), "彩色 片段 638.mp4",
                                            "mp4", "libx264", 20, 638, 360, 30, 200, 90);
  ASSERT_FALSE(file.empty());
  struct Case {
    const char* name;
    GUID subtype;
    int width;
  } const cases[] = {{"NV12", MEDIASUBTYPE_NV12, 640},   {"I420", MEDIASUBTYPE_I420, 638},
                     {"YV12", MEDIASUBTYPE_YV12, 638},   {"YUY2", MEDIASUBTYPE_YUY2, 638},
                     {"RGB24", MEDIASUBTYPE_RGB24, 638}, {"RGB32", MEDIASUBTYPE_RGB32, 638}};
  std::vector<GUID> offered;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    CComPtr<IBaseFilter> source, splitter, decoder;
    ASSERT_EQ(graph->AddSourceFilter(win32::FromUtf8(file.string()).c_str(), nullptr, &source),
              S_OK);
    ASSERT_EQ(LoadCodecFilter(L"LAVSplitter.ax", CLSID_CodecSplitter, &splitter), S_OK);
    ASSERT_EQ(LoadCodecFilter(L"LAVVideo.ax", CLSID_CodecVideo, &decoder), S_OK);
    HRESULT made = S_OK;
    // The renderer is built with an out-status and given its own reference, which keeps it alive
    // while the graph holds it; that reference is dropped at the end of each case.
    auto* renderer = new CMediaRender(&made);
    renderer->NonDelegatingAddRef();
    CComPtr<IBaseFilter> rendererFilter;
    renderer->NonDelegatingQueryInterface(IID_IBaseFilter,
                                          reinterpret_cast<void**>(&rendererFilter));
    for (IBaseFilter* f : {static_cast<IBaseFilter*>(splitter), static_cast<IBaseFilter*>(decoder),
                           static_cast<IBaseFilter*>(rendererFilter)})
      ASSERT_EQ(graph->AddFilter(f, nullptr), S_OK);
    CComPtr<IPin> sourceOut, splitterIn, splitterOut, decoderIn, decoderOut, rendererIn;
    ASSERT_EQ(GetPinOfDirection(source, PINDIR_OUTPUT, &sourceOut), S_OK);
    ASSERT_EQ(GetPinOfDirection(splitter, PINDIR_INPUT, &splitterIn), S_OK);
    ASSERT_EQ(graph->ConnectDirect(sourceOut, splitterIn, nullptr), S_OK);
    ASSERT_EQ(GetPinOfDirection(splitter, PINDIR_OUTPUT, &splitterOut), S_OK);
    ASSERT_EQ(GetPinOfDirection(decoder, PINDIR_INPUT, &decoderIn), S_OK);
    ASSERT_EQ(graph->ConnectDirect(splitterOut, decoderIn, nullptr), S_OK);
    // The decoder's offer order is read once, from the first case's graph, and must match the
    // order of the cases exactly.
    if (offered.empty()) {
      // The order a real decoder offers them in.
      CComPtr<IEnumMediaTypes> types;
      CComPtr<IPin> out;
      ASSERT_EQ(GetPinOfDirection(decoder, PINDIR_OUTPUT, &out), S_OK);
      ASSERT_EQ(out->EnumMediaTypes(&types), S_OK);
      for (AM_MEDIA_TYPE* mt = nullptr; types->Next(1, &mt, nullptr) == S_OK; mt = nullptr) {
        offered.push_back(mt->subtype);
        DeleteMediaType(mt);
      }
      ASSERT_EQ(offered.size(), std::size(cases));
      for (size_t i = 0; i < offered.size(); ++i) EXPECT_TRUE(offered[i] == cases[i].subtype) << i;
    }
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_TRUE(OfferedType(decoder, c.subtype, &decoderOut, &type));
    ASSERT_EQ(GetPinOfDirection(rendererFilter, PINDIR_INPUT, &rendererIn), S_OK);
    EXPECT_EQ(graph->ConnectDirect(decoderOut, rendererIn, type), S_OK);
    DeleteMediaType(type);
    CComPtr<IMediaControl> control;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    ASSERT_NE(control, nullptr);
    control->Run();
    std::vector<std::uint8_t> picture;
    int w = 0, h = 0;
    std::int64_t start = 0, stop = 0;
    // Polls the renderer for up to 500 x 10 ms = 5 s until it has copied a picture.
    for (int i = 0; i < 500 && !renderer->CopyPicture(&picture, &w, &h, &start, &stop); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    control->Stop();
    ASSERT_EQ(w, c.width);
    ASSERT_EQ(h, 360);
    // Red, green, blue in every part of the picture, the padding columns of NV12 too.
    const int row = (w * 3 + 3) / 4 * 4;
    // Checks a corner, the centre and the far bottom-right column, which for NV12 lies in the
    // padded width, against the expected bytes 30, 200 and 90, each within 28.
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{w / 2, h / 2}, std::pair{w - 1, h - 3}}) {
      const std::uint8_t* p = picture.data() + static_cast<size_t>(y) * row + x * 3;
      EXPECT_NEAR(p[0], 30, 28) << x << "," << y;
      EXPECT_NEAR(p[1], 200, 28) << x << "," << y;
      EXPECT_NEAR(p[2], 90, 28) << x << "," << y;
    }
    renderer->NonDelegatingRelease();
  }
}

// With the codec folder installed, playback must run through its splitter and decoders, shown by
// finding them by name and checking their class ids.
TEST(MediaSource, AnMp4PlaysToItsEndThroughTheCodecFoldersFilters) {
  const InstalledCodecs codecs;
  const std::wstring file = H264AacMp4();
  ASSERT_FALSE(file.empty());

  WNDCLASSW wc{};
  wc.lpfnWndProc = CountNotices;
  wc.lpszClassName = L"CvsCodecNotices";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, L"CvsCodecNotices", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  CMediaSource media;
  g_notices = 0;
  ASSERT_TRUE(media.StartPlayMedia(file.c_str(), window, L"Default DirectSound Device"));

  // The splitter and both decoders are the codec folder's, under their class ids.
  struct Expected {
    const wchar_t* name;
    CLSID clsid;
  } const expected[] = {{L"AVI Splitter", CLSID_CodecSplitter},
                        {L"AVI Video Decoder", CLSID_CodecVideo},
                        {L"AVI Audio Decoder", CLSID_CodecAudio}};
  for (const Expected& e : expected) {
    CComPtr<IBaseFilter> filter;
    ASSERT_EQ(media.Graph().Builder()->FindFilterByName(e.name, &filter), S_OK);
    CLSID clsid{};
    ASSERT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(clsid == e.clsid);
  }

  // A red picture (blue, green, red in memory) in the middle of the frame.
  const unsigned char* frame = NextFrame(media);
  ASSERT_NE(frame, nullptr);
  const unsigned char* middle = frame + 240 * kFrameRowBytes + 320 * 3;
  EXPECT_NEAR(middle[0], 0, 32);
  EXPECT_NEAR(middle[2], 255, 32);

  // The end of the file arrives as the graph's notice.
  bool complete = false;
  MSG msg;
  // Both the graph's end event and the window's message must be seen; pumping and draining
  // continue together until both have arrived.
  testsupport::WaitUntil([&] {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (media.Graph().Events()->GetEvent(&code, &p1, &p2, 0) == S_OK) {
      complete = complete || code == EC_COMPLETE;
      media.Graph().Events()->FreeEventParams(code, p1, p2);
    }
    // The window's message may be posted just after the event is queued.
    return complete && g_notices > 0;
  });
  EXPECT_GT(g_notices, 0);
  EXPECT_TRUE(complete);
  media.StopPlayMedia();
  DestroyWindow(window);
}

TEST(MediaSource, WithoutTheCodecFoldersFiltersAnMp4DoesNotStart) {
  // Removing the folder first leaves this test independent of what earlier tests installed.
  std::filesystem::remove_all(CodecFolder());
  const std::wstring file = H264AacMp4();
  ASSERT_FALSE(file.empty());
  CComPtr<IBaseFilter> filter;
  EXPECT_TRUE(FAILED(LoadCodecFilter(L"LAVSplitter.ax", CLSID_CodecSplitter, &filter)));
  EXPECT_EQ(filter, nullptr);
  CMediaSource media;
  EXPECT_FALSE(media.StartPlayMedia(file.c_str(), nullptr, L"Default DirectSound Device"));
  int len = 0;
  EXPECT_EQ(media.GetFrame(&len, nullptr, nullptr), nullptr);
  // A failed start leaves no graph behind.
  EXPECT_FALSE(media.Graph().HasGraph());
}

// The volume reaches the sound of the playing file; without one it is refused.
TEST(MediaSource, TheVolumeIsThatOfThePlayingFile) {
  const InstalledCodecs codecs;
  const std::wstring file = H264AacMp4();
  ASSERT_FALSE(file.empty());
  VideoSource video(nullptr);
  video.SetSourceType(kVideoMedia);
  long volume = 1;
  // Before anything plays, setting and reading the volume are both refused.
  EXPECT_FALSE(video.SetVolume(-1000));
  EXPECT_FALSE(video.GetVolume(&volume));
  std::vector<wchar_t> path(file.begin(), file.end());
  path.push_back(0);
  ASSERT_TRUE(video.StartPlayMedia(path.data(), nullptr, L"Default DirectSound Device"));
  // Each volume set while playing must read back exactly the same value.
  for (long wanted : {-1000L, 0L, -10000L}) {
    EXPECT_TRUE(video.SetVolume(wanted));
    ASSERT_TRUE(video.GetVolume(&volume));
    EXPECT_EQ(volume, wanted);
  }
  video.StopPlayMedia();
  // Once playback stops, the volume can no longer be read.
  EXPECT_FALSE(video.GetVolume(&volume));
}
