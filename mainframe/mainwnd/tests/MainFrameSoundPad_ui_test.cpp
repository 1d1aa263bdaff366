// The sound pad of the real main window on a display, pressed with the display's pointer: a
// pressed button's name reads as well as it does at rest, and the box the pad shows stays above
// the pad, which is always on top.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "TrackedPopup.h"
#include "WndSound.h"
#include "testsupport/DiskFull.h"
#include "win32/CommDlg.h"

// Last: the X headers define short macro names.
#include "MainWindowOnDisplay.h"
#include "testsupport/XClients.h"

namespace {

class Frame : public CMainFrameWnd {
 public:
  using CMainFrameWnd::m_mgrWndSound;
};

double Luminance(uint32_t rgb) {
  double sum = 0;
  const double weights[3] = {0.2126, 0.7152, 0.0722};
  for (int i = 0; i < 3; ++i) {
    const double c = ((rgb >> (16 - 8 * i)) & 0xFF) / 255.0;
    sum += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return sum;
}

// How a button's name stands out from its box on the display: the contrast ratio of the darkest
// pixel of its letters to the box's own colour (the commonest there), 1 to 21.
double NameContrast(HWND pad, DuiLib::CControlUI* button, uint32_t* box) {
  RECT rc{};
  GetClientRect(pad, &rc);
  const testsupport::WindowShot shot(pad, rc.right, rc.bottom);
  const RECT b = button->GetPos();
  // Right of the glyph, which the text padding leaves to the left.
  const RECT name{b.left + 22, b.top + 4, b.right - 3, b.bottom - 4};
  uint32_t ink = 0xFFFFFF;
  for (int y = name.top; y < name.bottom; ++y)
    for (int x = name.left; x < name.right; ++x)
      if (Luminance(shot.At(x, y)) < Luminance(ink)) ink = shot.At(x, y);
  *box = shot.Commonest(name);
  const double lighter = std::max(Luminance(*box), Luminance(ink));
  const double darker = std::min(Luminance(*box), Luminance(ink));
  return (lighter + 0.05) / (darker + 0.05);
}

class SoundPadTest : public MainWindowOnDisplayTest<Frame> {
 protected:
  // The main window and its pad, on the screen and laid out; null when the pad never shows.
  CWndSound* ShowPad() {
    Open();
    frame_->m_mgrWndSound.ShowSoundWnd(frame_.get());
    CWndSound* pad = frame_->m_mgrWndSound.GetSoundWnd();
    if (pad == nullptr || !testsupport::ScreenPixels().WaitViewable(pad->GetHWND())) return nullptr;
    pad->GetPaintManager().UpdateLayout();
    return pad;
  }
};

TEST_F(SoundPadTest, APressedButtonKeepsItsNameReadable) {
  CWndSound* pad = ShowPad();
  ASSERT_NE(pad, nullptr);
  duitest::Drain();
  DuiLib::CControlUI* button = pad->GetPaintManager().FindControl(L"btnPlaySound");
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(std::wstring(button->GetText()), L"鼓掌欢呼");
  uint32_t restBox = 0, pressedBox = 0;
  double rest = 0;
  ASSERT_TRUE(duitest::PumpUntil(
      [&] { return (rest = NameContrast(pad->GetHWND(), button, &restBox)) > 1.5; }));

  const RECT rc = button->GetPos();
  POINT at{rc.left + 12, (rc.top + rc.bottom) / 2};
  ClientToScreen(pad->GetHWND(), &at);
  pointer_.MoveTo(at.x, at.y);
  pointer_.Button(1, true);
  double pressed = 0;
  const bool shown = duitest::PumpUntil([&] {
    pressed = NameContrast(pad->GetHWND(), button, &pressedBox);
    return pressedBox != restBox && pressedBox != 0;
  });
  // Let go away from the button: no sound is played.
  pointer_.MoveTo(at.x, at.y + 200);
  pointer_.Button(1, false);
  ASSERT_TRUE(shown) << "the button shows pressed";
  EXPECT_GE(pressed, 3.0) << "pressed " << pressed << " on " << std::hex << pressedBox
                          << ", at rest " << rest << " on " << restBox;
  EXPECT_GE(pressed, rest * 0.9) << "pressed " << pressed << ", at rest " << rest;
}

// A tooltip never takes the pointer: a click where it lies acts on what lies under it. A user
// sound's whole name, its button's tooltip, lies over the delete button of the sound below it,
// which a click there deletes; the tooltip goes with the press.
TEST_F(SoundPadTest, AClickWhereASoundsNameTooltipLiesDeletesTheSoundUnderIt) {
  // Three to a row: the fourth lies below the first.
  const std::vector<std::wstring> sounds = {L"/我的 音效/很长的 掌声 音效 (Live 现场版).mp3",
                                            L"/我的 音效/笑声.wav", L"/我的 音效/口哨 声.mp3",
                                            L"/我的 音效/欢呼 Cheers.mp3"};
  ASSERT_TRUE(CUserSounds().AddFiles(sounds));
  CWndSound* pad = ShowPad();
  ASSERT_NE(pad, nullptr);
  DuiLib::CPaintManagerUI& pm = pad->GetPaintManager();
  const auto list = static_cast<DuiLib::CContainerUI*>(
      pm.FindControl(L"lstSoundBtn")->GetInterface(L"Container"));
  ASSERT_NE(list, nullptr);
  const auto part = [&](int sound, int child) {
    auto* item = static_cast<DuiLib::CContainerUI*>(list->GetItemAt(sound));
    return item != nullptr ? item->GetItemAt(child) : nullptr;
  };
  const auto click = [&](POINT at) {
    pointer_.MoveTo(at.x, at.y);
    pointer_.Button(1, true);
    pointer_.Button(1, false);
  };
  const auto onScreen = [&](DuiLib::CControlUI* control, int x, int y) {
    const RECT rc = control->GetPos();
    POINT at{x >= 0 ? rc.left + x : rc.right + x, y >= 0 ? rc.top + y : rc.bottom + y};
    ClientToScreen(pad->GetHWND(), &at);
    return at;
  };
  DuiLib::CControlUI* edit = pm.FindControl(L"btnEditSoundLst");
  ASSERT_NE(edit, nullptr);
  click(onScreen(edit, 20, 10));
  DuiLib::CControlUI* below = part(3, 1);
  ASSERT_NE(below, nullptr);
  ASSERT_EQ(std::wstring(below->GetName()), L"btnDeleteUserSound");
  ASSERT_TRUE(duitest::PumpUntil([&] { return below->IsVisible(); })) << "edit mode";
  pm.UpdateLayout();
  const POINT button = onScreen(below, 8, 8);

  DuiLib::CControlUI* name = part(0, 0);
  ASSERT_NE(name, nullptr);
  ASSERT_EQ(std::wstring(name->GetToolTip()), L"很长的 掌声 音效 (Live 现场版)");
  const POINT rest = onScreen(name, 9, -3);
  pointer_.MoveTo(rest.x, rest.y);
  HWND tip = nullptr;
  RECT lies{};
  ASSERT_TRUE(duitest::PumpUntil([&] {
    tip = pm.GetTooltipWindow();
    return tip != nullptr && IsWindowVisible(tip) && GetWindowRect(tip, &lies) &&
           PtInRect(&lies, button);
  })) << "the name over the delete button below";
  // On the screen, where the pointer would find it.
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  int left = 0, top = 0;
  const bool shown = duitest::PumpUntil(
      [&] { return testsupport::ShownAt(x, win32::GetX11Window(tip), left, top); });
  XCloseDisplay(x);
  ASSERT_TRUE(shown);

  click(button);
  std::vector<SoundEntry> listed;
  EXPECT_TRUE(duitest::PumpUntil([&] {
    listed.clear();
    CUserSounds().LoadList(listed);
    return listed.size() == 3;
  })) << "the sound under the tooltip was not deleted";
  for (const SoundEntry& entry : listed) EXPECT_NE(entry.second, sounds[3]);
  EXPECT_TRUE(duitest::PumpUntil([&] { return !IsWindowVisible(tip); }));
}

// The pad is always on top; the box telling that its list could not be saved is the pad's, and
// shows above it.
TEST_F(SoundPadTest, TheBoxOfThePadShowsAboveIt) {
  CWndSound* pad = ShowPad();
  ASSERT_NE(pad, nullptr);
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  win32::SetFileDialogResponder([](const win32::FileDialogRequest&) {
    return std::vector<std::wstring>{L"/新的 音效/掌声 长一点.mp3"};
  });
  SetMessageBoxResponder({});  // the real box
  bool above = false;
  const ActWhen user(
      [&] {
        int left = 0, top = 0;
        return ShownMessageBox() != nullptr &&
               testsupport::ShownAt(x, win32::GetX11Window(ShownMessageBox()), left, top);
      },
      [&] {
        const HWND box = ShownMessageBox();
        const auto index = [&](HWND w) {
          return testsupport::StackingIndex(x, win32::GetX11Window(w));
        };
        above = duitest::PumpUntil([&] { return index(box) > index(pad->GetHWND()); });
        PostMessageW(box, WM_CLOSE, 2, 0);
      });
  DuiLib::CControlUI* add = pad->GetPaintManager().FindControl(L"btnAddSoundLst");
  ASSERT_NE(add, nullptr);
  const RECT rc = add->GetPos();
  POINT at{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  ClientToScreen(pad->GetHWND(), &at);
  {
    testsupport::DiskFull full;
    pointer_.MoveTo(at.x, at.y);
    pointer_.Button(1, true);
    pointer_.Button(1, false);
    EXPECT_TRUE(duitest::PumpUntil([&] { return user.Acted() && ShownMessageBox() == nullptr; }));
  }
  EXPECT_TRUE(above) << "the box shows above the pad";
  win32::SetFileDialogResponder({});
  XCloseDisplay(x);
}

}  // namespace
