// The popups of the real main window as a user meets them on a desktop, under its window manager
// when one runs: tooltips show at their own control; a menu or the skin chooser closes on a
// click elsewhere, which goes on to what it was made on, on Escape, and on a second click of the
// button that opened it; and a message box stays above the window, which takes no click meanwhile.
#include <algorithm>
#include <string>
#include <vector>

#include "LyricSearchWnd.h"
#include "MgrMyVideo.h"
#include "SongGroup.h"
#include "SongListControls.h"
#include "SongListMenus.h"
#include "TrackedPopup.h"
#include "WndVideoPanel.h"
#include "peers/FixturePlayer.h"
#include "win32/Path.h"

// Last: the X headers define short macro names.
#include <X11/keysym.h>
#include "MainWindowOnDisplay.h"
#include "testsupport/XClients.h"

namespace {

class Frame : public CMainFrameWnd {
 public:
  using CMainFrameWnd::m_mgrMyVideo;
  using CMainFrameWnd::m_mgrSkinSwitch;
};

class PopupsOnDisplay : public MainWindowOnDisplayTest<Frame> {
 protected:
  void SetUp() override {
    MainWindowOnDisplayTest::SetUp();
    if (IsSkipped()) return;
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    Open();
  }
  void TearDown() override {
    MainWindowOnDisplayTest::TearDown();
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  // The screen point at the middle of a control, in whichever window it lies.
  static POINT Middle(DuiLib::CControlUI* control) {
    const RECT rc = control->GetPos();
    POINT at{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ClientToScreen(control->GetManager()->GetPaintWindow(), &at);
    return at;
  }
  // A point of the main window that does nothing when clicked: its background above the pages.
  POINT Elsewhere() const {
    POINT at{475, 110};
    ClientToScreen(frame_->GetHWND(), &at);
    return at;
  }
  void Click(POINT at) {
    pointer_.MoveTo(at.x, at.y);
    pointer_.Button(1, true);
    pointer_.Button(1, false);
  }
  void Press(unsigned long key) {
    pointer_.Key(key, true);
    pointer_.Key(key, false);
  }
  // Where the display shows the window's top-left corner, as the X server has it; nothing while
  // the window is not on the screen.
  bool ShownAt(HWND hwnd, POINT& at) {
    int x = 0, y = 0;
    if (!testsupport::ShownAt(display_, win32::GetX11Window(hwnd), x, y)) return false;
    at = POINT{x, y};
    return true;
  }
  // Waits until exactly `count` windows of the class show, never seeing more meanwhile.
  ::testing::AssertionResult WaitForShown(const wchar_t* cls, size_t count) {
    size_t most = 0, now = 0;
    duitest::PumpUntil([&] {
      now = ShownOfClass(cls).size();
      most = std::max(most, now);
      return now == count;
    });
    if (now == count && most <= std::max<size_t>(count, 1)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << now << " shown, at most " << most;
  }
  DuiLib::CControlUI* RecordButton() {
    CWndVideoPanel* panel = frame_->m_mgrMyVideo.GetPanel();
    return panel != nullptr ? panel->GetPaintManager().FindControl(L"btnRecordVideo") : nullptr;
  }

  Display* display_ = nullptr;
};

// Each tooltip shows just below the pointer resting on its own control, however many showed
// before it elsewhere.
TEST_F(PopupsOnDisplay, EachTooltipShowsAtItsOwnControl) {
  for (const wchar_t* name :
       {L"btnReplaceSkin", L"btnAppPlay", L"btnOnlyMelody", L"btnReplaceSkin"}) {
    SCOPED_TRACE(win32::ToUtf8(name));
    DuiLib::CControlUI* control = Find(name);
    ASSERT_NE(control, nullptr);
    ASSERT_FALSE(control->GetToolTip().IsEmpty());
    const POINT at = Middle(control);
    // From outside the window, so that the control hears the pointer arrive.
    pointer_.MoveTo(Elsewhere().x, Elsewhere().y);
    duitest::PumpUntil([&] {
      const HWND tip = frame_->GetPaintManager().GetTooltipWindow();
      return tip == nullptr || !IsWindowVisible(tip);
    });
    pointer_.MoveTo(at.x, at.y);
    POINT shown{};
    const bool near = duitest::PumpUntil([&] {
      const HWND tip = frame_->GetPaintManager().GetTooltipWindow();
      return tip != nullptr && IsWindowVisible(tip) && ShownAt(tip, shown) &&
             std::abs(shown.x - at.x) <= 4 && std::abs(shown.y - (at.y + 20)) <= 4;
    });
    EXPECT_TRUE(near) << "the pointer at " << at.x << "," << at.y << "; the tooltip at " << shown.x
                      << "," << shown.y;
  }
}

// The record block's menu closes on a click elsewhere, on Escape, and on a second click of the
// block, which opens it anew: never two menus show.
TEST_F(PopupsOnDisplay, TheRecordMenuClosesOnAClickElsewhereOnEscapeAndOnASecondClick) {
  DuiLib::CControlUI* record = RecordButton();
  ASSERT_NE(record, nullptr);
  testsupport::ScreenPixels screen;

  Click(Middle(record));
  ASSERT_TRUE(WaitForShown(L"MenuWnd", 1));
  ASSERT_TRUE(screen.WaitViewable(ShownOfClass(L"MenuWnd")[0]));
  Click(Elsewhere());
  EXPECT_TRUE(WaitForShown(L"MenuWnd", 0)) << "a click elsewhere";

  Click(Middle(record));
  ASSERT_TRUE(WaitForShown(L"MenuWnd", 1));
  ASSERT_TRUE(screen.WaitViewable(ShownOfClass(L"MenuWnd")[0]));
  Press(XK_Escape);
  EXPECT_TRUE(WaitForShown(L"MenuWnd", 0)) << "Escape";

  Click(Middle(record));
  ASSERT_TRUE(WaitForShown(L"MenuWnd", 1));
  const HWND first = ShownOfClass(L"MenuWnd")[0];
  ASSERT_TRUE(screen.WaitViewable(first));
  Click(Middle(record));
  size_t most = 0;
  EXPECT_TRUE(duitest::PumpUntil([&] {
    most = std::max(most, ShownOfClass(L"MenuWnd").size());
    return !IsWindow(first) && ShownOfClass(L"MenuWnd").size() == 1;
  })) << "a second click on the block";
  EXPECT_EQ(most, 1u);
  Press(XK_Escape);
  EXPECT_TRUE(WaitForShown(L"MenuWnd", 0));
}

// The skin chooser hides once a skin is chosen, and on a click anywhere else, which a button
// there takes as its own.
TEST_F(PopupsOnDisplay, TheSkinChooserClosesAfterAChoiceAndOnAClickElsewhere) {
  const POINT button = Middle(Find(L"btnReplaceSkin"));
  const auto chooser = [&]() -> HWND {
    const CWndReplaceSkin* wnd = frame_->m_mgrSkinSwitch.GetChooser().GetWindow();
    return wnd != nullptr ? wnd->GetHWND() : nullptr;
  };
  const auto shows = [&](bool shown) {
    return duitest::PumpUntil([&] {
      POINT at{};
      return (chooser() != nullptr && IsWindowVisible(chooser()) && ShownAt(chooser(), at)) ==
             shown;
    });
  };

  Click(button);
  ASSERT_TRUE(shows(true));
  Click(Elsewhere());
  EXPECT_TRUE(shows(false)) << "a click elsewhere";

  auto* library = static_cast<DuiLib::COptionUI*>(Find(L"opMusicLib"));
  ASSERT_NE(library, nullptr);
  ASSERT_FALSE(library->IsSelected());
  Click(button);
  ASSERT_TRUE(shows(true));
  Click(Middle(library));
  EXPECT_TRUE(shows(false)) << "a click on a tab";
  EXPECT_TRUE(duitest::PumpUntil([&] { return library->IsSelected(); })) << "the tab took it";

  Click(button);
  ASSERT_TRUE(shows(true));
  RECT at{};
  GetWindowRect(chooser(), &at);
  // Choice 4 is the second of the second row.
  Click(POINT{at.left + 72 + 3 + 35, at.top + 42 + 11 + 20});
  EXPECT_TRUE(duitest::PumpUntil([] { return GetAppSettingInt(L"INDEX_SKINID", L"-1") == 4; }));
  EXPECT_TRUE(shows(false)) << "a choice";
}

// The windows whose title bar the skin draws get none of the window manager's: the lyric search
// window, made visible, and the import window, shown by its modal loop. A window that leaves its
// caption to the desktop gets one, where the window manager draws any: the measure's own check.
TEST_F(PopupsOnDisplay, WindowsWhoseSkinDrawsTheTitleGetNoTitleBarOfTheWindowManager) {
  SKIP_WITHOUT_WINDOW_MANAGER();
  const auto titleBar = [&](HWND hwnd, long& height) {
    return testsupport::TitleBarHeight(display_, win32::GetX11Window(hwnd), height);
  };

  WNDCLASSW cls{};
  cls.lpfnWndProc = DefWindowProcW;
  cls.lpszClassName = L"桌面 标题栏 窗口";
  RegisterClassW(&cls);
  const HWND plain =
      CreateWindowExW(0, cls.lpszClassName, L"桌面画的 标题栏", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                      1000, 760, 240, 160, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(plain, nullptr);
  long desktops = -1;
  const bool framed = duitest::PumpUntil([&] { return titleBar(plain, desktops) && desktops > 0; });
  DestroyWindow(plain);
  if (!framed) GTEST_SKIP() << "the window manager draws no title bar (" << desktops << ")";

  frame_->OpenLyricSearch();
  ASSERT_NE(frame_->GetLyricSearchWnd(), nullptr);
  long search = -1;
  EXPECT_TRUE(
      duitest::PumpUntil([&] { return titleBar(frame_->GetLyricSearchWnd()->GetHWND(), search); }));
  EXPECT_EQ(search, 0) << "the lyric search window";
  ShowWindow(frame_->GetLyricSearchWnd()->GetHWND(), SW_HIDE);

  frame_->SelectSongListTab();
  frame_->GetPaintManager().UpdateLayout();
  fixture::MakeFixturePlayer(win32::ToPath(GetAppDataFolder()) / "player", 7, 6, 79);
  long import = -1;
  // Looked at from inside its loop.
  const ActWhen look(
      [&] {
        const HWND wnd = FindWindowW(L"CImportVLSLTipsWnd", nullptr);
        return wnd != nullptr && titleBar(wnd, import);
      },
      [] {});
  Click(Middle(Find(L"btnLoadVLList")));
  EXPECT_TRUE(duitest::PumpUntil([&] { return look.Acted(); }));
  EXPECT_EQ(import, 0) << "the import window";
  // The import ends by itself; its window goes with it.
  EXPECT_TRUE(
      duitest::PumpUntil([&] { return FindWindowW(L"CImportVLSLTipsWnd", nullptr) == nullptr; }));
  fixture::RemoveFixturePlayer();
}

// The confirmation of a song's deletion stays above the main window, which takes no click while
// it shows: a click on one of its tabs switches nothing and brings the box to the front.
TEST_F(PopupsOnDisplay, TheDeleteConfirmationStaysAboveTheWindowWhichTakesNoClickMeanwhile) {
  CSongGroup* group = MakeList({L"邓紫棋 - 光年之外.mp3"});
  CSongListItem* song = group->GetSongAt(0);
  ASSERT_NE(song, nullptr);
  // The song's own menu makes it the one its commands act on.
  const RECT row = song->GetRow()->GetPos();
  POINT onRow{row.left + 120, (row.top + row.bottom) / 2};
  ClientToScreen(frame_->GetHWND(), &onRow);
  {
    const ActWhen closer([] { return ShownPopup() != nullptr; },
                         [] { PostMessageW(ShownPopup(), WM_KEYDOWN, VK_ESCAPE, 0); });
    pointer_.MoveTo(onRow.x, onRow.y);
    pointer_.Button(3, true);
    pointer_.Button(3, false);
    ASSERT_TRUE(duitest::PumpUntil([&] { return closer.Acted() && ShownPopup() == nullptr; }));
  }
  ASSERT_EQ(frame_->GetSongListManager().GetContextSong(), song);

  auto* video = static_cast<DuiLib::COptionUI*>(Find(L"opVideoFeature"));
  ASSERT_NE(video, nullptr);
  ASSERT_FALSE(video->IsSelected());
  const HWND main = frame_->GetHWND();
  const auto above = [&](HWND box) {
    const auto index = [&](HWND w) {
      return testsupport::StackingIndex(display_, win32::GetX11Window(w));
    };
    return index(box) > index(main);
  };
  bool aboveAfterClick = false, closedByItsButton = false;
  const ActWhen user(
      [&] {
        POINT at{};
        return ShownMessageBox() != nullptr && ShownAt(ShownMessageBox(), at) &&
               above(ShownMessageBox());
      },
      [&] {
        const HWND box = ShownMessageBox();
        Click(Middle(video));
        aboveAfterClick =
            duitest::PumpUntil([&] { return GetForegroundWindow() == box && above(box); });
        // Its close button, at the right of its title bar: reached only while the box is on top.
        RECT rc{};
        GetWindowRect(box, &rc);
        Click(POINT{rc.right - 15, rc.top + 14});
        closedByItsButton = duitest::PumpUntil([&] { return !IsWindow(box); });
        if (!closedByItsButton) PostMessageW(box, WM_CLOSE, 2, 0);
      });
  SetMessageBoxResponder({});  // the real box
  PostMessageW(main, WM_COMMAND, kCmdRemoveSongWithFile, 0);
  EXPECT_TRUE(duitest::PumpUntil([&] { return user.Acted() && ShownMessageBox() == nullptr; }));
  EXPECT_TRUE(aboveAfterClick) << "the box stays above the window";
  EXPECT_TRUE(closedByItsButton);
  EXPECT_FALSE(video->IsSelected()) << "the window took no click";
  EXPECT_EQ(group->GetSongAt(0), song) << "the box was answered with its close button";
}

}  // namespace
