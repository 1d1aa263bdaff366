// The volume and pitch popups as a display shows them, opened and closed by the display's
// pointer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "AudioManager.h"
#include "BoboIni.h"
#include "MainFrameWnd.h"
#include "ShellFunctions.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Strings.h"

// Last: the X headers define short macro names.
#include "testsupport/XDisplay.h"
#include "win32/Path.h"

namespace {

class SliderProbe : public CMainFrameWnd {
 public:
  using CMainFrameWnd::m_pitchCtrl;
  using CMainFrameWnd::m_volumeCtrl;
};

// Pixels of a control's box as the window shows it that are much darker than the panel.
int DarkPixels(HWND hwnd, DuiLib::CControlUI* control) {
  int n = 0;
  for (uint32_t p : duitest::Pixels(hwnd, control->GetPos()))
    n += ((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80;
  return n;
}

// The main window on the display, with the skin, and an audio engine that mutes as asked.
class SliderPopupOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display";
    MakeAppDataFolder();
    const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
    DuiLib::CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
    CAudioManager::SetCallDouble([](const AudioCall& call, long& result) {
      result = std::string(call.name) == "ClickSpeakerMute" ? (call.args[0] != 0) : 0;
      return true;
    });
  }
  void TearDown() override {
    if (frame && IsWindow(frame->GetHWND())) DestroyWindow(frame->GetHWND());
    duitest::Drain();
    CAudioManager::SetCallDouble({});
  }
  // Makes the window; then the screen point over a popup's button, where it rests.
  SliderProbe& Open() {
    frame = std::make_unique<SliderProbe>();
    EXPECT_NE(
        frame->Create(nullptr, L"Velnor Corvane Tembra", WS_POPUP | WS_VISIBLE, 0, 0, 0, 1000, 700),
        nullptr);
    duitest::Drain();
    frame->GetPaintManager().UpdateLayout();
    return *frame;
  }
  POINT Over(CMgrSlider& popup) const {
    const RECT button = popup.GetButton()->GetPos();
    POINT over{button.left + 5, button.top + 5};
    ClientToScreen(frame->GetHWND(), &over);
    return over;
  }

  std::unique_ptr<SliderProbe> frame;
  testsupport::Pointer pointer;
};

TEST_F(SliderPopupOnDisplay, RestingOnTheVolumeButtonShowsItsPanelWithTheSlider) {
  SliderProbe& f = Open();
  CMgrSlider& volume = f.m_volumeCtrl;
  const RECT button = volume.GetButton()->GetPos();
  const POINT over = Over(volume);
  const uint32_t before = duitest::Pixel(f.GetHWND(), button.left + 5, button.top - 40);
  ASSERT_TRUE(pointer.ok());
  pointer.MoveTo(over.x, over.y);
  ASSERT_TRUE(duitest::PumpUntil([&] { return volume.GetPanel()->IsVisible(); }));
  InvalidateRect(f.GetHWND(), nullptr, FALSE);
  duitest::PumpUntil([&] { return false; }, 300);
  const RECT panel = volume.GetPanel()->GetPos();
  const auto folder = testsupport::ProgramDir().parent_path() / "tests" / "screenshots";
  std::filesystem::create_directories(folder);
  win32::SaveWindowPng(f.GetHWND(), win32::FromPath(folder / "volume_popup.png"));
  // The panel's picture now covers what was there, and the thumb sits at the top (volume 100).
  EXPECT_NE(duitest::Rgb(duitest::Pixel(f.GetHWND(), button.left + 5, button.top - 40)),
            duitest::Rgb(before));
  EXPECT_EQ(volume.GetSlider()->GetValue(), 100);
  EXPECT_LT(panel.top, button.top);
  // Leaving downwards, off the popup and its button, closes it.
  pointer.MoveTo(over.x, over.y + 30);
  EXPECT_TRUE(duitest::PumpUntil([&] { return !volume.GetPanel()->IsVisible(); }));
}

// The pitch panel says the key in words: the singer sees where the slider is and where it moves.
TEST_F(SliderPopupOnDisplay, ThePitchPanelShowsTheKeyBesideItsSliderAndFollowsIt) {
  SetAppSetting(L"MIC_PITCH", L"6");
  SliderProbe& f = Open();
  CMgrPitchCtrller& pitch = f.m_pitchCtrl;
  const POINT over = Over(pitch);
  ASSERT_TRUE(pointer.ok());
  pointer.MoveTo(over.x, over.y);
  ASSERT_TRUE(duitest::PumpUntil([&] { return pitch.GetPanel()->IsVisible(); }));
  DuiLib::CTextUI* words = pitch.GetValueText();
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(std::wstring(words->GetText()), L"+2");
  EXPECT_EQ(std::wstring(pitch.GetSlider()->GetToolTip()), L"升调[+2]");
  // The words lie in the panel beside the slider, and the window draws them.
  const RECT panel = pitch.GetPanel()->GetPos(), slider = pitch.GetSlider()->GetPos();
  const RECT at = words->GetPos();
  EXPECT_TRUE(at.left >= slider.right && at.right <= panel.right && at.top >= panel.top &&
              at.bottom <= panel.bottom)
      << at.left << "," << at.top << "," << at.right << "," << at.bottom;
  EXPECT_TRUE(duitest::PumpUntil([&] { return DarkPixels(f.GetHWND(), words) > 10; }));
  // A press at the slider's top end raises the key to the top of the scale.
  POINT top{(slider.left + slider.right) / 2, slider.top + 2};
  ClientToScreen(f.GetHWND(), &top);
  pointer.MoveTo(top.x, top.y);
  pointer.Button(1, true);
  pointer.Button(1, false);
  EXPECT_TRUE(duitest::PumpUntil([&] { return GetAppSetting(L"MIC_PITCH", L"") == L"8"; }));
  EXPECT_EQ(std::wstring(words->GetText()), L"+4");
  EXPECT_EQ(std::wstring(pitch.GetSlider()->GetToolTip()), L"升调[+4]");
  pointer.MoveTo(over.x, over.y + 30);
  EXPECT_TRUE(duitest::PumpUntil([&] { return !pitch.GetPanel()->IsVisible(); }));
}

}  // namespace
