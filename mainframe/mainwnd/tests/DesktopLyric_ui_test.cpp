// The desktop lyric on a real display, driven with the display's pointer: the pointer coming over
// its text shows the toolbar and the backdrop, and leaving takes both away again; a press held
// on the text drags the window, and a click ends with no move left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "DesktopLyricWnd.h"
#include "LyricToolbar.h"
#include "ShellFunctions.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Strings.h"

// Last: the X headers define short macro names.
#include "LyricTextOnDisplay.h"
#include "testsupport/XClients.h"
#include "testsupport/XDisplay.h"
#include "win32/Path.h"

namespace {

struct QuietHost : IDesktopLyricHost {
  HWND GetMainWindow() const override { return nullptr; }
  int GetPlayState() const override { return 0; }
  void TogglePlayPause() override {}
  void PlayPreviousSong() override {}
  void PlayNextSong() override {}
  void AdjustLyricOffset(int) override {}
  void ShowDesktopLyric(bool) override {}
  void ActivateLyricSearch() override {}
  void OpenLyricSearch() override {}
  void ShowLyricBalloon(const wchar_t*, const wchar_t*, UINT) override {}
};

// The lyric as the main window makes it, shown with its tip where the pointer reaches it.
class DesktopLyricOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display";
    MakeAppDataFolder();
    const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
    DuiLib::CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
    ASSERT_TRUE(pointer_.ok());
    pointer_.MoveTo(1200, 100);  // off the window: it shows its tip alone
    lyric_ = std::make_unique<CDesktopLyricWnd>(&host_);
    ASSERT_TRUE(lyric_->CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, AfxRegisterWndClass(CS_DBLCLKS),
                                 L"", WS_POPUP | WS_BORDER, 0, 0, 0, 0, nullptr, nullptr));
    SetWindowPos(*lyric_, HWND_TOP, 200, 600, 700, 120, SWP_NOACTIVATE);
    ShowWindow(*lyric_, SW_SHOWNA);
    lyric_->Redraw();
    ASSERT_TRUE(duitest::PumpUntil([&] { return win32::GetX11Window(*lyric_) != 0; }));
    duitest::PumpUntil([] { return false; }, 200);
    ASSERT_TRUE(LyricTextPoint(*lyric_, text_)) << "the tip shows";
  }
  void TearDown() override {
    lyric_.reset();
    duitest::Drain();
  }

  RECT Rect() const {
    RECT r{};
    GetWindowRect(*lyric_, &r);
    return r;
  }

  QuietHost host_;
  testsupport::Pointer pointer_;
  std::unique_ptr<CDesktopLyricWnd> lyric_;
  POINT text_{};
};

TEST_F(DesktopLyricOnDisplay, HoverOverTheTextShowsTheToolbarAndLeavingHidesIt) {
  const HWND bar = lyric_->GetToolbar()->GetHWND();
  EXPECT_TRUE(HoverLyricText(*lyric_, pointer_, text_));
  std::vector<uint32_t> pixels;
  SIZE size{};
  EXPECT_TRUE(duitest::PumpUntil([&] {
    return win32::GetLayeredPicture(*lyric_, pixels, size) &&
           (pixels[static_cast<size_t>(size.cx) + 1] >> 24) != 0u;
  })) << "the backdrop";

  const RECT r = Rect();
  pointer_.MoveTo(r.right + 150, r.bottom + 150);
  EXPECT_TRUE(duitest::PumpUntil([&] { return !IsWindowVisible(bar); }));
  ASSERT_TRUE(win32::GetLayeredPicture(*lyric_, pixels, size));
  EXPECT_EQ(pixels[static_cast<size_t>(size.cx) + 1] >> 24, 0u) << "no backdrop once left";
}

// The window follows the pointer while the button stays down on its text, and knows where it
// went once the button is let go.
TEST_F(DesktopLyricOnDisplay, APressHeldOnTheTextDragsTheWindow) {
  const RECT before = Rect();
  ASSERT_TRUE(HoverLyricText(*lyric_, pointer_, text_));
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  pointer_.Button(1, true);
  // A window manager moves the window on the screen as the pointer goes, and may tell the
  // window only at the end.
  int step = 0, x = 0, y = 0;
  const bool followed = testsupport::WaitUntil([&] {
    pointer_.MoveTo(text_.x + 60 + ++step % 2, text_.y + 40);
    return duitest::PumpUntil(
        [&] {
          return testsupport::ShownAt(d, win32::GetX11Window(*lyric_), x, y) &&
                 x >= before.left + 50 && y >= before.top + 30;
        },
        300);
  });
  XCloseDisplay(d);
  EXPECT_TRUE(followed) << "shown at " << x << "," << y;
  pointer_.Button(1, false);
  RECT now{};
  const bool told = duitest::PumpUntil([&] {
    now = Rect();
    return now.left >= before.left + 50 && now.top >= before.top + 30;
  });
  EXPECT_TRUE(told) << "the window has it at " << now.left << "," << now.top;
}

// A click on the text asks for a move that the released button has already ended: the program
// asks no window manager to move the window and holds no pointer for a move of its own, and the
// next click, on another program's window, reaches it.
TEST_F(DesktopLyricOnDisplay, AClickOnTheTextLeavesNoMoveAndTheNextClickActs) {
  const RECT before = Rect();
  const Window xid = win32::GetX11Window(*lyric_);
  testsupport::WmRequests asked;
  ASSERT_TRUE(asked.ok());
  asked.WatchProperties(xid);
  win32::TakeMoveDragRequest();
  pointer_.MoveTo(text_.x, text_.y);
  pointer_.Button(1, true);
  pointer_.Button(1, false);
  ASSERT_TRUE(duitest::PumpUntil([&] { return win32::TakeMoveDragRequest() == *lyric_; }))
      << "the press asks for a move";
  // A title given afterwards: whatever the program asked before it is heard before it.
  SetWindowTextW(*lyric_, L"歌词 Lyric after the click");
  ASSERT_TRUE(duitest::PumpUntil([&] { return asked.ReadUntilChanged(xid, "_NET_WM_NAME"); }));
  EXPECT_FALSE(asked.Asked(xid, "_NET_WM_MOVERESIZE"))
      << "a window-manager move for a press let go";
  EXPECT_TRUE(asked.PointerFree()) << "the pointer held for a move";
  duitest::Drain();
  // Mapped after the request went out: a window manager that took the request has taken it by
  // the time it has put this window on the screen.
  testsupport::ColourWindow managed(700, 200, 120, 90, 0x208040, true);
  ASSERT_TRUE(managed.ok());
  testsupport::ColourWindow other(300, 200, 160, 120, 0x2050A0);
  ASSERT_TRUE(other.ok());
  pointer_.MoveTo(380, 260);
  pointer_.Button(1, true);
  pointer_.Button(1, false);
  EXPECT_TRUE(other.WaitFor(ButtonPress, 1)) << "the click after reaches its window";
  const RECT after = Rect();
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
}

}  // namespace
