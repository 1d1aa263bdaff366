// The song list of the real main window on a display, driven by the display's pointer: a right
// click opens the menu of the row under it, a click on a list's header opens or closes it.
#include <gtest/gtest.h>

#include <cstdint>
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
constexpr wchar_t kSongLong[] = L"陈奕迅 - 十年 (Live 现场版 2003 年 Concert YY 黄伟文 作品展).mp3";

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
  // Moves the pointer and waits until the window has taken the move.
  void MoveAndWait(POINT screen) {
    pointer_.MoveTo(screen.x, screen.y);
    POINT client = screen;
    ScreenToClient(frame_->GetHWND(), &client);
    EXPECT_TRUE(duitest::PumpUntil([&] {
      const POINT at = frame_->GetPaintManager().GetMousePos();
      return at.x == client.x && at.y == client.y;
    }));
    duitest::Drain();
  }
  // The first column and row, from the rectangle's top-left corner, where text shows on its
  // light background (the colour most of it shows); {-1, -1} when none does, or while the
  // rectangle shows no light background yet.
  static POINT InkStart(const testsupport::WindowShot& shot, const RECT& r) {
    const uint32_t back = shot.Commonest(r);
    for (int shift : {16, 8, 0})
      if (((back >> shift) & 0xFF) < 0xE0) return POINT{-1, -1};
    const auto ink = [&](int x, int y) {
      const uint32_t p = shot.At(x, y);
      int differ = 0;
      for (int shift : {16, 8, 0})
        differ += std::abs(static_cast<int>((p >> shift) & 0xFF) -
                           static_cast<int>((back >> shift) & 0xFF));
      return differ > 150;
    };
    POINT first{-1, -1};
    for (int x = r.left; x < r.right && first.x < 0; ++x)
      for (int y = r.top; y < r.bottom; ++y)
        if (ink(x, y)) {
          first.x = x - r.left;
          break;
        }
    for (int y = r.top; y < r.bottom && first.y < 0; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (ink(x, y)) {
          first.y = y - r.top;
          break;
        }
    return first;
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

// The float panel shows a name only over the row under the pointer: going from that row (or from
// the panel over it) onto the selected row, or out of the list, takes the panel away.
TEST_F(SongListMouseTest, TheFloatPanelGoesWithThePointerOntoTheSelectedRowOrOutOfTheList) {
  CSongGroup* group = MainWindowOnDisplayTest::MakeList({kSongLong, kSongA, kSongB});
  ASSERT_EQ(group->GetSongCount(), 3);
  DuiLib::CControlUI* rows[3];
  for (int i = 0; i < 3; ++i) rows[i] = group->GetSongAt(i)->GetRow();
  DuiLib::CControlUI* panel = Find(L"hotSongFloatPanel");
  ASSERT_NE(panel, nullptr);
  // The middle song selected as a user selects it: a click on it.
  MoveAndWait(ScreenPointOf(rows[1]));
  ASSERT_TRUE(duitest::PumpUntil([&] { return panel->IsVisible(); }));
  Click(1);
  ASSERT_TRUE(duitest::PumpUntil(
      [&] { return static_cast<DuiLib::CSongItemDataUI*>(rows[1])->IsSelected(); }));
  RECT pane = Find(L"listSongList")->GetPos();
  POINT outside{pane.right + 20, (rows[2]->GetPos().top + rows[2]->GetPos().bottom) / 2};
  ClientToScreen(frame_->GetHWND(), &outside);

  struct Case {
    const char* what;
    int from;
    bool overPanel;   // the pointer moved on the panel before it went
    bool toSelected;  // else out of the list
  } cases[] = {
      {"from a row onto the selected row", 0, false, true},
      {"from the panel onto the selected row", 0, true, true},
      {"from a row out of the list", 2, false, false},
      {"from the panel out of the list", 2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    POINT at = ScreenPointOf(rows[c.from]);
    MoveAndWait(at);
    ASSERT_TRUE(duitest::PumpUntil([&] { return panel->IsVisible(); }));
    ASSERT_EQ(panel->GetTag(), reinterpret_cast<UINT_PTR>(rows[c.from]));
    if (c.overPanel) {
      MoveAndWait(POINT{at.x + 3, at.y});
      ASSERT_TRUE(panel->IsVisible()) << "the pointer is on it";
    }
    MoveAndWait(c.toSelected ? ScreenPointOf(rows[1]) : outside);
    EXPECT_FALSE(panel->IsVisible());
  }
}

// The name on the float panel starts where its row draws it: the row's icon, left of the name,
// stays the only thing the panel covers there.
TEST_F(SongListMouseTest, TheFloatPanelShowsTheNameWhereItsRowDrawsIt) {
  CSongGroup* group = MainWindowOnDisplayTest::MakeList({kSongLong, kSongA});
  DuiLib::CControlUI* row = group->GetSongAt(0)->GetRow();
  DuiLib::CControlUI* panel = Find(L"hotSongFloatPanel");
  ASSERT_NE(panel, nullptr);
  RECT client{};
  GetClientRect(frame_->GetHWND(), &client);
  // The row as it shows with the pointer elsewhere; its name box ends before the duration.
  RECT pane = Find(L"listSongList")->GetPos();
  POINT away{pane.right + 20, pane.top + 10};
  ClientToScreen(frame_->GetHWND(), &away);
  MoveAndWait(away);
  frame_->GetPaintManager().UpdateLayout();
  const RECT rowRect = row->GetPos();
  const RECT nameArea{rowRect.left + 40, rowRect.top, rowRect.left + 250, rowRect.bottom};
  POINT rowInk{-1, -1};
  ASSERT_TRUE(duitest::PumpUntil([&] {
    rowInk =
        InkStart(testsupport::WindowShot(frame_->GetHWND(), client.right, client.bottom), nameArea);
    return rowInk.x >= 0;
  })) << "the row shows its name";
  rowInk.x += 40;

  // The pointer on the row's right part, away from where the name starts.
  POINT on{rowRect.right - 30, (rowRect.top + rowRect.bottom) / 2};
  ClientToScreen(frame_->GetHWND(), &on);
  MoveAndWait(on);
  ASSERT_TRUE(duitest::PumpUntil([&] { return panel->IsVisible(); }));
  const RECT panelRect = panel->GetPos();
  POINT panelInk{-1, -1};
  EXPECT_TRUE(duitest::PumpUntil([&] {
    panelInk = InkStart(testsupport::WindowShot(frame_->GetHWND(), client.right, client.bottom),
                        panelRect);
    return panelInk.x >= 0;
  })) << "the panel shows the name";
  EXPECT_NEAR(panelInk.x, rowInk.x, 1) << "left of the name";
  EXPECT_NEAR(panelInk.y, rowInk.y, 1) << "top of the name";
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
