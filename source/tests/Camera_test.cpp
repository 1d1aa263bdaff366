// The camera source over the test-pattern camera, its fall-back, the pacer and the format lists.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "CamSourse.h"
#include "DisplaySourceOperation.h"
#include "FramePacer.h"
#include "VideoSource.h"
#include "testsupport/MediaFixtures.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Wait.h"
#include "tonwell/LiveVideo.h"
#include "win32/Process.h"

namespace {

constexpr wchar_t kPatternPath[] = L"@device:pnp:\\\\?\\cvtb#testpattern#0";

// The test camera's bars, red, green, blue.
constexpr int kBars[8][3] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                             {235, 16, 235},  {235, 16, 16},  {16, 16, 235},  {16, 16, 16}};

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("CVTB_TEST_CAMERA", "1", 1); }
  void TearDown() override {
    unsetenv("CVTB_TEST_CAMERA");
    OpenCvCapture::SetSourceFileForTests("");
  }

  // Waits for a composed frame.
  static const unsigned char* NextFrame(CCamSourse& cam) {
    const unsigned char* frame = nullptr;
    testsupport::WaitUntil([&] {
      int len = 0;
      std::int64_t start = 0, stop = 0;
      return (frame = cam.GetFrame(&len, &start, &stop)) != nullptr;
    });
    return frame;
  }
};

const unsigned char* Pixel(const unsigned char* frame, int memoryRow, int x) {
  return frame + memoryRow * kFrameRowBytes + x * 3;
}

// The picture spells its frame counter along its top (one block per bit, most significant
// first); with it the bars below can be checked colour by colour. `top` is the memory row of
// the picture's top, `block` the block size in the frame and `width` the camera's width.
void ExpectPattern(const unsigned char* frame, int top, int block, int width) {
  unsigned counter = 0;
  for (int bit = 0; bit < 32; ++bit)
    counter = (counter << 1) | (Pixel(frame, top - block / 2, bit * block + block / 2)[1] > 128);
  const double scale = 640.0 / width;
  const int barWidth = width / 8;
  int checked = 0;
  for (int x = 5; x < 640; x += 10) {
    const int source = static_cast<int>(x / scale) + static_cast<int>(counter) * 4;
    const int inBar = source % barWidth;
    if (inBar < 8 || inBar > barWidth - 8) continue;  // blended edges
    const int* bar = kBars[(source / barWidth) % 8];
    const unsigned char* p = Pixel(frame, top - 3 * block, x);
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(p[2 - c] > 128, bar[c] > 128)
          << "x " << x << " channel " << c << " counter " << counter;
    ++checked;
  }
  EXPECT_GT(checked, 30);
}

}  // namespace

TEST_F(CameraTest, EachSubtypeComesOutUprightWithTrueColours) {
  struct Case {
    const wchar_t* subtype;
    int w, h;
    int barRows;  // letterbox rows above and below, memory order
  } const cases[] = {
      {L"YUY2", 640, 480, 0},  {L"RGB24", 1280, 720, 60}, {L"I420", 640, 480, 0},
      {L"RGB32", 320, 240, 0}, {L"I420", 1280, 720, 60},  {L"MJPG", 1280, 720, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    CCamSourse cam(nullptr);
    ASSERT_TRUE(cam.StartCap(kPatternPath, c.subtype, 0, c.w, c.h));
    EXPECT_FALSE(cam.UsesFallback());
    EXPECT_TRUE(tonwell::CameraStatus());
    const unsigned char* frame = NextFrame(cam);
    ASSERT_NE(frame, nullptr);
    // The converting subtypes are scaled after the bars are drawn: their edge rows blend.
    for (int row : {0, c.barRows - 2, 479 - c.barRows + 2, 479}) {
      if (c.barRows == 0) break;
      EXPECT_EQ(Pixel(frame, row, 320)[0], 0x67) << row;
    }
    ExpectPattern(frame, 479 - c.barRows, 640 / 32, c.w);
    cam.StopCam();
    EXPECT_FALSE(tonwell::CameraStatus());
    int len = 0;
    EXPECT_EQ(cam.GetFrame(&len, nullptr, nullptr), nullptr);
  }
}

TEST_F(CameraTest, HdycKeepsTheDevicesSubtypeAndChangesOnlyTheSize) {
  CCamSourse cam(nullptr);
  ASSERT_TRUE(cam.StartCap(kPatternPath, L"RGB24", 0, 640, 480));
  ASSERT_TRUE(cam.SetDevDataTypeAndResolution(L"HDYC", 1280, 720));
  const unsigned char* frame = NextFrame(cam);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(Pixel(frame, 10, 320)[0], 0x67);  // 16:9 now
  ExpectPattern(frame, 479 - 60, 20, 1280);
}

TEST_F(CameraTest, BadArgumentsAreRefusedWithoutStarting) {
  CCamSourse cam(nullptr);
  const std::wstring longName(256, L'Y');
  EXPECT_FALSE(cam.StartCap(kPatternPath, longName.c_str(), 0, 640, 480));
  EXPECT_FALSE(cam.StartCap(nullptr, L"YUY2", 0, 640, 480));
  EXPECT_FALSE(cam.StartCap(kPatternPath, L"YUY2", 0, 0, 480));
  int len = 0;
  EXPECT_EQ(cam.GetFrame(&len, nullptr, nullptr), nullptr);
  // The rate a new camera has: true at once, nothing restarted.
  EXPECT_TRUE(cam.SetDevFrameRate(12));
}

TEST_F(CameraTest, AGraphThatCannotRunFallsBackAndBothFailingIsFalse) {
  const auto file = testsupport::WriteVideo(testsupport::MakeTempDir("cv"), "cam.avi", "avi",
                                            "mjpeg", 30, 1280, 720, 255, 0, 0);
  ASSERT_FALSE(file.empty());
  OpenCvCapture::SetSourceFileForTests(file.string());
  DWORD_PTR before = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &before, &system));
  CCamSourse cam(nullptr);
  ASSERT_TRUE(cam.StartCap(L"@device:pnp:no-such-camera", L"YUY2", 0, 1280, 720));
  EXPECT_TRUE(cam.UsesFallback());
  EXPECT_TRUE(tonwell::CameraStatus());
  const unsigned char* frame = NextFrame(cam);
  ASSERT_NE(frame, nullptr);
  // Fitted 640 x 360 from the picture's real size, red (bytes blue, green, red).
  EXPECT_EQ(Pixel(frame, 59, 320)[0], 0x67);
  EXPECT_NEAR(Pixel(frame, 240, 320)[2], 255, 20);
  EXPECT_NEAR(Pixel(frame, 240, 320)[0], 0, 20);
  EXPECT_EQ(Pixel(frame, 420, 320)[0], 0x67);
  // The process is held on its lowest processor while the fall-back runs.
  DWORD_PTR during = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &during, &system));
  EXPECT_EQ(during & (during - 1), 0u);
  cam.StopCam();
  EXPECT_FALSE(cam.UsesFallback());
  DWORD_PTR after = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &after, &system));
  EXPECT_TRUE(after == system || after == before) << "the mask is given back";

  OpenCvCapture::SetSourceFileForTests("/nonexistent/file.avi");
  EXPECT_FALSE(cam.StartCap(L"@device:pnp:no-such-camera", L"YUY2", 0, 640, 480));
  EXPECT_FALSE(tonwell::CameraStatus());
}

TEST(FramePacer, ThirtyPicturesASecondAreHeldNearFifteen) {
  double now = 100.0;
  FramePacer pacer(15, [&] { return now; });
  int accepted = 0, windows = 0;
  double lastSkip = 0;
  for (int i = 0; i < 300; ++i) {  // ten seconds
    now += 1.0 / 30;
    const bool take = pacer.Tick();
    accepted += take;
    if (pacer.WindowClosed()) {
      ++windows;
      lastSkip = pacer.SkipRate();
      EXPECT_FALSE(take) << "the first picture of a window";
    }
  }
  EXPECT_NEAR(accepted, 150, 15);
  EXPECT_GE(windows, 9);
  EXPECT_NEAR(lastSkip, 15, 3);
}

TEST(DevParams, AreFilteredAndSortedByName) {
  using P = DevInfo::Param;
  struct Case {
    std::vector<P> in, out;
  } const cases[] = {
      {{{L"YUY2", 1280, 720}, {L"YUY2", 640, 480}, {L"RGB24", 320, 240}, {L"I420", 640, 480}},
       {{L"RGB24", 320, 240}, {L"YUY2", 640, 480}, {L"YUY2", 1280, 720}, {L"I420", 640, 480}}},
      {{{L"MJPG", 1280, 720}, {L"MJPG", 640, 480}}, {{L"MJPG", 640, 480}, {L"MJPG", 1280, 720}}},
      {{{L"MJPG", 640, 480}, {L"YUY2", 320, 240}}, {{L"YUY2", 320, 240}}},
      {{{L"YV12", 320, 240}, {L"I420", 800, 600}, {L"I420", 160, 120}},
       {{L"I420", 160, 120}, {L"I420", 800, 600}, {L"YV12", 320, 240}}},
  };
  for (const Case& c : cases) {
    std::vector<P> params = c.in;
    DisplaySourceOperation::ArrangeDevParams(params);
    EXPECT_EQ(params, c.out);
  }
}

TEST_F(CameraTest, TheTestCameraIsListedWithItsFormats) {
  VideoSource video(nullptr);
  std::vector<DevInfo> devices;
  EXPECT_GE(video.GetAllDevInfo(devices), 0);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].friendlyName, L"Tembra Test Pattern");
  EXPECT_EQ(devices[0].devicePath.rfind(L"@device:pnp:", 0), 0u);
  ASSERT_FALSE(devices[0].params.empty());
  EXPECT_EQ(devices[0].params[0], (DevInfo::Param{L"RGB24", 640, 480}));
  // Motion JPEG is offered with other formats, so it is not listed.
  for (const DevInfo::Param& p : devices[0].params) EXPECT_NE(p.subtypeName, L"MJPG");
  std::vector<DevInfo::Param> again{{L"stale", 1, 1}};
  DisplaySourceOperation::GetDevParam(devices[0].devicePath, again);
  EXPECT_EQ(again, devices[0].params);
  // An unknown path leaves the list as it was.
  DisplaySourceOperation::GetDevParam(L"@device:pnp:nothing", again);
  EXPECT_EQ(again, devices[0].params);
}

TEST(CameraList, LeavesOutTheVirtualCamerasOfLiveStreamingPrograms) {
  struct Case {
    const wchar_t* name;
    bool excluded;
  } const cases[] = {
      {L"6间房虚拟摄像头", true}, {L"My 6Rooms Cam", true}, {L"KK Camera", true},
      {L"CorvaneBobo Cam", true}, {L"Corvane", true},       {L"CorvaneBob", true},
      {L"Corvane Tembra", false}, {L"USB Camera", false},   {L"CorvaneBox", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cvsource::IsExcludedCamera(c.name), c.excluded) << std::wstring(c.name).size();
}

// The facade answers its defaults while no window shows the kind of source a call is about,
// and forwards to the camera once one does; a device path may be given by its beginning.
TEST_F(CameraTest, TheFacadeForwardsOnlyToTheWindowShowingItsKind) {
  VideoSource video(nullptr);
  long volume = 7;
  std::int64_t at = 0;
  EXPECT_FALSE(video.StartCap(kPatternPath, L"YUY2", 0, 640, 480));
  EXPECT_FALSE(video.SetDevDataTypeAndResolution(L"RGB24", 640, 480));
  EXPECT_FALSE(video.SetDevName(kPatternPath));
  EXPECT_TRUE(video.GetDevName().empty());
  EXPECT_FALSE(video.GetVolume(&volume));
  EXPECT_EQ(volume, 7);
  EXPECT_FALSE(video.SetVolume(-100));
  EXPECT_FALSE(video.PauseMedia());
  EXPECT_FALSE(video.GetPositions(&at));
  EXPECT_EQ(video.GetDSEvent(), nullptr);
  video.StopCam();
  video.SetCamParam(nullptr);  // no camera: nothing to show

  video.SetSourceType(kVideoCamera);
  ASSERT_TRUE(video.StartCap(kPatternPath, L"YUY2", 0, 640, 480));
  EXPECT_FALSE(video.SetVolume(-100));  // the camera is no media file
  // The beginning of the path names the same device.
  const std::wstring prefix = std::wstring(kPatternPath).substr(0, 30);
  EXPECT_TRUE(video.SetDevName(prefix.c_str()));
  EXPECT_EQ(video.GetDevName(), prefix);
  // A path of no device (and no fall-back picture) fails and keeps the name.
  OpenCvCapture::SetSourceFileForTests("/nonexistent/file.avi");
  EXPECT_FALSE(video.SetDevName(L"@device:pnp:\\\\?\\no#such#camera"));
  EXPECT_EQ(video.GetDevName(), prefix);
  video.StopCam();
}
