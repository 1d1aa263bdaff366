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
