// The screen as the video picture (full screen with its picker, a region with its frame), the
// release of the source a new one replaces, and the camera commands over the test cameras.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BoboIni.h"
#include "EffectInfoIni.h"
#include "FrameTestFixture.h"
#include "RegionMessages.h"
#include "ScreenRegionGeometry.h"
#include "SharedFrameBlock.h"
#include "VideoSource.h"
#include "dshow/TestCamera.h"
#include "testsupport/MediaFixtures.h"
#include "win32/Path.h"

namespace {

// The exact box text OpenCamera shows when no camera could be opened; the busy and format-less
// cases each expect it once.
constexpr const wchar_t* kBusyBox = L"您在别处打开了摄像头，\n请在别处关闭后再重试！";

// Adds test cameras and readers of the video source's state to FrameTest.
class BroadcastTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // The variable is removed so no test inherits it from the environment.
    unsetenv("CVTB_TEST_CAMERA");
    calls.clear();
  }
  void TearDown() override {
    FrameTest::TearDown();
    // Cameras are removed only after FrameTest::TearDown, so they outlive the window.
    dshow::RemoveTestCameras();
  }

  VideoSource& Video() { return *frame->GetVideoSource(); }
  // Packs the rectangle into wParam and lParam, posts it, then drains so the window has handled it
  // before the test looks.
  void PostRegion(UINT message, RECT r) {
    WPARAM w = 0;
    LPARAM l = 0;
    region::PackRegion(r, w, l);
    PostMessageW(frame->GetHWND(), message, w, l);
    duitest::Drain();
  }
  // The rectangle the region's desktop source grabs; all zero without one.
  RECT Capture(videotype type = kVideoDeskKeepAspect) {
    RECT r{};
    bool on = false;
    Video().GetDeskCapture(type, r, on);
    return r;
  }
  // True only when the source reports a capture of that type and also reports it running.
  bool Capturing(videotype type) {
    RECT r{};
    bool on = false;
    return Video().GetDeskCapture(type, r, on) && on;
  }
  // Both types GetSourceType reports; the tests check only the first.
  std::pair<videotype, videotype> Sources() {
    videotype a = kVideoNone, b = kVideoNone;
    Video().GetSourceType(a, b);
    return {a, b};
  }
  // Drains after adding, then makes an existing window rescan its devices. Called before
  // CreateFrame, it only registers cameras for the window to find when it starts.
  void Cameras(std::initializer_list<std::pair<const wchar_t*, dshow::TestCameraKind>> list) {
    for (const auto& [name, kind] : list) dshow::AddTestCamera(name, kind);
    duitest::Drain();
    if (frame) frame->UpdateDevInfo();
  }
  std::wstring Stored(const wchar_t* key) {
    wchar_t buffer[64] = {};
    ReadEffectInfoString(L"Camera_Info", key, buffer, 64);
    return buffer;
  }
  // Writes the name and format pair that OpenCamera reads, for example Cam B with MJPG,1280x720.
  void Store(const wchar_t* name, const wchar_t* format) {
    WriteEffectInfoString(L"Camera_Info", L"Camera_Name", name);
    WriteEffectInfoString(L"Camera_Info", L"Camera_DataTypeAndResolution", format);
  }
};

// On a mismatch it prints the first rectangle as left,top,right,bottom, so the failure shows what
// was captured.
testing::AssertionResult SameRect(const RECT& a, const RECT& b) {
  if (a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << a.left << "," << a.top << "," << a.right << "," << a.bottom;
}

TEST_F(BroadcastTest, ARegionIsCapturedInsideItsFrameWhereverTheFrameReportsIt) {
  CreateFrame();
  PostRegion(kMsgRegionStart, RECT{10, 10, 110, 110});
  // A region broadcast is state 2; the full screen is 1 and idle is 0, as the later tests show.
  ASSERT_EQ(frame->m_nBroadcastState, 2);
  // 3 pixels inside the region (the source cuts the width to a multiple of 4), also after the
  // frame's own move report, which gives the frame's rectangle 3 pixels outside the region.
  EXPECT_TRUE(SameRect(Capture(), RECT{13, 13, 105, 107}));
  // Traced for the region 10,10,110,110: left and top become 13, and bottom is 110-3=107. The
  // width 110-3-13=94 is cut to 92, giving right 105.
  EXPECT_EQ(Sources().first, kVideoDeskKeepAspect);

  PostRegion(kMsgRegionStart, RECT{50, 50, 250, 250});  // already broadcasting
  EXPECT_TRUE(SameRect(Capture(), RECT{13, 13, 105, 107}));
  // Dragging the frame: it reports where it is now.
  PostRegion(kMsgRegionMove, RECT{97, 197, 203, 303});
  // The frame lies 3 outside the region, so the region is 100,200 to 200,300. The capture starts 3
  // inside it at 103,203 and its bottom is 297; the width 94 is cut to 92, giving right 195.
  EXPECT_TRUE(SameRect(Capture(), RECT{103, 203, 195, 297}));

  PostRegion(kMsgRegionClose, RECT{});
  EXPECT_EQ(frame->m_nBroadcastState, 0);
  EXPECT_EQ(Sources().first, kVideoDefault);
  PostRegion(kMsgRegionMove, RECT{0, 0, 300, 300});  // no region now
  // A move with no region open must not start one again.
  EXPECT_EQ(frame->m_nBroadcastState, 0);
  EXPECT_EQ(Sources().first, kVideoDefault);
}

TEST_F(BroadcastTest, ARegionRecordingStartsOnlyWithItsRegionAndEndsWithIt) {
  long recordResult = 0;
  // Replaces the fixture's double: RecordVideoStart answers recordResult, read at each call, and
  // every other call gets 0.
  CAudioManager::SetCallDouble([&](const AudioCall& call, long& result) {
    calls.push_back({call.name, call.args, call.text, call.data});
    result = std::string(call.name) == "RecordVideoStart" ? recordResult : 0;
    return true;
  });
  CreateFrame();
  SetAppSetting(L"VIDEODIR", win32::FromPath(testsupport::MakeTempDir("video")));

  // A region that cannot start brings no recording and no region flag.
  frame->m_nBroadcastState = 1;
  PostRegion(kMsgRegionStartRecord, RECT{10, 10, 110, 110});
  EXPECT_TRUE(CallsNamed("RecordVideoStart").empty());
  EXPECT_FALSE(frame->m_bRegionRecording);
  frame->m_nBroadcastState = 0;

  // A recording that fails leaves the region without the flag, and the recorder stopped: a
  // failed start may leave a partial graph behind.
  recordResult = -23;
  PostRegion(kMsgRegionStartRecord, RECT{10, 10, 110, 110});
  EXPECT_EQ(frame->m_nBroadcastState, 2);
  EXPECT_FALSE(frame->m_bRegionRecording);
  // This single stop comes from the failed start.
  EXPECT_EQ(CallsNamed("RecordVideoStop").size(), 1u);
  PostRegion(kMsgRegionClose, RECT{});

  recordResult = 0;
  PostRegion(kMsgRegionStartRecord, RECT{10, 10, 110, 110});
  ASSERT_EQ(frame->m_nRecordState, 1);
  const auto started = CallsNamed("RecordVideoStart");
  // started[1] is this start: the failed attempt is [0], and the blocked attempt never called the
  // recorder.
  ASSERT_EQ(started.size(), 2u);
  EXPECT_NE(started[1].text.find(L"/zhuomian"), std::wstring::npos);
  // The window is minimised before closing, to show that closing the region brings the main window
  // back.
  ShowWindow(frame->GetHWND(), SW_SHOWMINIMIZED);
  PostRegion(kMsgRegionClose, RECT{});
  EXPECT_EQ(frame->m_nRecordState, 0);
  // Two stops in total: the failed start's and this close's.
  EXPECT_EQ(CallsNamed("RecordVideoStop").size(), 2u);
  EXPECT_FALSE(IsIconic(frame->GetHWND()));
  EXPECT_FALSE(frame->m_bRegionRecording);
}

TEST_F(BroadcastTest, FullScreenStartsOnceAndItsPickerEndsIt) {
  CreateFrame();
  PostMessageW(frame->GetHWND(), kMsgMainCommand, kCmdBroadcastFullScreen, 0);
  duitest::Drain();
  ASSERT_EQ(frame->m_nBroadcastState, 1);
  CScreenSpyDlg2* picker = frame->m_pScreenSpy;
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(IsWindow(picker->GetSafeHwnd()));
  EXPECT_TRUE(IsIconic(frame->GetHWND()));
  EXPECT_TRUE(Capturing(kVideoDesk));

  // A second full-screen command and a region start during the full screen both leave the same
  // picker and state 1.
  PostMessageW(frame->GetHWND(), kMsgMainCommand, kCmdBroadcastFullScreen, 0);
  PostRegion(kMsgRegionStart, RECT{10, 10, 110, 110});  // no region during the full screen
  EXPECT_EQ(frame->m_pScreenSpy, picker);
  EXPECT_EQ(frame->m_nBroadcastState, 1);

  PostMessageW(frame->GetHWND(), kMsgScreenSpyDone, 0, 0);
  // PostMessageW only queues the message, so the window must drain before the checks.
  duitest::Drain();
  EXPECT_EQ(frame->m_nBroadcastState, 0);
  EXPECT_EQ(frame->m_pScreenSpy, nullptr);
  EXPECT_EQ(Sources().first, kVideoDefault);
}

// Starting the full screen closes the open camera, and stopping it reopens the camera as the
// source.
TEST_F(BroadcastTest, TheCameraTheFullScreenReplacedComesBack) {
  Cameras({{L"Cam A", dshow::TestCameraKind::kPattern}});
  CreateFrame();
  frame->OpenChosenCamera();
  ASSERT_TRUE(frame->m_bCameraOpen);
  frame->StartFullScreenBroadcast();
  EXPECT_FALSE(frame->m_bCameraOpen);
  EXPECT_EQ(Sources().first, kVideoDesk);
  frame->StopFullScreenBroadcast();
  EXPECT_TRUE(frame->m_bCameraOpen);
  EXPECT_EQ(Sources().first, kVideoCamera);
}

// What a new source does to the one it replaces.
TEST_F(BroadcastTest, ReleasingTheReplacedSourceStopsOnlyWhatItReplaces) {
  Cameras({{L"Cam A", dshow::TestCameraKind::kPattern}});
  CreateFrame();
  const auto dir = testsupport::MakeTempDir("sources");
  const auto picture = dir / "p.bmp";
  // A 64x48 bitmap gives the picture page something to play.
  std::ofstream(picture, std::ios::binary)
      << testsupport::BmpBytes(64, 48, {0, 0, 255}, {0, 0, 255});
  bool tooBig = false;
  frame->m_mgrPicturePage.AddPicture(win32::FromPath(picture), tooBig);
  const auto media = testsupport::WriteVideo(dir, "m.wmv", "asf", "wmv2", 50, 64, 48, 0, 255, 0);
  ASSERT_FALSE(media.empty());
  frame->m_mgrMediaPage.AddMediaFile(win32::FromPath(media));
  // Each case first makes replaced the current source, then calls ReleaseReplacedSource with
  // newType and compares the window with the After fields. In "camera by full screen" the camera
  // ends closed yet the shown source is still the camera; in "camera by camera" it stays open.
  struct Case {
    const char* what;
    videotype replaced;
    videotype newType;
    bool cameraOpenAfter;
    bool playingAfter;  // the slide show or the media file
    videotype shownAfter;
  } const cases[] = {
      {"camera by camera", kVideoCamera, kVideoCamera, true, false, kVideoCamera},
      {"camera by region", kVideoCamera, kVideoDeskKeepAspect, false, false, kVideoDefault},
      {"camera by full screen", kVideoCamera, kVideoDesk, false, false, kVideoCamera},
      {"full screen by camera", kVideoDesk, kVideoCamera, false, false, kVideoDesk},
      {"region by camera", kVideoDeskKeepAspect, kVideoCamera, false, false, kVideoDefault},
      {"pictures by camera", kVideoPicture, kVideoCamera, false, false, kVideoPicture},
      {"pictures by pictures", kVideoPicture, kVideoPicture, false, true, kVideoPicture},
      {"media by camera", kVideoMedia, kVideoCamera, false, false, kVideoMedia},
      {"idle by region", kVideoDefault, kVideoDeskKeepAspect, false, false, kVideoDefault},
  };
  for (const Case& c : cases) {
    // Each replaced type is brought up by its own path; kVideoDefault needs none.
    switch (c.replaced) {
      case kVideoDesk:
        frame->StartFullScreenBroadcast();
        break;
      case kVideoCamera:
        frame->OpenChosenCamera();
        break;
      case kVideoDeskKeepAspect:
        PostRegion(kMsgRegionStart, RECT{10, 10, 110, 110});
        break;
      case kVideoPicture:
        frame->m_mgrPicturePage.Play(0);
        break;
      case kVideoMedia:
        ASSERT_TRUE(frame->m_mgrMediaPage.PlayNextMedia());
        break;
      default:
        break;
    }
    // Being an ASSERT, a failure here ends the whole test, not just this case.
    ASSERT_EQ(Sources().first, c.replaced) << c.what;
    frame->ReleaseReplacedSource(c.newType);
    duitest::Drain();
    // Whatever was replaced, no broadcast state and no picker remain afterwards.
    EXPECT_EQ(frame->m_nBroadcastState, 0) << c.what;
    EXPECT_EQ(frame->m_pScreenSpy, nullptr) << c.what;
    EXPECT_EQ(frame->m_bCameraOpen, c.cameraOpenAfter) << c.what;
    const bool playing = frame->m_mgrPicturePage.IsPlaying() || frame->m_mgrMediaPage.IsPlaying();
    EXPECT_EQ(playing, c.playingAfter) << c.what;
    EXPECT_EQ(Sources().first, c.shownAfter) << c.what;
    // Back to the idle picture for the next case.
    if (frame->m_bCameraOpen) frame->ToggleCamera();
    frame->m_mgrPicturePage.StopPlay();
    // The source is forced to default so the next case starts idle, whatever the release left
    // shown.
    Video().SetSourceTrans(Sources().first, kVideoDefault);
  }
}

TEST_F(BroadcastTest, OpeningTakesAKnownCameraAndFormatAndStoresThemOnlyOnSuccess) {
  Store(L"Cam B", L"MJPG,1280x720");
  Cameras(
      {{L"Cam A", dshow::TestCameraKind::kPattern}, {L"Cam B", dshow::TestCameraKind::kPattern}});
  CreateFrame();
  // Index 3 is past the two cameras. The open ends on index 0 and stores Cam A with RGB24,640x480,
  // not the stored Cam B with MJPG.
  frame->m_nCameraIndex = 3;
  ASSERT_TRUE(frame->OpenCamera());
  EXPECT_EQ(frame->m_nCameraIndex, 0);
  EXPECT_EQ(Stored(L"Camera_Name"), L"Cam A");
  EXPECT_EQ(Stored(L"Camera_DataTypeAndResolution"), L"RGB24,640x480");
  EXPECT_TRUE(boxes.empty());
  frame->CloseCamera();

  // A held camera and one without formats both fail with the box and change no setting.
  for (auto kind : {dshow::TestCameraKind::kBusy, dshow::TestCameraKind::kNoFormats}) {
    // The cameras are cleared first, so Cam C is the only one present.
    dshow::RemoveTestCameras();
    Cameras({{L"Cam C", kind}});
    // A known setting is written before each attempt, to show that the failure leaves it
    // unchanged.
    Store(L"Cam A", L"YUY2,320x240");
    boxes.clear();
    EXPECT_FALSE(frame->OpenCamera());
    EXPECT_EQ(boxes, std::vector<std::wstring>{kBusyBox});
    EXPECT_EQ(Stored(L"Camera_Name"), L"Cam A");
    EXPECT_EQ(Stored(L"Camera_DataTypeAndResolution"), L"YUY2,320x240");
    // Only the camera with formats was tried.
    EXPECT_EQ(Sources().first == kVideoCamera, kind == dshow::TestCameraKind::kBusy);
    // The busy camera did become the source, so it is reset before the next kind.
    Video().SetSourceTrans(kVideoCamera, kVideoDefault);
  }
}

// Whether the middle row of the published frame shows most of the test camera's bars.
bool ShowsTestBars(const BYTE* frame) {
  static const int kBars[8][3] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                                  {235, 16, 235},  {235, 16, 16},  {16, 16, 235},  {16, 16, 16}};
  bool seen[8] = {};
  // Row 240 starts past the block's header at kFrameOffset. Pixels are three bytes in blue, green,
  // red order, so byte 2 is compared with each entry's first value.
  const BYTE* row = frame + sharedframe::kFrameOffset + 240 * kFrameRowBytes;
  for (int x = 0; x < kFrameWidth; ++x)
    for (int b = 0; b < 8; ++b)
      if (std::abs(row[x * 3 + 2] - kBars[b][0]) < 20 &&
          std::abs(row[x * 3 + 1] - kBars[b][1]) < 20 && std::abs(row[x * 3] - kBars[b][2]) < 20)
        seen[b] = true;
  int count = 0;
  for (bool s : seen) count += s;
  // At least 6 of the 8 entries must match somewhere on the row, each within 20 per channel.
  return count >= 6;
}

TEST_F(BroadcastTest, TheOpenCameraIsPublishedAndAnUnpluggedOneGivesWayToTheFirst) {
  Cameras(
      {{L"Cam A", dshow::TestCameraKind::kPattern}, {L"Cam B", dshow::TestCameraKind::kPattern}});
  CreateFrame();
  // Index 1 picks Cam B.
  frame->m_nCameraIndex = 1;
  frame->OpenChosenCamera();
  ASSERT_TRUE(frame->m_bCameraOpen);
  sharedframe::Reader reader;
  ASSERT_TRUE(reader.Open());
  const auto bars = [&] {
    // The event is reset before waiting, so only a frame written after the reset counts.
    reader.ResetFrameEvent();
    return reader.WaitFrame(200) && ShowsTestBars(reader.Block());
  };
  EXPECT_TRUE(duitest::PumpUntil(bars));

  // Unplugging the open Cam B leaves a camera open, with Cam A stored as its name.
  dshow::RemoveTestCamera(L"Cam B");
  duitest::Drain();
  EXPECT_TRUE(frame->m_bCameraOpen);
  EXPECT_EQ(Stored(L"Camera_Name"), L"Cam A");
  EXPECT_EQ(Sources().first, kVideoCamera);

  frame->ToggleCamera();  // closes it
  EXPECT_EQ(Sources().first, kVideoDefault);
  // Earlier frames may still show bars for a while, so it pumps until one check fails and then
  // requires the next check to fail as well.
  EXPECT_TRUE(duitest::PumpUntil([&] { return !bars(); }));
  EXPECT_FALSE(bars());
}

}  // namespace
