#include "WndVideoPanel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BoboIni.h"
#include "MainframeApp.h"
#include "ShellFunctions.h"
#include "VideoPanelHost.h"
#include "VideoSource.h"
#include "VideoUiTestSupport.h"
#include "tonwell/Tonwell.h"
#include "win32/Gdi.h"
#include "win32/Process.h"

using namespace DuiLib;

// Rectangles compare and print in the tests' messages (found by the global lookup).
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::ostream& operator<<(std::ostream& out, const RECT& r) {
  return out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace {

struct RecordingHost : IVideoPanelHost {
  // The host owns the source; the panel reaches it only through this call.
  VideoSource* GetVideoSource() override { return source.get(); }
  // Counts requests to toggle two-video mode; the mode-switch test reads the count.
  void ToggleTwoVideoMode() override { ++toggles; }
  std::unique_ptr<VideoSource> source = std::make_unique<VideoSource>(nullptr);
  int toggles = 0;
};

// Moves the window's screen rectangle into the parent's client coordinates and keeps its size: a
// 349 x 366 panel at client (1, 184) gives (1, 184, 350, 550).
RECT RectIn(HWND window, HWND parent) {
  RECT rc{};
  GetWindowRect(window, &rc);
  POINT topLeft{rc.left, rc.top};
  ScreenToClient(parent, &topLeft);
  return RECT{topLeft.x, topLeft.y, topLeft.x + rc.right - rc.left, topLeft.y + rc.bottom - rc.top};
}

// Packs x and y into the low and high words, as mouse messages carry them.
LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

class VideoPanelTest : public videouitest::SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    tonwell::ClearRecordedCalls();
    // The fixture's manager is the global one for the whole test and is cleared only after the
    // panel is gone.
    g_fis = &fis;
    main = videouitest::OpenMainWindow();
    panel = videouitest::OpenPanel(main, &host);
    ASSERT_NE(panel, nullptr);
    video = panel->GetVideoWindow();
    ASSERT_NE(video, nullptr);
    // Drains work queued during creation so each test starts from a settled panel.
    duitest::Drain();
  }
  void TearDown() override {
    win32::SetShellOpener(nullptr);
    delete main;  // destroys the panel's window and its children
    // The object is released only after its window is gone.
    panel.reset();
    g_fis = nullptr;
    SkinTest::TearDown();
  }
  CControlUI* Control(const wchar_t* name) { return panel->GetPaintManager().FindControl(name); }
  RECT ControlPos(const wchar_t* name) {
    // Control positions are stale until the layout is updated.
    panel->GetPaintManager().UpdateLayout();
    return Control(name)->GetPos();
  }
  HWND Child(CWindowWnd* window) { return window->GetHWND(); }

  FlashIntfServerManager fis;
  RecordingHost host;
  duitest::LayoutWindow* main = nullptr;
  std::unique_ptr<CWndVideoPanel> panel;
  CWndMyVideo* video = nullptr;
};

TEST_F(VideoPanelTest, BuildsTheNormalLayoutWithItsWindows) {
  // In the normal layout the panel is 349 x 366 at (1, 184) in the main window, and the video is
  // 320 x 240 at (14, 6) in the panel.
  EXPECT_EQ(RectIn(*panel, main->GetHWND()), (RECT{1, 184, 350, 550}));
  EXPECT_EQ(RectIn(*video, *panel), (RECT{14, 6, 334, 246}));
  auto& c = panel->GetChildren();
  EXPECT_TRUE(IsWindowVisible(Child(c.m_pOpenCamera.get())));
  for (CWindowWnd* hidden : std::initializer_list<CWindowWnd*>{
           c.m_pTipsMainVideo.get(), c.m_pTipsDefault.get(), c.m_pLiveBadge.get(),
           c.m_pEnlarge.get(), c.m_pTwoVideo.get(), c.m_pModeSwitch.get()})
    EXPECT_FALSE(IsWindowVisible(Child(hidden)));
  // The live badge is a child of the video window, placed at left 281 inside it.
  EXPECT_EQ(GetParent(Child(c.m_pLiveBadge.get())), video->GetSafeHwnd());
  EXPECT_EQ(RectIn(Child(c.m_pLiveBadge.get()), *video).left, 281);
  EXPECT_EQ(ControlPos(L"btnTakePhoto"), (RECT{6, 292, 54, 366}));
  // The background picture is cut from the main skin at the panel's own rectangle in the main
  // window.
  EXPECT_EQ(std::wstring(Control(L"blankVideoMain")->GetBkImage()),
            L"file='replace_skin\\0\\bg.png' source='1,184,350,550'");
  EXPECT_FALSE(Control(L"horPlayRecBar")->IsVisible());
  EXPECT_FALSE(Control(L"btnReturnVideo")->IsVisible());
}

TEST_F(VideoPanelTest, EnlargeThenRestoreMovesEverythingAndBack) {
  // The record bar is shown first so its enlarged place can be checked.
  panel->ShowRecordBar(true);
  // Kept to show that the handle doubles with the video and returns on restore.
  const RECT handle = video->GetHandleRect();
  panel->EnlargeVideo();
  CWndEnlargeVideoBlank* backdrop = panel->GetBackdrop();
  ASSERT_NE(backdrop, nullptr);
  // Enlarging reparents the panel into the backdrop window.
  EXPECT_EQ(GetParent(*panel), backdrop->GetHWND());
  EXPECT_TRUE(IsWindowVisible(backdrop->GetHWND()));
  // The backdrop has neither a system menu nor a minimize box.
  EXPECT_EQ(GetWindowLongW(backdrop->GetHWND(), GWL_STYLE) & (WS_SYSMENU | WS_MINIMIZEBOX), 0);
  EXPECT_EQ(RectIn(*panel, backdrop->GetHWND()), (RECT{0, 0, 660, 647}));
  RECT onScreen{};
  GetWindowRect(backdrop->GetHWND(), &onScreen);
  // Centred: left is half of the screen width less 660.
  EXPECT_EQ(onScreen.left, (GetSystemMetrics(SM_CXSCREEN) - 660) / 2) << "centred on the screen";
  EXPECT_EQ(onScreen.top, (GetSystemMetrics(SM_CYSCREEN) - 647) / 2);
  EXPECT_EQ(RectIn(*video, *panel), (RECT{10, 35, 650, 515}));
  // The video doubles from 320 x 240 to 640 x 480, and the inset handle's corner doubles with it.
  EXPECT_EQ(video->GetHandleRect().left, 2 * handle.left);
  EXPECT_EQ(video->GetHandleRect().top, 2 * handle.top);
  auto& c = panel->GetChildren();
  // The centred open-camera button moves by half of the 320-pixel width gain: 76 + 160 = 236.
  EXPECT_EQ(RectIn(Child(c.m_pOpenCamera.get()), *video).left, 236);
  EXPECT_EQ(RectIn(Child(c.m_pTipsDefault.get()), *video).top, 462);
  // Pane buttons +149, -8 under a 531-high container; the play bar at its enlarged places.
  EXPECT_EQ(ControlPos(L"btnTakePhoto"), (RECT{155, 549, 203, 623}));
  EXPECT_EQ(ControlPos(L"btnBroadcast"), (RECT{441, 549, 489, 623}));
  EXPECT_EQ(ControlPos(L"horPlayRecBar"), (RECT{10, 515, 650, 535}));
  EXPECT_EQ(ControlPos(L"btnVideoPlay"), (RECT{19, 519, 30, 532}));
  EXPECT_EQ(ControlPos(L"sliderVideoVolume"), (RECT{529, 515, 646, 535}));
  EXPECT_TRUE(Control(L"btnReturnVideo")->IsVisible());
  EXPECT_TRUE(Control(L"btnAdjustVideo")->IsVisible());
  EXPECT_EQ(std::wstring(Control(L"blankVideoMain")->GetBkImage()),
            L"replace_skin\\0\\bk_videopanel.png");
  EXPECT_EQ(
      std::wstring(
          c.m_pEnlarge->GetPaintManager().FindControl(L"btnEnlargeVideo")->GetToolTip().c_str()),
      L"还原视频窗口");

  // Restoring puts the panel back in the main window, hides the backdrop and returns every place
  // to its normal value.
  panel->RestoreVideo();
  EXPECT_EQ(GetParent(*panel), main->GetHWND());
  EXPECT_FALSE(IsWindowVisible(backdrop->GetHWND()));
  EXPECT_EQ(RectIn(*panel, main->GetHWND()), (RECT{1, 184, 350, 550}));
  EXPECT_EQ(RectIn(*video, *panel), (RECT{14, 6, 334, 246}));
  EXPECT_EQ(video->GetHandleRect(), handle);
  EXPECT_EQ(ControlPos(L"btnTakePhoto"), (RECT{6, 292, 54, 366}));
  EXPECT_EQ(ControlPos(L"btnVideoPlay"), (RECT{26, 250, 37, 263}));
  EXPECT_FALSE(Control(L"btnReturnVideo")->IsVisible());
  EXPECT_EQ(RectIn(Child(c.m_pOpenCamera.get()), *video).left, 76);

  // The backdrop is made once and reused.
  panel->EnlargeVideo();
  EXPECT_EQ(panel->GetBackdrop(), backdrop);
}

TEST_F(VideoPanelTest, MenuAnchorInBothLayouts) {
  // In the normal layout the anchor is (306, 260).
  EXPECT_EQ(panel->GetTipPosition().x, 306);
  EXPECT_EQ(panel->GetTipPosition().y, 260);
  panel->EnlargeVideo();
  RECT p{}, m{};
  GetWindowRect(*panel, &p);
  GetWindowRect(main->GetHWND(), &m);
  // Enlarged, the anchor is (622, 530) in the panel, shifted by the panel's offset from the main
  // window, with 184 taken off y.
  EXPECT_EQ(panel->GetTipPosition().x, 622 + p.left - m.left);
  EXPECT_EQ(panel->GetTipPosition().y, 530 + p.top - m.top - 184);
}

TEST_F(VideoPanelTest, TheEnlargedBackdropIsDraggedOnlyOutsideItsControls) {
  // Nothing while the panel is normal.
  SendMessageW(*panel, WM_LBUTTONDOWN, MK_LBUTTON, At(300, 20));
  SendMessageW(*panel, WM_MOUSEMOVE, MK_LBUTTON, At(330, 40));
  SendMessageW(*panel, WM_LBUTTONUP, 0, At(330, 40));
  EXPECT_EQ(RectIn(*panel, main->GetHWND()).left, 1);
  EXPECT_EQ(panel->GetBackdrop(), nullptr);

  panel->EnlargeVideo();
  const HWND backdrop = panel->GetBackdrop()->GetHWND();
  const struct {
    POINT press;
    bool barShown;
    bool drags;
  } rows[] = {
      {{300, 20}, false, true},    // the strip above the video
      {{170, 560}, false, false},  // "btnTakePhoto"
      {{300, 545}, false, false},  // "btnOpenCameraInPanel"
      {{480, 600}, false, false},  // "btnBroadcast"
      {{600, 595}, false, false},  // "btnAdjustVideo"
      {{635, 20}, false, false},   // "btnReturnVideo"
      {{100, 525}, true, false},   // the play bar while it shows
      {{100, 525}, false, true},   // its area while it is hidden
      {{20, 630}, false, true},    // the pane beside the buttons
  };
  // Each row presses, moves by (30, 20) and releases. The backdrop moves by exactly that only when
  // the press lands outside every control, and the play bar blocks the drag only while it is
  // shown.
  for (const auto& row : rows) {
    panel->ShowRecordBar(row.barShown);
    RECT before{};
    GetWindowRect(backdrop, &before);
    SendMessageW(*panel, WM_LBUTTONDOWN, MK_LBUTTON, At(row.press.x, row.press.y));
    SendMessageW(*panel, WM_MOUSEMOVE, MK_LBUTTON, At(row.press.x + 30, row.press.y + 20));
    SendMessageW(*panel, WM_LBUTTONUP, 0, At(row.press.x + 30, row.press.y + 20));
    RECT after{};
    GetWindowRect(backdrop, &after);
    EXPECT_EQ(after.left - before.left, row.drags ? 30 : 0) << row.press.x << "," << row.press.y;
    EXPECT_EQ(after.top - before.top, row.drags ? 20 : 0) << row.press.x << "," << row.press.y;
    // Dragging moves the backdrop and never resizes it.
    EXPECT_EQ(after.right - after.left, before.right - before.left);
  }
  duitest::Drain();
}

TEST_F(VideoPanelTest, TipsHideTheDefaultOneOnTimer1005Only) {
  auto& c = panel->GetChildren();
  panel->ShowVideoTips();
  EXPECT_TRUE(IsWindowVisible(Child(c.m_pTipsMainVideo.get())));
  EXPECT_TRUE(IsWindowVisible(Child(c.m_pTipsDefault.get())));
  // The tick is posted and drained so it goes through the message loop.
  PostMessageW(*panel, WM_TIMER, kTimerVideoTips, 0);
  duitest::Drain();
  EXPECT_TRUE(IsWindowVisible(Child(c.m_pTipsMainVideo.get())));
  EXPECT_FALSE(IsWindowVisible(Child(c.m_pTipsDefault.get())));
  EXPECT_FALSE(KillTimer(*panel, kTimerVideoTips)) << "the tick stopped the timer";

  panel->ShowVideoTips();
  // Hiding both tips also stops the timer that a tick would otherwise stop.
  panel->HideVideoTips();
  EXPECT_FALSE(IsWindowVisible(Child(c.m_pTipsMainVideo.get())));
  EXPECT_FALSE(IsWindowVisible(Child(c.m_pTipsDefault.get())));
  EXPECT_FALSE(KillTimer(*panel, kTimerVideoTips));
}

TEST_F(VideoPanelTest, TheOpenCameraButtonShowsOnlyInSingleModeAndHidesOffScreen) {
  const HWND button = panel->GetChildren().m_pOpenCamera->GetHWND();
  for (int mode : {0, 1, 2}) {
    // The button shows only in mode 0; hiding it works in every mode.
    panel->SetVideoDisplayMode(mode);
    panel->ShowOpenCameraButton(true);
    EXPECT_EQ(IsWindowVisible(button) != FALSE, mode == 0) << mode;
    panel->ShowOpenCameraButton(false);
    EXPECT_FALSE(IsWindowVisible(button));
  }
  panel->HideOpenCameraButton();
  // Hiding moves the button to x = -2000 inside the video, and a new layout brings it back to 76.
  EXPECT_EQ(RectIn(button, *video).left, -2000);
  panel->LayoutChildWindows();
  EXPECT_EQ(RectIn(button, *video).left, 76);
}

TEST_F(VideoPanelTest, AClickAnywhereOnTheOpenCameraButtonReachesTheMainWindow) {
  CWndOpenCamBtn* button = panel->GetChildren().m_pOpenCamera.get();
  panel->ShowOpenCameraButton(true);
  RECT client{};
  GetClientRect(button->GetHWND(), &client);
  ASSERT_GT(client.bottom, 0);
  // Its centre and a point near its bottom edge, where a user aims as readily as at the top.
  for (POINT at :
       {POINT{client.right / 2, client.bottom / 2}, POINT{client.right / 2, client.bottom - 4}}) {
    // Clears the main window's record before each click.
    main->seen.clear();
    // A posted click goes through the button's own message handling rather than through Notify.
    duitest::PostClick(button->GetHWND(), at.x, at.y);
    const bool reached = duitest::PumpUntil([&] {
      for (const std::wstring& s : main->seen)
        if (s == L"click:btnOpenCameraInPanel") return true;
      return false;
    });
    EXPECT_TRUE(reached) << at.x << "," << at.y;
  }
}

TEST_F(VideoPanelTest, PlayBarSurface) {
  // With nothing remembered, unmuting gives 100.
  EXPECT_EQ(panel->SetRecordBarVolumeMuted(false), 100) << "nothing remembered yet";
  auto* volume = static_cast<CSliderUI*>(Control(L"sliderVideoVolume"));
  panel->SetRecordBarVolume(60);
  // Muting returns the remembered 60 and sets the slider to 0; unmuting puts 60 back.
  EXPECT_EQ(panel->SetRecordBarVolumeMuted(true), 60);
  EXPECT_EQ(volume->GetValue(), 0);
  EXPECT_EQ(panel->SetRecordBarVolumeMuted(false), 60);
  EXPECT_EQ(volume->GetValue(), 60);

  panel->SetRecordBarRange(0, 300);
  panel->SetRecordBarTime(125);
  EXPECT_EQ(static_cast<CSliderUI*>(Control(L"sliderVideo"))->GetValue(), 125);
  // 125 seconds shows as minutes and seconds: 2 * 60 + 5.
  EXPECT_EQ(std::wstring(Control(L"txtVideoStartTime")->GetText().c_str()), L"02:05");

  auto* play = static_cast<CButtonUI*>(Control(L"btnVideoPlay"));
  panel->SetRecordBarPlaying(true);
  EXPECT_EQ(std::wstring(play->GetNormalImage()), L"file='btnpauserec_nor.png'");
  EXPECT_EQ(std::wstring(play->GetToolTip().c_str()), L"暂停");
  panel->SetRecordBarPlaying(false);
  EXPECT_EQ(std::wstring(play->GetToolTip().c_str()), L"播放");
  panel->SetRecordBarMute(true);
  EXPECT_EQ(std::wstring(static_cast<CButtonUI*>(Control(L"btnVideoSpeaker"))->GetNormalImage()),
            L"file='btnspeakoff_nor.png'");

  // The pictures say nothing in words: the tooltip says what a click does now.
  const struct {
    void (CWndVideoPanel::*set)(bool);
    const wchar_t* button;
    const wchar_t* on;
    const wchar_t* off;
    const wchar_t* onTip;
    const wchar_t* offTip;
  } looks[] = {
      {&CWndVideoPanel::SetRecordButton, L"btnRecordVideo", L"btnstoprec", L"btnrec", L"停止录制",
       L"录制"},
      {&CWndVideoPanel::SetCameraButton, L"btnOpenCameraInPanel", L"btncamclose", L"btncam",
       L"关闭摄像头", L"打开摄像头"},
      {&CWndVideoPanel::SetTransferButton, L"btnBroadcast", L"btntransfer_s", L"btntransfer",
       L"停止屏幕直播", L"屏幕直播"},
  };
  // Each button starts with its off tooltip. Each state sets both the picture, which is the name
  // plus _nor.png, and the tooltip.
  for (const auto& look : looks) {
    auto* button = static_cast<CButtonUI*>(Control(look.button));
    EXPECT_EQ(std::wstring(button->GetToolTip()), look.offTip);
    for (bool on : {true, false}) {
      (panel.get()->*look.set)(on);
      EXPECT_EQ(std::wstring(button->GetNormalImage()),
                std::wstring(L"file='") + (on ? look.on : look.off) + L"_nor.png'");
      EXPECT_EQ(std::wstring(button->GetToolTip()), on ? look.onTip : look.offTip);
    }
  }
}

TEST_F(VideoPanelTest, TheReturnButtonOnlyClicksOnAnEnlargedPanel) {
  // On a normal panel the return button reports nothing.
  panel->ActivateReturnButton();
  duitest::Drain();
  EXPECT_TRUE(main->Seen().empty());
  panel->EnlargeVideo();
  panel->ActivateReturnButton();
  duitest::Drain();
  // Enlarged, exactly one click on btnReturnVideo reaches the main window.
  EXPECT_EQ(main->Seen(), std::vector<std::wstring>{L"click:btnReturnVideo"});
}

TEST_F(VideoPanelTest, DisplayModeSetsTheSwitchesLooksAndReportsToTheLiveRoom) {
  auto& c = panel->GetChildren();
  const struct {
    int mode;
    bool switchShown;
    const wchar_t* twoVideoTip;
    const char* report;
  } rows[] = {
      {1, true, L"恢复为单视频（保留主视频内容）", "1,The current screen is left and right"},
      {2, true, L"恢复为单视频（保留主视频内容）", "2,The current screen is big and small"},
      {0, false, L"切换为左右屏", "0,The current screen is single"}};
  // Each valid mode sets the switch's visibility and the two-video tooltip. It also makes exactly
  // one NotifyVideoMode call, whose arguments are the mode and a description.
  for (const auto& row : rows) {
    tonwell::ClearRecordedCalls();
    panel->SetVideoDisplayMode(row.mode);
    EXPECT_EQ(panel->GetVideoDisplayMode(), row.mode);
    EXPECT_EQ(IsWindowVisible(Child(c.m_pModeSwitch.get())) != FALSE, row.switchShown);
    EXPECT_EQ(
        std::wstring(
            c.m_pTwoVideo->GetPaintManager().FindControl(L"btnTwoVideo")->GetToolTip().c_str()),
        row.twoVideoTip);
    const auto calls = tonwell::RecordedCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "NotifyVideoMode");
    EXPECT_EQ(calls[0].args, row.report);
  }
  // The switch offers the other two-video layout.
  panel->SetVideoDisplayMode(1);
  auto* modeButton = c.m_pModeSwitch->GetPaintManager().FindControl(L"btnModeSwitch");
  EXPECT_EQ(std::wstring(modeButton->GetToolTip().c_str()), L"切换为主辅屏");
  panel->SetVideoDisplayMode(2);
  EXPECT_EQ(std::wstring(modeButton->GetToolTip().c_str()), L"切换为左右屏");
  tonwell::ClearRecordedCalls();
  // An unknown mode makes no call and leaves the switch's tooltip as it was.
  panel->SetVideoDisplayMode(7);
  EXPECT_TRUE(tonwell::RecordedCalls().empty());
  EXPECT_EQ(std::wstring(modeButton->GetToolTip().c_str()), L"切换为左右屏");
}

TEST_F(VideoPanelTest, TheModeSwitchTogglesTheLayoutAndOpensTheHelpPageAsOneArgument) {
  std::vector<std::string> opened;
  // Records the addresses handed to the shell instead of opening them.
  win32::SetShellOpener([&](const std::string& target) {
    opened.push_back(target);
    return true;
  });
  CWndVideoModeSwitch* modeSwitch = panel->GetChildren().m_pModeSwitch.get();
  const auto click = [&](const wchar_t* name) {
    TNotifyUI msg{};
    msg.sType = L"click";
    msg.pSender = modeSwitch->GetPaintManager().FindControl(name);
    ASSERT_NE(msg.pSender, nullptr) << name;
    modeSwitch->Notify(msg);
  };
  click(L"btnModeSwitch");
  // The switch asks the host to toggle rather than changing the mode itself.
  EXPECT_EQ(host.toggles, 1);
  click(L"btnHelp");
  EXPECT_EQ(opened, std::vector<std::string>{
                        "http://www.cvtembra.example/index.php?action=noticeView&noticeId=67"});
  // A site setting that is no web address opens nothing.
  std::filesystem::create_directories(win32::ToUtf8(GetAppDataFolder()));
  // A site host with a file scheme is refused, so nothing more is opened.
  SetAppSetting(kSiteHostKey, L"file:///etc");
  click(L"btnHelp");
  EXPECT_EQ(opened.size(), 1u);
  // Writes the default back so later clicks and tests use it.
  SetAppSetting(kSiteHostKey, kSiteHostDefault);
  click(L"btnVideoSwitch");  // one window only: nothing to swap, nothing breaks
}

TEST_F(VideoPanelTest, TheInsetHandleResizesWithinItsLimits) {
  panel->SetVideoDisplayMode(2);
  const struct {
    bool large;
    POINT to;
    int width, height;  // 0: refused
  } rows[] = {
      {false, {100, 0}, 512, 384},  // t = 16
      {false, {400, 0}, 128, 96},   // t = 64
      {false, {93, 1}, 0, 0},       // t = 15
      {false, {406, 1}, 0, 0},      // t = 65
      {false, {437, 1}, 0, 0},      // t = 70
      {true, {193, 1}, 516, 387},   // t = 31
      {true, {806, 1}, 124, 93},    // t = 129
      {true, {187, 1}, 0, 0},       // t = 30
      {true, {812, 1}, 0, 0},       // t = 130
  };
  for (const auto& row : rows) {
    // Each row starts in the small (320 x 240) or the large (640 x 480) video rectangle, with a
    // 240 x 180 inset.
    video->MoveVideoWindow(row.large ? RECT{10, 35, 650, 515} : RECT{14, 6, 334, 246});
    host.source->SetSmallSize(240, 180);
    const RECT handle = video->GetHandleRect();
    // Pressing inside the 10-pixel handle starts a resize.
    SendMessageW(*video, WM_LBUTTONDOWN, MK_LBUTTON, At(handle.left + 5, handle.top + 5));
    ASSERT_TRUE(video->IsResizing());
    SendMessageW(*video, WM_MOUSEMOVE, MK_LBUTTON, At(row.to.x, row.to.y));
    int w = 0, h = 0;
    host.source->GetSmallSize(w, h);
    // t projects the pointer onto the 4:3 diagonal: (100, 0) gives 400 / 25 = 16, and the handle
    // then sits at (64, 48).
    const int t = (3 * row.to.y + 4 * row.to.x) / 25;
    // The rows fit 8192 / t by 6144 / t in the small layout, for t from 16 to 64, and 16000 / t by
    // 12000 / t in the large layout, for t from 31 to 129. Outside those ranges the move is
    // refused.
    if (row.width != 0) {
      EXPECT_EQ(w, row.width) << t;
      EXPECT_EQ(h, row.height) << t;
      EXPECT_EQ(video->GetHandleRect(), (RECT{4 * t, 3 * t, 4 * t + 10, 3 * t + 10}));
    } else {
      // A refused move keeps the old inset and handle.
      EXPECT_EQ(w, 240) << "refused at t = " << t;
      EXPECT_EQ(video->GetHandleRect(), handle);
    }
    SendMessageW(*video, WM_LBUTTONUP, 0, At(row.to.x, row.to.y));
    EXPECT_FALSE(video->IsResizing());
    // Back to the creation handle for the next row.
    video->MoveVideoWindow(RECT{14, 6, 334, 246});
    // Dragging to (200, 150) gives t = (450 + 800) / 25 = 50, which is the handle's place at
    // creation; the drag repeats if one is refused.
    while (video->GetHandleRect().left != 200) {
      SendMessageW(*video, WM_LBUTTONDOWN, MK_LBUTTON,
                   At(video->GetHandleRect().left + 5, video->GetHandleRect().top + 5));
      SendMessageW(*video, WM_MOUSEMOVE, MK_LBUTTON, At(200, 150));
      SendMessageW(*video, WM_LBUTTONUP, 0, At(200, 150));
    }
  }
}

TEST_F(VideoPanelTest, InBigSmallModeTheHandleShowsTheSizingCursor) {
  const HCURSOR sizing = LoadCursorW(nullptr, IDC_SIZENWSE),
                arrow = LoadCursorW(nullptr, IDC_ARROW);
  panel->SetVideoDisplayMode(2);
  // (205, 155) lies inside the handle at (200, 150, 210, 160).
  SendMessageW(*video, WM_MOUSEMOVE, 0, At(205, 155));
  EXPECT_EQ(GetCursor(), sizing);
  EXPECT_EQ(SendMessageW(*video, WM_SETCURSOR, 0, 0), TRUE) << "the sizing cursor stays";
  SendMessageW(*video, WM_MOUSEMOVE, 0, At(100, 100));
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_EQ(SendMessageW(*video, WM_SETCURSOR, 0, 0), 0);
  // Released away from the handle after a drag: the arrow again.
  SendMessageW(*video, WM_LBUTTONDOWN, MK_LBUTTON, At(205, 155));
  SendMessageW(*video, WM_MOUSEMOVE, MK_LBUTTON, At(150, 120));
  // The sizing cursor is set by hand, so the release must replace it.
  SetCursor(sizing);
  SendMessageW(*video, WM_LBUTTONUP, 0, At(20, 20));
  EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(VideoPanelTest, OutsideBigSmallModeTheHandleDoesNothing) {
  for (int mode : {0, 1}) {
    panel->SetVideoDisplayMode(mode);
    // A null cursor shows whether anything set one.
    SetCursor(nullptr);
    SendMessageW(*video, WM_MOUSEMOVE, 0, At(205, 155));
    EXPECT_EQ(GetCursor(), nullptr) << "no sizing cursor in mode " << mode;
    SendMessageW(*video, WM_LBUTTONDOWN, MK_LBUTTON, At(205, 155));
    EXPECT_FALSE(video->IsResizing()) << mode;
    EXPECT_EQ(SendMessageW(*video, WM_SETCURSOR, 0, 0), 0) << "default cursor handling";
    SendMessageW(*video, WM_LBUTTONUP, 0, At(205, 155));
  }
}

TEST_F(VideoPanelTest, MovingTwiceInOneLayoutKeepsTheHandle) {
  video->MoveVideoWindow(RECT{10, 35, 650, 515});
  video->MoveVideoWindow(RECT{10, 35, 650, 515});
  // After two enlarged moves the handle sits at (400, 300), twice the normal (200, 150), and is
  // not doubled a second time.
  EXPECT_EQ(video->GetHandleRect(), (RECT{400, 300, 410, 310}));
  video->MoveVideoWindow(RECT{14, 6, 334, 246});
  video->MoveVideoWindow(RECT{14, 6, 334, 246});
  EXPECT_EQ(video->GetHandleRect(), (RECT{200, 150, 210, 160}));
}

TEST_F(VideoPanelTest, ThePointerOverThePictureShowsTheOverlayButtonsAndLeavingHidesThem) {
  auto& c = panel->GetChildren();
  const HWND enlarge = Child(c.m_pEnlarge.get()), two = Child(c.m_pTwoVideo.get()),
             modeSwitch = Child(c.m_pModeSwitch.get());
  // Movement over the video shows the enlarge and two-video buttons.
  SendMessageW(*video, WM_MOUSEMOVE, 0, At(100, 100));
  EXPECT_TRUE(IsWindowVisible(enlarge));
  EXPECT_TRUE(IsWindowVisible(two));
  EXPECT_FALSE(IsWindowVisible(modeSwitch)) << "single mode has no mode switch";
  // The pointer (headless: at 0, 0) is outside the video window.
  SendMessageW(*video, WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(enlarge));
  EXPECT_FALSE(IsWindowVisible(two));
  // A leave that reaches an overlay button goes on to the video window.
  ShowWindow(enlarge, SW_SHOW);
  // A leave sent to the enlarge button is passed on to the video window, which hides the buttons
  // once the queue drains.
  SendMessageW(enlarge, WM_MOUSELEAVE, 0, 0);
  duitest::Drain();
  EXPECT_FALSE(IsWindowVisible(enlarge));
}

TEST_F(VideoPanelTest, FamilyHitTestFollowsTheLayoutsCaptionAndSizeBox) {
  panel->EnlargeVideo();
  const struct {
    CWindowWnd* window;
    int x, y;
    LRESULT hit;
  } rows[] = {
      {panel->GetBackdrop(), 0, 0, HTTOPLEFT},
      {panel->GetBackdrop(), 50, 0, HTTOP},
      {panel->GetBackdrop(), 50, 5, HTCAPTION},  // the layout itself drags the window
      {panel->GetBackdrop(), 0, 8, HTLEFT},
      {panel->GetBackdrop(), 50, 12, HTCLIENT},
      {panel->GetChildren().m_pTipsDefault.get(), 50, 5, HTCLIENT},  // over its text
  };
  for (const auto& row : rows) {
    auto* member = static_cast<CVideoOverlayWnd*>(row.window);
    // Each window gets a caption 10 pixels deep and a 2-pixel size box on every side before its
    // hit test.
    member->GetPaintManager().SetCaptionRect(RECT{0, 0, 0, 10});
    member->GetPaintManager().SetSizeBox(RECT{2, 2, 2, 2});
    RECT rc{};
    GetWindowRect(member->GetHWND(), &rc);
    // Points are given in screen coordinates, offset from the window's corner.
    EXPECT_EQ(SendMessageW(member->GetHWND(), WM_NCHITTEST, 0, At(rc.left + row.x, rc.top + row.y)),
              row.hit)
        << row.x << "," << row.y;
  }
}

TEST_F(VideoPanelTest, OverlayButtonsPostQuitWhenDestroyedAndTheModeSwitchDoesNot) {
  MSG msg{};
  // Empties the queue so that only a quit posted by the destruction can be found.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  DestroyWindow(panel->GetChildren().m_pModeSwitch->GetHWND());
  // Destroying the mode switch posts no quit, while destroying the enlarge button does.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  DestroyWindow(panel->GetChildren().m_pEnlarge->GetHWND());
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

}  // namespace
