// The media-file source over its playback graph.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "MediaSource.h"
#include "VideoSource.h"
#include "testsupport/MediaFixtures.h"
#include "testsupport/Sandbox.h"
#include "win32/Folders.h"
#include "win32/Message.h"
#include "win32/Path.h"
#include "win32/Strings.h"
#include "win32/Window.h"

namespace {

const unsigned char* NextFrame(CMediaSource& media) {
  for (int i = 0; i < 300; ++i) {
    int len = 0;
    std::int64_t start = 0, stop = 0;
    if (const unsigned char* f = media.GetFrame(&len, &start, &stop)) return f;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return nullptr;
}

std::wstring Wmv(const std::string& name, int frames, int w, int h) {
  const auto file = testsupport::WriteVideo(testsupport::MakeTempDir("media"), name, "asf", "wmv2",
                                            frames, w, h, 0, 0, 255);
  return win32::FromPath(file);
}

}  // namespace

TEST(MediaSource, AWideWmvIsLetterboxedInItsColours) {
  const std::wstring file = Wmv("wide.wmv", 30, 320, 180);
  ASSERT_FALSE(file.empty());
  CMediaSource media;
  ASSERT_TRUE(media.StartPlayMedia(file.c_str(), nullptr, L"Default DirectSound Device"));
  const unsigned char* frame = NextFrame(media);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame[59 * kFrameRowBytes + 300], 0x67);
  EXPECT_EQ(frame[420 * kFrameRowBytes + 300], 0x67);
  const unsigned char* middle = frame + 240 * kFrameRowBytes + 320 * 3;
  EXPECT_NEAR(middle[0], 255, 24);  // blue, stored first
  EXPECT_NEAR(middle[2], 0, 24);
  media.StopPlayMedia();
  int len = 0;
  EXPECT_EQ(media.GetFrame(&len, nullptr, nullptr), nullptr);
}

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
  EXPECT_TRUE(video.GetDSEvent() == nullptr || !video.GetPositions(&at));
}

namespace {

int g_notices = 0;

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
  for (int i = 0; i < 300 && g_notices == 0; ++i) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(g_notices, 0);
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  bool complete = false;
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
  const auto dir = testsupport::MakeTempDir("mp4");
  const auto video =
      testsupport::WriteVideo(dir, "v.mp4", "mp4", "libx264", 10, 160, 120, 255, 0, 0);
  const auto audio = testsupport::WriteAudio(dir, "a.m4a", "ipod", "aac", 1.0);
  if (video.empty() || audio.empty()) return {};
  return win32::FromPath(testsupport::MuxFiles(dir, "clip.mp4", "mp4", {video, audio}));
}

std::filesystem::path CodecFolder() {
  wchar_t data[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, data, CSIDL_APPDATA, FALSE);
  return win32::ToPath(data) / "CVtembra" / "codec";
}

}  // namespace

TEST(MediaSource, AnMp4PlaysToItsEndThroughTheCodecFoldersFilters) {
  const std::filesystem::path codec = CodecFolder();
  std::filesystem::create_directories(codec);
  for (const char* file : {"LAVSplitter.ax", "LAVVideo.ax", "LAVAudio.ax"})
    std::filesystem::copy_file(std::filesystem::path(CVTB_CODEC_DIR) / file, codec / file,
                               std::filesystem::copy_options::overwrite_existing);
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
  for (int i = 0; i < 500 && !complete; ++i) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (media.Graph().Events()->GetEvent(&code, &p1, &p2, 0) == S_OK) {
      complete = complete || code == EC_COMPLETE;
      media.Graph().Events()->FreeEventParams(code, p1, p2);
    }
    if (!complete) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(g_notices, 0);
  EXPECT_TRUE(complete);
  media.StopPlayMedia();
  DestroyWindow(window);
}

TEST(MediaSource, WithoutTheCodecFoldersFiltersAnMp4DoesNotStart) {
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
  EXPECT_FALSE(media.Graph().HasGraph());
}
