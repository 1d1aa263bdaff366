// The camera's settings frame as the video panel's adjust button opens it on a display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "AudioManager.h"
#include "MainFrameWnd.h"
#include "ShellFunctions.h"
#include "VideoSource.h"
#include "WndVideoPanel.h"
#include "dshow/TestCamera.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/ScopedEnv.h"
#include "win32/PropertyFrame.h"
#include "win32/Strings.h"

namespace {

using Row = win32::PropertyFrameView::Row;

// Exposes the frame's camera flag, video manager and video source, so the tests can check that the
// camera is open, reach the video panel and read frames.
class CameraProbe : public CMainFrameWnd {
 public:
  using CMainFrameWnd::m_bCameraOpen;
  using CMainFrameWnd::m_mgrMyVideo;
  using CMainFrameWnd::m_pVideoSource;
};

// What the composed picture shows of the camera's bars (below the frame counter's row).
struct Picture {
  // Channel means over the sampled pixels, each in 0 to 255.
  double r = 0, g = 0, b = 0;
  double barShare = 0;  // the part of the pixels in one of the camera's own bar colours
  // Mean of the three channel means: r=200, g=100, b=60 gives 120.
  double Level() const { return (r + g + b) / 3; }
  // The bars as the camera draws them unchanged (black, before the first frame, is not).
  bool Plain() const { return barShare > 0.9 && Level() > 60; }
};

// True when each of the three bytes differs by less than 24 from the same byte of one table entry,
// so a byte reading 250 still matches an entry of 235.
bool IsBarColour(const unsigned char* p) {
  static const int kBars[8][3] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                                  {235, 16, 235},  {235, 16, 16},  {16, 16, 235},  {16, 16, 16}};
  for (const auto& bar : kBars)
    if (std::abs(p[0] - bar[0]) < 24 && std::abs(p[1] - bar[1]) < 24 &&
        std::abs(p[2] - bar[2]) < 24)
      return true;
  return false;
}

class CameraSettingsOnDisplay : public ::testing::Test {
 protected:
  // Each test calls this before its first check; its ASSERTs return only from here, hence
  // ASSERT_NO_FATAL_FAILURE at the call sites.
  void Open(dshow::TestCameraKind kind) {
    MakeAppDataFolder();
    DuiLib::CPaintManagerUI::SetResourceZip(
        win32::FromPath(testsupport::ProgramDir() / "skin" / "skin.zip").c_str(), true);
    // Every audio call the frame makes gets the result 0 and is reported as handled.
    CAudioManager::SetCallDouble([](const AudioCall&, long& result) {
      result = 0;
      return true;
    });
    // Registered before the window is created and the camera opened; TearDown removes it again.
    dshow::AddTestCamera(L"前置 摄像头", kind);
    ASSERT_NE(
        frame_.Create(nullptr, L"Velnor Corvane Tembra", WS_POPUP | WS_VISIBLE, 0, 0, 0, 1000, 700),
        nullptr);
    duitest::Drain();
    frame_.OpenChosenCamera();
    ASSERT_TRUE(frame_.m_bCameraOpen);
    // Waits for unchanged bars, so a test's baseline picture is never the black one from before
    // the first frame.
    ASSERT_TRUE(duitest::PumpUntil([&] { return Capture().Plain(); }));
  }

  void TearDown() override {
    // The watcher captures locals of AdjustVideo by reference, so it is cleared before anything
    // else; a frame shown later would otherwise run it on dead locals.
    win32::SetPropertyFrameWatcher({});
    if (IsWindow(frame_.GetHWND())) DestroyWindow(frame_.GetHWND());
    duitest::Drain();
    dshow::RemoveTestCameras();
    CAudioManager::SetCallDouble({});
  }

  // The user presses the picture-adjust button of the video panel; `work` runs in the frame.
  void AdjustVideo(const std::function<void(win32::PropertyFrameView&)>& work) {
    bool shown = false;
    // Runs when the settings frame appears: the test's work, then Close, so the test never leaves
    // a frame open.
    win32::SetPropertyFrameWatcher([&](win32::PropertyFrameView& view) {
      shown = true;
      work(view);
      view.Close();
    });
    CWndVideoPanel* panel = frame_.m_mgrMyVideo.GetPanel();
    ASSERT_NE(panel, nullptr);
    DuiLib::CControlUI* adjust = panel->GetPaintManager().FindControl(L"btnAdjustVideo");
    ASSERT_NE(adjust, nullptr);
    // A notify in place of a real press; the check of `shown` right after it relies on the frame
    // being shown and closed within this call.
    panel->GetPaintManager().SendNotify(adjust, L"click");
    EXPECT_TRUE(shown) << "no settings frame";
  }

  // Reads one 640x480 photo at 3 bytes a pixel, in B, G, R order as the sums below take them.
  Picture Capture() {
    std::vector<unsigned char> raw(640 * 480 * 3);
    unsigned char* out = raw.data();
    frame_.m_pVideoSource->TakePhoto(nullptr, &out, nullptr, 0);
    Picture p;
    int n = 0, bars = 0;
    // Rows 100 to 394 in steps of 6 make 50 rows and columns 0 to 636 in steps of 4 make 160, so n
    // is 8000.
    for (int y = 100; y < 400; y += 6)
      for (int x = 0; x < 640; x += 4) {
        const unsigned char* px = &raw[(static_cast<size_t>(y) * 640 + x) * 3];
        p.b += px[0];
        p.g += px[1];
        p.r += px[2];
        bars += IsBarColour(px) ? 1 : 0;
        ++n;
      }
    p.r /= n;
    p.g /= n;
    p.b /= n;
    // 7200 bar pixels of 8000 give 0.9, which is not above 0.9, so Plain is false.
    p.barShare = static_cast<double>(bars) / n;
    return p;
  }

  // The pointer points into `rows` and is valid only while that vector lives; null when no row has
  // the name.
  static const Row* Find(const std::vector<Row>& rows, const std::wstring& name) {
    for (const Row& r : rows)
      if (r.name == name) return &r;
    return nullptr;
  }

  CameraProbe frame_;
};

TEST_F(CameraSettingsOnDisplay, TheTestCamerasSettingsChangeItsPictureLiveAndStayAfterClosing) {
  // Skips before Open, which would create a window on the display.
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display";
  ASSERT_NO_FATAL_FAILURE(Open(dshow::TestCameraKind::kPattern));
  const Picture before = Capture();

  AdjustVideo([&](win32::PropertyFrameView& view) {
    EXPECT_EQ(view.Caption(), L"Video Capture Filter");
    EXPECT_EQ(view.Notice(), L"");
    const std::vector<Row> rows = view.Rows();
    const struct {
      const wchar_t* name;
      LONG min, max, step, def;
      bool canAuto;
    } expected[] = {{L"亮度", -64, 64, 1, 0, false},
                    {L"对比度", 0, 64, 1, 32, false},
                    {L"色调", -180, 180, 1, 0, false},
                    {L"饱和度", 0, 128, 1, 64, false},
                    {L"白平衡", 2800, 6500, 10, 4600, true}};
    ASSERT_EQ(rows.size(), std::size(expected));
    for (const auto& e : expected) {
      const Row* r = Find(rows, e.name);
      ASSERT_NE(r, nullptr) << win32::ToUtf8(e.name);
      EXPECT_EQ(r->page, L"视频处理");
      EXPECT_EQ(r->min, e.min) << win32::ToUtf8(e.name);
      EXPECT_EQ(r->max, e.max) << win32::ToUtf8(e.name);
      EXPECT_EQ(r->step, e.step) << win32::ToUtf8(e.name);
      EXPECT_EQ(r->defaultValue, e.def) << win32::ToUtf8(e.name);
      EXPECT_EQ(r->value, e.def) << win32::ToUtf8(e.name);
      EXPECT_EQ(r->canAuto, e.canAuto) << win32::ToUtf8(e.name);
      // Only white balance can be automatic, and it starts that way.
      EXPECT_EQ(r->automatic, e.canAuto) << "the camera balances white by itself at first";
    }

    // Brighter while the slider is moved, as it was again after "default".
    ASSERT_TRUE(view.Move(L"亮度", 40));
    EXPECT_TRUE(duitest::PumpUntil([&] { return Capture().Level() > before.Level() + 20; }));
    ASSERT_TRUE(view.PressDefault(L"亮度"));
    EXPECT_EQ(Find(view.Rows(), L"亮度")->value, 0);
    EXPECT_TRUE(duitest::PumpUntil([&] {
      const Picture p = Capture();
      return p.Plain() && std::abs(p.Level() - before.Level()) < 2;
    }));

    // A turned hue leaves only the grey bars in their colours.
    ASSERT_TRUE(view.Move(L"色调", 90));
    // A turned hue takes more than half of the sampled pixels out of the bar colours.
    EXPECT_TRUE(duitest::PumpUntil([&] { return Capture().barShare < 0.5; }));
    ASSERT_TRUE(view.PressDefault(L"色调"));
    EXPECT_TRUE(duitest::PumpUntil([&] { return Capture().Plain(); }));

    // White balance moves only by hand: the slider takes over from "auto".
    ASSERT_TRUE(view.SetAuto(L"白平衡", false));
    ASSERT_TRUE(view.Move(L"白平衡", 6500));
    EXPECT_FALSE(Find(view.Rows(), L"白平衡")->automatic);
    EXPECT_TRUE(duitest::PumpUntil([&] {
      const Picture p = Capture();
      // Turning white balance to its top raises red over blue by more than 30 beyond the
      // baseline's difference.
      return p.r - p.b > before.r - before.b + 30;
    }));
    ASSERT_TRUE(view.SetAuto(L"白平衡", true));
    EXPECT_TRUE(duitest::PumpUntil([&] { return Capture().Plain(); }));

    // Values between the device's steps are not taken.
    ASSERT_TRUE(view.SetAuto(L"白平衡", false));
    ASSERT_TRUE(view.Move(L"白平衡", 3333));
    // With a minimum of 2800 and a step of 10, 3333 is 533 above the minimum, kept as 530, giving
    // 3330.
    EXPECT_EQ(Find(view.Rows(), L"白平衡")->value, 3330);
    ASSERT_TRUE(view.SetAuto(L"白平衡", true));

    ASSERT_TRUE(view.Move(L"亮度", -30));
    EXPECT_TRUE(duitest::PumpUntil([&] { return Capture().Level() < before.Level() - 15; }));
  });

  // Closing keeps what was set: the picture stays darker and the frame opens on it again.
  EXPECT_LT(Capture().Level(), before.Level() - 15);
  AdjustVideo([&](win32::PropertyFrameView& view) {
    const std::vector<Row> rows = view.Rows();
    ASSERT_NE(Find(rows, L"亮度"), nullptr);
    EXPECT_EQ(Find(rows, L"亮度")->value, -30);
    // The second SetAuto(true) left white balance automatic, and the reopened frame reads that
    // back.
    EXPECT_TRUE(Find(rows, L"白平衡")->automatic);
  });
}

TEST_F(CameraSettingsOnDisplay, ACameraWithoutSettingsSaysSo) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display";
  ASSERT_NO_FATAL_FAILURE(Open(dshow::TestCameraKind::kNoSettings));
  AdjustVideo([&](win32::PropertyFrameView& view) {
    EXPECT_EQ(view.Caption(), L"Video Capture Filter");
    EXPECT_EQ(view.Notice(), L"此设备没有可调节的设置。");
    EXPECT_TRUE(view.Rows().empty());
  });
  // A camera with no settings still stays open after its frame is shown.
  EXPECT_TRUE(frame_.m_bCameraOpen);
}

}  // namespace
