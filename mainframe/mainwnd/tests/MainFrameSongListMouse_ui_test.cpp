// The song list of the real main window on a display, driven by the display's pointer: a right
// click opens the menu of the row under it, a click on a list's header opens or closes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MainFrameWnd.h"
#include "NoticeProbe.h"
#include "SongGroup.h"
#include "SongListControls.h"
#include "SongListMenus.h"
#include "TrackedPopup.h"
#include "win32/Strings.h"

// Last: the X headers define short macro names.
#include <X11/keysym.h>
#include "MainWindowOnDisplay.h"

namespace {

constexpr wchar_t kSongA[] = L"邓紫棋 - 光年之外.mp3";
constexpr wchar_t kSongB[] = L"我的 'love' song.mp3";

// Closes the song-list menu from whichever loop pumps the thread's messages (a tracked menu runs
// its own), keeping which menu it was: it looks again on a timer until a menu shows.
class MenuCloser : public DuiLib::CWindowWnd {
 public:
  MenuCloser() { Create(nullptr, L"closer", WS_POPUP, 0); }
  ~MenuCloser() override {
    if (IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  }
  void Arm() {
    shown = 0;
    SetTimer(m_hWnd, kTimer, 20, nullptr);
  }
  void Disarm() { KillTimer(m_hWnd, kTimer); }
  UINT shown = 0;

 protected:
  const wchar_t* GetWindowClassName() const override { return L"SongListMenuCloser"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_TIMER && wParam == kTimer) {
      HWND popup = ShownPopup();
      if (popup != nullptr && IsWindowVisible(popup)) {
        Disarm();
        shown = GetActiveSongListMenu();
        PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
      }
      return 0;
    }
    return DuiLib::CWindowWnd::HandleMessage(msg, wParam, lParam);
  }

 private:
  static constexpr UINT_PTR kTimer = 77;
};

class SongListMouseTest : public MainWindowOnDisplayTest<NoticeProbe> {
 protected:
  void SetUp() override {
    MainWindowOnDisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Open();
  }

  // A list with two songs; the song-list tab shown.
  CSongGroup* MakeList() { return MainWindowOnDisplayTest::MakeList({kSongA, kSongB}); }

  POINT ScreenPointOf(DuiLib::CControlUI* control) { return ::ScreenPointOf(*frame_, control); }

  void MoveTo(POINT at) {
    pointer_.MoveTo(at.x, at.y);
    duitest::Drain();
  }
  void Click(unsigned button) {
    pointer_.Button(button, true);
    pointer_.Button(button, false);
  }
  // A right click at a point: the song-list menu that opened (0: none), closed with Escape once
  // the click's release has reached the window, so a second menu would show after it.
  UINT RightClickAndReadMenu(POINT at) {
    MoveTo(at);
    frame_->notices.clear();
    closer_.Arm();
    Click(3);
    duitest::PumpUntil([&] { return closer_.shown != 0 && ShownPopup() == nullptr; });
    closer_.Disarm();
    duitest::Drain();
    return closer_.shown;
  }
  bool StillNoMenu() {
    duitest::Drain();
    return ShownPopup() == nullptr;
  }

  MenuCloser closer_;
};

// A song the pointer rests on lies under the float panel, which takes the press: the release
// still opens that song's menu, once, through the list's own notice; so does a right click on
// the song once selected, and on a list's header that list's menu.
TEST_F(SongListMouseTest, ARightClickOpensTheMenuOfTheRowUnderThePointer) {
  CSongGroup* group = MakeList();
  CMgrSongList& lists = frame_->GetSongListManager();
  CSongListItem* song = group->GetSongAt(1);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(RightClickAndReadMenu(ScreenPointOf(song->GetRow())), kMenuSong);
  EXPECT_TRUE(frame_->Saw(L"menu:mySongList"));
  EXPECT_EQ(lists.GetContextSong(), song) << "the menu's commands act on it";
  EXPECT_TRUE(StillNoMenu());

  EXPECT_EQ(RightClickAndReadMenu(ScreenPointOf(song->GetRow())), kMenuSong);
  EXPECT_TRUE(frame_->Saw(L"song_rbtn:")) << "the selected row takes the press";
  EXPECT_TRUE(StillNoMenu());

  EXPECT_EQ(RightClickAndReadMenu(ScreenPointOf(group->GetHeader())), kMenuGroup);
  EXPECT_TRUE(frame_->Saw(L"menu:mySongList"));
  EXPECT_EQ(lists.GetContextGroup(), group);
  EXPECT_EQ(lists.GetContextSong(), nullptr) << "the header is the selected row now";
  EXPECT_TRUE(StillNoMenu());

  // Below the last row, the list's background: its own menu, and no row's after it.
  RECT below = song->GetRow()->GetPos();
  POINT empty{below.left + 120, below.bottom + 60};
  ClientToScreen(frame_->GetHWND(), &empty);
  EXPECT_EQ(RightClickAndReadMenu(empty), kMenuGroup);
  EXPECT_TRUE(frame_->Saw(L"songlistbk_rbtn:"));
  EXPECT_EQ(lists.GetContextGroup(), nullptr) << "the background's menu";
  EXPECT_TRUE(StillNoMenu());
}

// The float panel shows over the row the pointer rests on, the row's buttons under it: a click
// where the delete button lies passes through the panel to that button, and the song goes.
TEST_F(SongListMouseTest, AClickOnTheDeleteButtonUnderTheFloatPanelDeletesTheSong) {
  CSongGroup* group = MakeList();
  CSongListItem* song = group->GetSongAt(1);
  ASSERT_NE(song, nullptr);
  const std::wstring kept = group->GetSongAt(0)->GetInfo().FileName;
  auto* row = static_cast<DuiLib::CSongItemDataUI*>(song->GetRow());
  DuiLib::CControlUI* panel = Find(L"hotSongFloatPanel");
  ASSERT_NE(panel, nullptr);
  ASSERT_FALSE(row->IsSelected());
  frame_->GetPaintManager().UpdateLayout();
  const RECT button = row->GetDeleteButtonRect();
  POINT at{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
  ClientToScreen(frame_->GetHWND(), &at);
  MoveTo(POINT{at.x, at.y - 2});
  MoveTo(at);
  ASSERT_TRUE(duitest::PumpUntil([&] { return panel->IsVisible(); })) << "the panel shows";
  frame_->notices.clear();
  Click(1);
  EXPECT_TRUE(duitest::PumpUntil([&] { return group->GetSongCount() == 1; }));
  EXPECT_TRUE(frame_->Saw(L"song_del:"));
  ASSERT_EQ(group->GetSongCount(), 1);
  EXPECT_EQ(group->GetSongAt(0)->GetInfo().FileName, kept);
}

// A click on a list's header opens it, closing the list open before, and a second click closes
// it: each click flips the list once.
TEST_F(SongListMouseTest, AClickOnAHeaderOpensAndClosesItsList) {
  CSongGroup* group = MakeList();
  CMgrSongList& lists = frame_->GetSongListManager();
  CSongGroup* other = lists.GetGroupByKey(CMgrSongList::kDefaultGroupKey);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(group->IsOpen());
  const POINT header = ScreenPointOf(other->GetHeader());
  MoveTo(header);
  frame_->notices.clear();
  Click(1);
  EXPECT_TRUE(duitest::PumpUntil([&] { return other->IsOpen() && !group->GetHeader()->IsOpen(); }));
  EXPECT_TRUE(frame_->Saw(L"itemclick:"));
  EXPECT_FALSE(group->GetSongAt(0)->GetRow()->IsVisible()) << "the other list's rows are hidden";
  duitest::Drain();
  EXPECT_TRUE(other->IsOpen()) << "one click, one flip";

  // Away from the first click, so the display tells a second click, not a double click.
  MoveTo(POINT{header.x + 40, header.y});
  Click(1);
  EXPECT_TRUE(duitest::PumpUntil([&] { return !other->IsOpen(); }));

  duitest::Drain();
  EXPECT_FALSE(other->IsOpen());
  EXPECT_FALSE(other->GetHeader()->IsOpen());
}

}  // namespace
