// The play bar's switches and sliders, the play slider's hold, dropped files and camera
// arrival and removal on a headless main window.
#include <cmath>
#include <string>
#include <vector>

#include "BoboIni.h"
#include "EffectInfoIni.h"
#include "FrameTestFixture.h"
#include "OptionIni.h"
#include "SongGroup.h"
#include "dshow/TestCamera.h"
#include "win32/DeviceNotify.h"
#include "win32/DragDrop.h"
#include "win32/Path.h"
#include "win32/Thread.h"

using namespace DuiLib;

namespace {

// A removal of some capture device (the window is told of its class only).
const DEV_BROADCAST_DEVICEINTERFACE_W kRemovalHeader{32, DBT_DEVTYP_DEVICEINTERFACE, 0, {}, {}};

// Each test drives a frame built by the base fixture through the same notifications the window
// gets from its controls, then reads back the stored settings, the control states and the engine
// calls the fixture records in calls.
class SwitchesTest : public FrameTest {
 protected:
  // The test camera is withdrawn before the base teardown, so a camera one test made present is
  // not still there when the next test's frame starts.
  void TearDown() override {
    dshow::SetTestCameraPresent(false);
    FrameTest::TearDown();
  }

  CButtonUI* Button(const wchar_t* name) {
    // GetInterface picks the button side of the control found by name; the static_cast then only
    // changes the pointer's type.
    return static_cast<CButtonUI*>(Find(name)->GetInterface(L"Button"));
  }
  CSliderUI* Slider(const wchar_t* name) {
    return static_cast<CSliderUI*>(Find(name)->GetInterface(L"Slider"));
  }
  // The user moves a slider to a value.
  void Move(CSliderUI* slider, int value) {
    // The value is set before the notification is sent, so the window's valuechanged handler reads
    // the new position, as it would after a real drag.
    slider->SetValue(value);
    Send(L"valuechanged", slider);
  }
  double LastArg(const std::string& name) {
    const auto found = CallsNamed(name);
    // The first argument of the newest recorded call of that name; -99 stands for no such call and
    // matches none of the values the tests expect.
    return found.empty() ? -99 : found.back().args.at(0);
  }
  // The default makes a key that was never written show as "<unset>", distinct from any value a
  // handler stores.
  static std::wstring Setting(const wchar_t* key) { return GetAppSetting(key, L"<unset>"); }
};

// Each case stores the opposite mute state, so one click per case covers both directions: stored
// "1" becomes "0" with the normal picture and the slider at the stored 60, while stored "0"
// becomes "1" with the mute picture and the slider at 0.
TEST_F(SwitchesTest, TheMicrophoneButtonFlipsTheStoredStateAndAppliesTheVolume) {
  struct Case {
    const wchar_t* stored;
    const wchar_t* written;
    const wchar_t* image;
    int volume;
  };
  const Case cases[] = {
      {L"1", L"0", L"file='mic_normal.png' source='0,0,18,21'", 60},
      {L"0", L"1", L"file='mic_mute.png' source='0,0,18,21'", 0},
  };
  CreateFrame();
  for (const Case& c : cases) {
    SCOPED_TRACE(win32::ToUtf8(c.stored));
    SetAppSetting(L"ISMICMUTE", c.stored);
    SetAppSetting(L"MICVOLUME", L"60");
    // Cleared so LastArg sees only the calls this click made, not those of the frame's creation or
    // of the previous case.
    calls.clear();
    Send(L"click", Find(L"btnMusicMicrophone"));
    EXPECT_EQ(Setting(L"ISMICMUTE"), c.written);
    // ClickMicMute gets 1 exactly when the new stored state is "1", muted.
    EXPECT_EQ(LastArg("ClickMicMute"), c.written == std::wstring(L"1") ? 1 : 0);
    EXPECT_STREQ(Button(L"btnMusicMicrophone")->GetNormalImage(), c.image);
    EXPECT_EQ(Slider(L"sliderMicrophone")->GetValue(), c.volume);
    EXPECT_EQ(LastArg("SetMicVolume"), c.volume);
  }
}

// Two clicks go 0 to 1 and back to 0; each click calls EnableVocalRemove before
// FlushPendingAudioData, with 1 on the first and 0 on the second.
TEST_F(SwitchesTest, VocalRemovalTwiceLeavesTheOptionAsItWasAndIsHeardEachTime) {
  SetEnableVocalRemoveOption(0);
  CreateFrame();
  Send(L"click", Find(L"btnVocalRemove"));
  EXPECT_EQ(GetEnableVocalRemoveOption(-1), 1);
  EXPECT_EQ(std::wstring(Button(L"btnVocalRemove")->GetToolTip()), L"切换至原唱");
  Send(L"click", Find(L"btnVocalRemove"));
  EXPECT_EQ(GetEnableVocalRemoveOption(-1), 0);
  EXPECT_EQ(std::wstring(Button(L"btnVocalRemove")->GetToolTip()), L"切换至伴唱");
  EXPECT_STREQ(Button(L"btnVocalRemove")->GetNormalImage(),
               L"file='vocal_remove.png' source='0,16,47,32'");
  // The exact list also proves no other engine call is made by either click.
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"EnableVocalRemove", "FlushPendingAudioData",
                                                   "EnableVocalRemove", "FlushPendingAudioData"}));
  EXPECT_EQ(calls[0].args[0], 1);
  EXPECT_EQ(calls[2].args[0], 0);
}

// The nine slider positions run from 0 to 8 with position 4 as the original key; below it the
// factor falls to 0.7, above it rises to 1.3.
TEST_F(SwitchesTest, EachPitchPositionHasItsFactorTipAndSwitchAndIsStored) {
  struct Case {
    double factor;
    const wchar_t* tip;
    const wchar_t* shown;  // the words in the panel beside the slider
  };
  const Case cases[] = {
      {0.7, L"降调[-4]", L"-4"},  {0.8, L"降调[-3]", L"-3"}, {0.9, L"降调[-2]", L"-2"},
      {0.95, L"降调[-1]", L"-1"}, {1.0, L"原调", L"原调"},   {1.05, L"升调[+1]", L"+1"},
      {1.1, L"升调[+2]", L"+2"},  {1.2, L"升调[+3]", L"+3"}, {1.3, L"升调[+4]", L"+4"}};
  CreateFrame();
  CSliderUI* slider = frame->m_pitchCtrl.GetSlider();
  ASSERT_NE(slider, nullptr);
  // Before any move the panel says the key it opens at, and so does the slider's tooltip.
  ASSERT_NE(frame->m_pitchCtrl.GetValueText(), nullptr);
  EXPECT_EQ(std::wstring(frame->m_pitchCtrl.GetValueText()->GetText()), L"原调");
  EXPECT_EQ(std::wstring(slider->GetToolTip()), L"原调");
  EXPECT_EQ(frame->m_pitchCtrl.GetValueText()->GetParent(), frame->m_pitchCtrl.GetPanel());
  // Each position p is checked against cases[p]; for p = 2 the engine gets 0.9, pitch stays
  // enabled, one flush happens, the tooltip reads 降调[-2] and MIC_PITCH is stored as "2".
  for (int p = 0; p < 9; ++p) {
    SCOPED_TRACE(p);
    calls.clear();
    Move(slider, p);
    EXPECT_NEAR(LastArg("SetSoundPitch"), cases[p].factor, 1e-6);
    // Only the original key, position 4, turns the pitch effect off.
    EXPECT_EQ(LastArg("EnableSoundPitch"), p != 4 ? 1 : 0);
    EXPECT_EQ(CallsNamed("FlushPendingAudioData").size(), 1u);
    EXPECT_EQ(std::wstring(slider->GetToolTip()), cases[p].tip);
    EXPECT_EQ(std::wstring(frame->m_pitchCtrl.GetValueText()->GetText()), cases[p].shown);
    EXPECT_EQ(Setting(L"MIC_PITCH"), std::to_wstring(p));
  }
  // The button goes back to the original key.
  Move(slider, 7);
  Send(L"click", frame->m_pitchCtrl.GetButton());
  EXPECT_EQ(slider->GetValue(), 4);
  EXPECT_EQ(Setting(L"MIC_PITCH"), L"4");
}

// A new window is made for each stored value, because the stored pitch is read only while the
// window is created.
TEST_F(SwitchesTest, AStoredPitchOutsideTheScaleIsNotApplied) {
  for (const wchar_t* stored : {L"9", L"-1", L"3"}) {
    SCOPED_TRACE(win32::ToUtf8(stored));
    SetAppSetting(L"MIC_PITCH", stored);
    calls.clear();
    auto probe = std::make_unique<FrameProbe>();
    probe->Create(nullptr, L"Velnor Corvane Tembra", WS_POPUP, 0, 0, 0, 1000, 700);
    // Of the three values only "3" lies in 0..8; "9" and "-1" leave the slider at 4 and make no
    // SetSoundPitch call.
    const bool valid = stored == std::wstring(L"3");
    EXPECT_EQ(CallsNamed("SetSoundPitch").size(), valid ? 1u : 0u);
    EXPECT_EQ(probe->m_pitchCtrl.GetSlider()->GetValue(), valid ? 3 : 4);
    // The panel tells the key the slider stays at.
    EXPECT_EQ(std::wstring(probe->m_pitchCtrl.GetValueText()->GetText()), valid ? L"-1" : L"原调");
    // The probe is destroyed and its queue drained before the next value, so the next creation is
    // the only one whose calls are counted.
    DestroyWindow(probe->GetHWND());
    duitest::Drain();
  }
}

// The volume starts unmuted at 70 and the steps are chained, each starting from the state the
// previous one left.
TEST_F(SwitchesTest, TheVolumeSliderMutesAtZeroAndTheButtonRestoresTheStoredVolume) {
  SetAppSetting(L"ISSPEAKERMUTE", L"0");
  SetAppSetting(L"SPEAKERVOLUME", L"70");
  CreateFrame();
  CSliderUI* slider = frame->m_volumeCtrl.GetSlider();
  CButtonUI* button = frame->m_volumeCtrl.GetButton();
  EXPECT_EQ(slider->GetValue(), 70);
  struct Step {
    int drag;  // -1: the button is clicked
    const wchar_t* muted;
    const wchar_t* volume;
    int sliderAfter;
    const wchar_t* image;
  };
  // Dragging to 0 mutes and stores 0; dragging to 30 unmutes and stores 30; a click then mutes
  // with the slider at 0 but keeps 30 stored; a second click unmutes and puts the slider back at
  // that stored 30.
  const Step steps[] = {
      {0, L"1", L"0", 0, L"file='sound_mute.png' source='0,0,20,20'"},
      {30, L"0", L"30", 30, L"file='sound.png' source='0,0,20,20'"},
      {-1, L"1", L"30", 0, L"file='sound_mute.png' source='0,0,20,20'"},
      {-1, L"0", L"30", 30, L"file='sound.png' source='0,0,20,20'"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.drag);
    calls.clear();
    if (step.drag >= 0)
      Move(slider, step.drag);
    else
      Send(L"click", button);
    EXPECT_EQ(Setting(L"ISSPEAKERMUTE"), step.muted);
    EXPECT_EQ(Setting(L"SPEAKERVOLUME"), step.volume);
    EXPECT_EQ(slider->GetValue(), step.sliderAfter);
    EXPECT_STREQ(button->GetNormalImage(), step.image);
    // The engine volume is checked only when the slider ends above zero, where the call must carry
    // the new value.
    if (step.sliderAfter > 0) {
      EXPECT_EQ(LastArg("SetAudioVolume"), step.sliderAfter);
    }
  }
}

// Moving the red slider to 40 stores 40 but shows 80 beside it, while brightness shows and stores
// the same 12.
TEST_F(SwitchesTest, TheRouterStoresColoursShowsTwiceTheValueAndUnmutesTheMicrophone) {
  CreateFrame();
  Move(Slider(L"adjust_red_slider"), 40);
  EXPECT_EQ(frame->m_nCamRed, 40);
  EXPECT_EQ(std::wstring(Find(L"cam_red_text")->GetText()), L"80");
  EXPECT_EQ(ReadEffectInfoInt(L"Cam_Color_Adjust", L"Adjust_Cam_RedColor", -1), 40);
  Move(Slider(L"adjust_bright_slider"), 12);
  EXPECT_EQ(std::wstring(Find(L"cam_bright_text")->GetText()), L"12");
  EXPECT_EQ(ReadEffectInfoInt(L"Cam_Color_Adjust", L"Adjust_Cam_Bright", -1), 12);

  SetAppSetting(L"ISMICMUTE", L"1");
  calls.clear();
  // Moving the microphone slider while it is muted stores the volume and also clears the mute.
  Move(Slider(L"sliderMicrophone"), 50);
  EXPECT_EQ(Setting(L"MICVOLUME"), L"50");
  EXPECT_EQ(Setting(L"ISMICMUTE"), L"0");
  // front() reads the first SetMicVolume call, the one the slider move makes, with 50.
  EXPECT_EQ(CallsNamed("SetMicVolume").front().args[0], 50);
  EXPECT_EQ(LastArg("ClickMicMute"), 0);
  EXPECT_EQ(Slider(L"sliderMicrophone")->GetValue(), 50);
}

TEST_F(SwitchesTest, RestingOnAButtonOpensItsPanelAndLeavingItClosesIt) {
  CreateFrame();
  for (CMgrSlider* control : {static_cast<CMgrSlider*>(&frame->m_volumeCtrl),
                              static_cast<CMgrSlider*>(&frame->m_pitchCtrl)}) {
    // OnMouseMove is given a screen point, so the client point is converted first; the layout is
    // updated before the panel's visibility is read.
    const auto at = [&](int x, int y) {
      POINT pt{x, y};
      ClientToScreen(frame->GetHWND(), &pt);
      control->OnMouseMove(pt, &frame->GetPaintManager());
      frame->GetPaintManager().UpdateLayout();
      return control->GetPanel()->IsVisible();
    };
    frame->GetPaintManager().UpdateLayout();
    const RECT button = control->GetButton()->GetPos();
    // Twenty pixels above the button, a hidden panel stays hidden.
    EXPECT_FALSE(at(button.left + 2, button.top - 20)) << "a hidden panel opens only on its button";
    EXPECT_TRUE(at(button.left + 2, button.top + 2));
    const RECT panel = control->GetPanel()->GetPos();
    EXPECT_TRUE(at(panel.left + 2, panel.top + 2));
    // From inside the panel the pointer comes back to the button's bottom row, still inside it,
    // and the panel stays open.
    EXPECT_TRUE(at(button.left + 2, button.bottom - 1));
    EXPECT_FALSE(at(panel.right + 40, panel.top + 2));
    // Once closed, a point above the button where the panel would be does not open it again.
    EXPECT_FALSE(at(button.left + 2, button.top + 2 - 30)) << "closed stays closed off the button";
  }
}

TEST_F(SwitchesTest, ThePointerOpensAndClosesThePanelsBelowTheCaptionBand) {
  CreateFrame();
  const HWND hwnd = frame->GetHWND();
  // What the host sends for each pointer move: the hit test, then the move itself.
  const auto hover = [&](CMgrSlider& control, POINT pt) {
    POINT screen = pt;
    ClientToScreen(hwnd, &screen);
    SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    PostMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    duitest::Drain();
    frame->GetPaintManager().UpdateLayout();
    return control.GetPanel()->IsVisible();
  };
  frame->GetPaintManager().UpdateLayout();
  const RECT caption = frame->GetPaintManager().GetCaptionRect();
  for (CMgrSlider* control : {static_cast<CMgrSlider*>(&frame->m_volumeCtrl),
                              static_cast<CMgrSlider*>(&frame->m_pitchCtrl)}) {
    const RECT button = control->GetButton()->GetPos();
    // Precondition: the button lies below the caption band, so these hit tests are not answered as
    // the caption.
    ASSERT_GE(button.top, caption.bottom) << "the case this test is about";
    ASSERT_TRUE(hover(*control, {button.left + 2, button.top + 2})) << "resting on the button";
    // The panel's position is read only after the first hover shows it, because a hidden panel has
    // not been laid out.
    const RECT panel = control->GetPanel()->GetPos();  // laid out once shown
    const struct {
      POINT at;
      bool open;
      const char* what;
    } walk[] = {
        {{panel.left + 2, panel.top + 2}, true, "up into the panel"},
        {{button.left + 2, button.bottom - 1}, true, "back down to the button"},
        {{button.left + 2, button.bottom + 8}, false, "below the button"},
        {{panel.left + 2, panel.top + 2}, false, "a closed panel's place"},
        {{button.right - 2, button.bottom - 2}, true, "on the button again"},
        {{panel.left + 2, 1}, false, "out through the top edge"},
    };
    // The walk is in order, each step starting from the state the previous left: up into the panel
    // and back stays open, 8 pixels below the button closes, the closed panel's place does not
    // reopen, the button reopens, and leaving through the top edge closes.
    for (const auto& step : walk) EXPECT_EQ(hover(*control, step.at), step.open) << step.what;
  }
}

// SetPos clamps to the range, so 301 reads back as 300 with a range of 0 to 300.
TEST_F(SwitchesTest, APressOnThePlaySliderHoldsItUntilAReleaseAnywhere) {
  CreateFrame();
  CMgrPlaySlider& play = frame->m_mgrPlaySlider;
  play.SetRange(0, 300);
  play.SetPos(10);
  EXPECT_EQ(play.GetPos(), 10);
  play.SetPos(301);
  EXPECT_EQ(play.GetPos(), 300) << "clamped to the range";
  frame->GetPaintManager().UpdateLayout();
  const RECT rc = Find(L"sliderPlay")->GetPos();
  const HWND hwnd = frame->GetHWND();
  // A press in the middle of the play slider holds it: the SetPos(20) that follows is not applied.
  PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON,
               MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
  duitest::Drain();
  play.SetPos(20);
  EXPECT_NE(play.GetPos(), 20);
  // The release at (5, 5) is outside the slider, yet it ends the hold and SetPos(30) applies.
  PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  duitest::Drain();
  play.SetPos(30);
  EXPECT_EQ(play.GetPos(), 30);
  // A press elsewhere does not hold it.
  PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  duitest::Drain();
  play.SetPos(40);
  EXPECT_EQ(play.GetPos(), 40);
}

TEST_F(SwitchesTest, LyricOffsetLockAndDesktopLyricFollowTheirCommands) {
  CreateFrame();
  // Three steps of +500 and one of -500 leave the offset at 1000.
  for (int i = 0; i < 3; ++i) frame->AdjustLyricOffset(500);
  frame->AdjustLyricOffset(-500);
  EXPECT_EQ(frame->m_nLyricOffset, 1000);

  const bool locked = frame->IsDesktopLyricLocked();
  // Each kCmdToggleLyricLock command flips the lock, so two of them return to the state read
  // before.
  PostMessageW(frame->GetHWND(), kMsgMainCommand, kCmdToggleLyricLock, 0);
  duitest::Drain();
  EXPECT_EQ(frame->IsDesktopLyricLocked(), !locked);
  PostMessageW(frame->GetHWND(), kMsgMainCommand, kCmdToggleLyricLock, 0);
  duitest::Drain();
  EXPECT_EQ(frame->IsDesktopLyricLocked(), locked);

  auto* option = static_cast<COptionUI*>(Find(L"btnDesktopLyric")->GetInterface(L"Option"));
  option->Selected(true);
  // Hiding the desktop lyric stores 0 and also clears the option button that was selected.
  frame->ShowDesktopLyric(true);
  EXPECT_EQ(GetShowDesktopLyricOption(-1), 1);
  frame->ShowDesktopLyric(false);
  EXPECT_EQ(GetShowDesktopLyricOption(-1), 0);
  EXPECT_FALSE(option->IsSelected());

  // The window is hidden first so that the kCmdShowMainWindow command is what makes it visible.
  ShowWindow(frame->GetHWND(), SW_HIDE);
  PostMessageW(frame->GetHWND(), kMsgMainCommand, kCmdShowMainWindow, 0);
  duitest::Drain();
  EXPECT_TRUE(IsWindowVisible(frame->GetHWND()));
  EXPECT_EQ(frame->FindMySongList(), Find(L"mySongList"));
}

// With the video tab on (tab 0), ShowSongListTab moves to tab 1 and moves the selection to the
// song-list option; the video option still brings tab 0 back.
TEST_F(SwitchesTest, TheSongListTabShownForARecordingLeavesTheVideoTabReachable) {
  CreateFrame();
  auto* video = static_cast<COptionUI*>(Find(L"opMyVideo")->GetInterface(L"Option"));
  auto* songs = static_cast<COptionUI*>(Find(L"opMySongList")->GetInterface(L"Option"));
  auto* tabs = static_cast<CTabLayoutUI*>(Find(L"tabs")->GetInterface(L"TabLayout"));
  video->Selected(true);
  ASSERT_EQ(tabs->GetCurSel(), 0);
  frame->ShowSongListTab();
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_TRUE(songs->IsSelected());
  EXPECT_FALSE(video->IsSelected());
  // The video tab's own option brings the video back.
  video->Selected(true);
  EXPECT_EQ(tabs->GetCurSel(), 0);
}

// The lyric window's size must equal the layered picture drawn into it; the picture is 870 wide.
TEST_F(SwitchesTest, TheDesktopLyricIsAsLargeAsTheTipItShowsFromTheStart) {
  CreateFrame();
  ASSERT_NE(frame->m_pDesktopLyric, nullptr);
  const HWND lyric = frame->m_pDesktopLyric->GetSafeHwnd();
  // Made hidden at start; it draws when it first shows.
  frame->ShowDesktopLyric(true);
  std::vector<uint32_t> pixels;
  SIZE picture{};
  ASSERT_TRUE(win32::GetLayeredPicture(lyric, pixels, picture));
  RECT r{};
  GetWindowRect(lyric, &r);
  // A smaller window would cut the tip off at its edge.
  EXPECT_EQ(r.right - r.left, picture.cx);
  EXPECT_EQ(r.bottom - r.top, picture.cy);
  EXPECT_EQ(picture.cx, 870);
}

TEST_F(SwitchesTest, ThreeStutterNoticesShareOneTipsWindow) {
  CreateFrame();
  // Collects the windows of this thread whose class is CWndLossTips; the capture-less lambda
  // converts to the callback type, and the result vector reaches it through the LPARAM.
  const auto tipsWindows = [] {
    std::vector<HWND> found;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM list) {
          wchar_t name[64] = {};
          GetClassNameW(hwnd, name, 64);
          if (std::wstring(name) == L"CWndLossTips")
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  };
  // Counted before the notices, so windows already on the thread are not counted.
  const size_t before = tipsWindows().size();
  for (WPARAM kind : {1, 2, 3}) PostMessageW(frame->GetHWND(), kMsgLiveLossTip, kind, 0);
  duitest::Drain();
  const auto windows = tipsWindows();
  // Three notice kinds together add exactly one tips window.
  ASSERT_EQ(windows.size(), before + 1);
  EXPECT_TRUE(IsWindowVisible(windows.back()));
}

// The update window the version result opened, closed again as soon as it shows.
std::wstring g_updateShown;
// Timer callback: on finding a visible update window of either class it kills its own timer,
// records the class and posts WM_CLOSE so the window's own loop can end; while none is visible it
// keeps running.
void CloseUpdateWindow(HWND, UINT, UINT_PTR id, DWORD) {
  for (const wchar_t* cls : {L"CWndSuggestupdate", L"CWndForceupdate"}) {
    HWND wnd = FindWindowW(cls, nullptr);
    if (wnd == nullptr || !IsWindowVisible(wnd)) continue;
    KillTimer(nullptr, id);
    g_updateShown = cls;
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    return;
  }
}

TEST_F(SwitchesTest, AVersionResultOpensTheMatchingUpdateWindow) {
  CreateFrame();
  struct Case {
    LPARAM result;
    const wchar_t* window;
  };
  // Result 2 opens the forced update window, 1 the suggested one, and 3 opens none, so
  // g_updateShown stays empty.
  const Case cases[] = {{2, L"CWndForceupdate"}, {1, L"CWndSuggestupdate"}, {3, L""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    g_updateShown.clear();
    // Every 10 ms the callback looks for the update window the posted result opens.
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, &CloseUpdateWindow);
    PostMessageW(frame->GetHWND(), kMsgMainCommand, kCmdVersionResult, c.result);
    duitest::Drain();
    // For result 3 nothing shows and the timer is still running, so it is killed here before the
    // next case.
    KillTimer(nullptr, timer);
    EXPECT_EQ(g_updateShown, c.window);
  }
}

// Of eight dropped paths four are kept: .flac, the upper-case .MP3, a bare "mp3" with no dot and a
// path with no extension are dropped, while a path over 280 characters comes back whole, and the
// order is the drop order.
TEST(DroppedSongsTest, OnlyTheListedExtensionsInTheirOwnCaseAreKeptWholeAndInOrder) {
  const std::wstring deep = L"/m/" + std::wstring(280, L'd') + L"/歌.mp3";
  HDROP drop = win32::MakeDropHandle(
      {L"/m/a.flac", L"/m/b.ac3", L"/m/c.mp3", L"/m/D.MP3", L"mp3", deep, L"/m/e.m4a", L"/m/f"});
  EXPECT_EQ(CollectDroppedSongs(drop),
            (std::vector<std::wstring>{L"/m/b.ac3", L"/m/c.mp3", deep, L"/m/e.m4a"}));
  // The handle made for the drop is freed here.
  DragFinish(drop);
}

TEST_F(SwitchesTest, DroppedSongsJoinTheCurrentListInDropOrder) {
  CreateFrame();
  const auto dir = testsupport::MakeTempDir("drop");
  std::vector<std::wstring> files;
  // Of the four files only b.ac3 and c.mp3, files[1] and files[3], are songs; they join after the
  // rows already in the group, in drop order.
  for (const char* name : {"a.flac", "b.ac3", "D.MP3", "c.mp3"}) {
    testsupport::WriteFile(dir / name, name);
    files.push_back(win32::FromPath(dir / name));
  }
  CSongGroup* group = frame->GetSongListManager().GetCurrentGroup();
  ASSERT_NE(group, nullptr);
  const int before = group->GetSongCount();
  ASSERT_TRUE(win32::PostDroppedFiles(frame->GetHWND(), files));
  // The files are read on a worker; their rows come after.
  ASSERT_TRUE(duitest::PumpUntil([&] {
    // Both the count and the end of the import are awaited, so the rows are read only after the
    // worker is done.
    return group->GetSongCount() == before + 2 && !frame->GetSongListManager().IsImporting();
  }));
  EXPECT_EQ(group->GetSongAt(before)->GetSongInfo().LocalFilePath, files[1]);
  EXPECT_EQ(group->GetSongAt(before + 1)->GetSongInfo().LocalFilePath, files[3]);
}

// An arrival of the test camera lists it and fills the camera box with one item, but opens
// nothing.
TEST_F(SwitchesTest, CamerasThatComeAndGoRefillTheBoxesOrMoveTheOpenCamera) {
  CreateFrame();
  const auto cameraItems = [&] {
    return static_cast<CComboUI*>(Find(L"cmbCameraSel")->GetInterface(L"Combo"))->GetCount();
  };
  const std::wstring testCamera = L"Tembra Test Pattern";
  dshow::SetTestCameraPresent(true);
  duitest::Drain();
  ASSERT_EQ(frame->GetCameraList().size(), 1u);
  EXPECT_EQ(frame->GetCameraName(), testCamera);
  EXPECT_EQ(cameraItems(), 1);
  EXPECT_FALSE(frame->m_bRefillingCameraCombos);
  EXPECT_FALSE(frame->m_bCameraOpen) << "an arrival opens nothing";

  struct Row {
    bool open;
    const wchar_t* chosen;
    bool cameraStays;
    bool openAfter;
    std::wstring chosenAfter;
    int boxItems;
  };
  const Row rows[] = {
      // A camera not in use went: the boxes are refilled.
      {false, L"Old Camera", true, false, testCamera, 1},
      // Another camera went: the open one stays.
      {true, L"Tembra Test Pattern", true, true, testCamera, 1},
      // The open camera went and another remains: that one is opened.
      {true, L"Old Camera", true, true, testCamera, 1},
      // The open camera went and none remains: it is closed and the boxes emptied.
      {true, L"Tembra Test Pattern", false, false, L"", 0},
  };
  // Each row puts the test camera back, then sets which camera is open and chosen, then removes a
  // device: a posted removal header leaves the test camera listed, while withdrawing the test
  // camera leaves none.
  for (const Row& row : rows) {
    SCOPED_TRACE(win32::ToUtf8(row.chosen));
    dshow::SetTestCameraPresent(true);
    duitest::Drain();
    frame->m_bCameraOpen = row.open;
    frame->m_strCameraName = row.chosen;
    if (row.cameraStays) {
      // kRemovalHeader lives for the whole run, so the pointer is still valid when the posted
      // message is handled.
      PostMessageW(frame->GetHWND(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE,
                   reinterpret_cast<LPARAM>(&kRemovalHeader));
    } else {
      dshow::SetTestCameraPresent(false);
    }
    duitest::Drain();
    EXPECT_EQ(frame->m_bCameraOpen, row.openAfter);
    EXPECT_EQ(frame->GetCameraName(), row.chosenAfter);
    EXPECT_EQ(cameraItems(), row.boxItems);
  }
}

}  // namespace
