// The song list of the real main window on a display while songs play on the silent output, driven
// by the display's pointer: through plays, a second list, deletions, moves and switches between
// lists, each row lies directly under the one before it at its own height, and the float panel
// shows a name only over the row it belongs to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SongGroup.h"
#include "SongList.h"
#include "SongListControls.h"
#include "SongListMenus.h"
#include "TrackedPopup.h"
#include "duilib/UIList.h"
#include "testsupport/MediaFixtures.h"
#include "win32/Path.h"
#include "win32/Strings.h"

// Last: the X headers define short macro names.
#include "PlayOnDisplay.h"

namespace {

constexpr int kSongRowHeight = 26;
constexpr int kHeaderHeight = 34;
// Long enough that no song ends while a test acts on it.
constexpr double kLongSong = 300;
constexpr double kShortSong = 1.5;
constexpr int kPlayLimitMs = 30000;

class SongListRowsTest : public PlayOnDisplayTest {
 protected:
  SongListRowsTest() : PlayOnDisplayTest("今晚 的 歌") {}

  void SetUp() override {
    PlayOnDisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    longFile_ = testsupport::WriteMp3(dir_, "long 长.mp3", kLongSong);
    shortFile_ = testsupport::WriteMp3(dir_, "short 短.mp3", kShortSong);
    ASSERT_FALSE(longFile_.empty() || shortFile_.empty());
    frame_->m_nPlayMode = 2;  // in order, on into the next list
  }

  CMgrSongList& Lists() { return frame_->GetSongListManager(); }
  DuiLib::CListUI* SongList() { return static_cast<DuiLib::CListUI*>(Find(L"listSongList")); }
  DuiLib::CControlUI* Panel() { return Find(L"hotSongFloatPanel"); }

  // A list named as a user names it, its songs named as users name them; one file plays for all.
  CSongGroup* MakeList(const std::wstring& name, const std::vector<std::wstring>& songs,
                       const std::filesystem::path& file) {
    CSongGroup* group = Lists().GetOrCreateGroup(name);
    for (const std::wstring& title : songs) {
      SongItemInfo song(title + L".mp3", L"00112233445566778899aabbccdd" + std::to_wstring(++n_));
      song.GroupKey = group->GetKey();
      song.IsLocalMusic = true;
      song.LocalFilePath = win32::FromPath(file);
      song.SetDerivedNames(win32::FromPath(dir_));
      Lists().AddSong(song);
    }
    frame_->SelectSongListTab();
    duitest::Drain();
    return group;
  }
  CSongListItem* Song(CSongGroup* group, const std::wstring& name) {
    for (int i = 0; i < group->GetSongCount(); ++i)
      if (group->GetSongAt(i)->GetInfo().NameInList == name) return group->GetSongAt(i);
    return nullptr;
  }

  POINT OnScreen(POINT client) {
    ClientToScreen(frame_->GetHWND(), &client);
    return client;
  }
  // A right click on a row and, in the song menu it opens, the item the keys lead to.
  void ChooseInSongMenu(DuiLib::CControlUI* row, const std::vector<WPARAM>& keys) {
    ASSERT_TRUE(row->IsVisible()) << NameOf(row);
    RestAt(MiddleOf(row));
    UINT menu = 0;
    ActWhen choose([] { return ShownPopup() != nullptr && IsWindowVisible(ShownPopup()); },
                   [&menu, keys] {
                     menu = GetActiveSongListMenu();
                     // Another menu is closed untouched.
                     const std::vector<WPARAM> escape{VK_ESCAPE};
                     for (WPARAM key : menu == kMenuSong ? keys : escape)
                       PostMessageW(ShownPopup(), WM_KEYDOWN, key, 0);
                   });
    Click(3);
    EXPECT_TRUE(duitest::PumpUntil([&] { return choose.Acted() && ShownPopup() == nullptr; }));
    EXPECT_EQ(menu, kMenuSong) << "the song's menu";
    duitest::Drain();
  }
  void DeleteInMenu(DuiLib::CControlUI* row) {
    // From the bottom: "删除(包括文件)", then "删除".
    ChooseInSongMenu(row, {VK_UP, VK_UP, VK_RETURN});
  }
  void OpenByClick(CSongGroup* group) {
    RestAt(MiddleOf(group->GetHeader()));
    Click(1);
    EXPECT_TRUE(duitest::PumpUntil([&] { return group->IsOpen(); }));
    duitest::Drain();
  }
  bool Plays(CSongListItem* entry) {
    return duitest::PumpUntil([&] { return Lists().GetPlayingSong() == entry; }, kPlayLimitMs);
  }

  static std::string NameOf(DuiLib::CControlUI* control) {
    if (auto* row = dynamic_cast<DuiLib::CSongItemDataUI*>(control))
      return row->GetItem() != nullptr ? win32::ToUtf8(row->GetItem()->GetInfo().NameInList) : "";
    if (auto* header = dynamic_cast<DuiLib::CGroupItemDataUI*>(control))
      return "[" + win32::ToUtf8(header->GetGroup() ? header->GetGroup()->GetName() : L"") + "]";
    return "?";
  }
  static std::string Where(const RECT& rc) {
    return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) +
           "," + std::to_string(rc.bottom);
  }
  // Each shown header and row directly under the one before it, at the list's left, at its own
  // height; the float panel, when shown, exactly over its own shown row, inside the list's pane.
  // What is out of place.
  std::string Misplaced() {
    frame_->GetPaintManager().UpdateLayout();
    DuiLib::CListUI* list = SongList();
    const RECT pane = list->GetPos();
    int top = pane.top - list->GetScrollPos().cy;
    std::string wrong;
    for (int i = 0; i < list->GetCount(); ++i) {
      DuiLib::CControlUI* c = list->GetItemAt(i);
      if (!c->IsVisible() || c->IsFloat()) continue;
      const int height =
          dynamic_cast<DuiLib::CGroupItemDataUI*>(c) != nullptr ? kHeaderHeight : kSongRowHeight;
      const RECT rc = c->GetPos();
      if (rc.top != top || rc.bottom != top + height || rc.left != pane.left ||
          rc.right > pane.right)
        wrong += NameOf(c) + " at " + Where(rc) + " (top " + std::to_string(top) + "); ";
      top += height;
    }
    DuiLib::CControlUI* panel = Panel();
    if (panel->IsVisible()) {
      auto* row = reinterpret_cast<DuiLib::CControlUI*>(panel->GetTag());
      const bool listed = list->GetItemIndex(row) >= 0;
      const RECT at = panel->GetPos();
      const bool inPane = at.top >= pane.top && at.bottom <= pane.bottom && at.left >= pane.left &&
                          at.right <= pane.right;
      if (!listed || !row->IsVisible() || !SameRect(row->GetPos(), at) || !inPane)
        wrong += "the float panel at " + Where(panel->GetPos()) + " over " +
                 (listed ? NameOf(row) + " at " + Where(row->GetPos()) : "a row gone") + "; ";
    }
    return wrong;
  }
  // The client point where the k-th song row of an open list belongs.
  POINT PlaceOfRow(CSongGroup* group, int k) {
    frame_->GetPaintManager().UpdateLayout();
    const RECT header = group->GetHeader()->GetPos();
    return OnScreen(POINT{header.left + 120, header.bottom + k * kSongRowHeight + 13});
  }

  std::filesystem::path longFile_, shortFile_;
  int n_ = 10;
};

TEST_F(SongListRowsTest, TheRowsKeepTheirPlacesThroughPlaysDeletionsMovesAndListSwitches) {
  CSongGroup* first =
      MakeList(L"今晚 的 歌单 (一)",
               {L"甜蜜蜜 - 邓丽君 (现场版)", L"月亮代表我的心 - 邓丽君", L"小幸运 - 田馥甄 (Live)",
                L"光年之外 - 邓紫棋", L"后来 - 刘若英 (演唱会 版)"},
               longFile_);
  // The second song ends soon: the third follows it.
  CSongListItem* shortOne = Song(first, L"月亮代表我的心 - 邓丽君");
  shortOne->GetInfo().LocalFilePath = win32::FromPath(shortFile_);
  Lists().ExpandGroup(first, true);
  duitest::Drain();
  ASSERT_EQ(Misplaced(), "");

  CSongListItem* third = Song(first, L"小幸运 - 田馥甄 (Live)");
  DoubleClickAt(MiddleOf(shortOne->GetRow()));
  // The short song may be over already on a busy machine.
  ASSERT_TRUE(duitest::PumpUntil(
      [&] { return Lists().GetPlayingSong() == shortOne || Lists().GetPlayingSong() == third; }));
  EXPECT_EQ(Misplaced(), "") << "the double-clicked song plays";
  ASSERT_TRUE(Plays(third));
  EXPECT_EQ(Misplaced(), "") << "the next song plays";

  CSongGroup* second = MakeList(L"第二个 列表 (Live 版)",
                                {L"晴天 - 周杰伦", L"A Song With Spaces (钢琴 版)"}, longFile_);
  EXPECT_TRUE(second->IsOpen()) << "the list songs are added to opens";
  EXPECT_EQ(Misplaced(), "") << "a second list added";
  OpenByClick(first);
  EXPECT_EQ(Misplaced(), "") << "the first list opened again";

  DeleteInMenu(Song(first, L"甜蜜蜜 - 邓丽君 (现场版)")->GetRow());
  EXPECT_EQ(Song(first, L"甜蜜蜜 - 邓丽君 (现场版)"), nullptr);
  EXPECT_EQ(Misplaced(), "") << "a row above the playing one deleted";

  DeleteInMenu(Song(first, L"小幸运 - 田馥甄 (Live)")->GetRow());
  ASSERT_TRUE(Plays(Song(first, L"光年之外 - 邓紫棋")));
  EXPECT_EQ(Misplaced(), "") << "the playing row deleted";

  DeleteInMenu(Song(first, L"后来 - 刘若英 (演唱会 版)")->GetRow());
  EXPECT_EQ(Song(first, L"后来 - 刘若英 (演唱会 版)"), nullptr);
  EXPECT_EQ(Misplaced(), "") << "a row below the playing one deleted";

  // "移动到", then the second of the other lists (the first is the default list).
  ChooseInSongMenu(Song(first, L"光年之外 - 邓紫棋")->GetRow(),
                   {VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN});
  ASSERT_NE(Song(second, L"光年之外 - 邓紫棋"), nullptr);
  ASSERT_TRUE(Plays(Song(second, L"晴天 - 周杰伦"))) << "the next list plays on";
  EXPECT_TRUE(second->IsOpen());
  EXPECT_EQ(Misplaced(), "") << "the playing row moved to the other list";

  for (CSongGroup* group : {first, second}) {
    OpenByClick(group);
    EXPECT_EQ(Misplaced(), "") << "a list opened by a click on its header";
  }

  // A double click where each row belongs plays that row; from the last, so each plays anew.
  for (int k = second->GetSongCount() - 1; k >= 0; --k) {
    CSongListItem* entry = second->GetSongAt(k);
    DoubleClickAt(PlaceOfRow(second, k));
    EXPECT_TRUE(Plays(entry)) << win32::ToUtf8(entry->GetInfo().NameInList);
    EXPECT_EQ(Misplaced(), "") << win32::ToUtf8(entry->GetInfo().NameInList) << " plays";
  }
}

// The pointer rests on a song while the list changes under it: the float panel goes with the row
// it covered, and comes back over the row the pointer meets next.
TEST_F(SongListRowsTest, TheFloatPanelGoesWhenItsRowMovesAway) {
  struct Case {
    const char* what;
    int songs;      // in the first list
    int shortSong;  // the one that ends soon
    int rest;       // the row the pointer rests on
  } cases[] = {
      {"the next song is in the other list, which opens", 3, 2, 0},
      {"the next song is below the pane, which scrolls to it", 20, 11, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = Lists().GetGroupCount() - 1; i >= 0; --i)
      Lists().ClearGroup(Lists().GetGroupAt(i));
    std::vector<std::wstring> names;
    for (int i = 0; i < c.songs; ++i)
      names.push_back(L"甜蜜蜜 - 邓丽君 (现场版 " + std::to_wstring(i + 1) + L")");
    CSongGroup* first = MakeList(L"今晚 的 歌单 (一)", names, longFile_);
    CSongGroup* second = MakeList(L"第二个 列表 (Live 版)", {L"晴天 - 周杰伦"}, longFile_);
    CSongListItem* ending = first->GetSongAt(c.shortSong);
    ending->GetInfo().LocalFilePath = win32::FromPath(shortFile_);
    CSongListItem* next =
        c.shortSong + 1 < c.songs ? first->GetSongAt(c.shortSong + 1) : second->GetSongAt(0);
    Lists().ExpandGroup(first, true);
    duitest::Drain();

    DuiLib::CControlUI* rested = first->GetSongAt(c.rest)->GetRow();
    const POINT at = MiddleOf(rested);
    RestAt(at);
    ASSERT_TRUE(Panel()->IsVisible());
    ASSERT_EQ(Panel()->GetTag(), reinterpret_cast<UINT_PTR>(rested));
    Lists().PlaySong(ending, true);
    ASSERT_TRUE(Plays(next));
    duitest::Drain();
    EXPECT_EQ(Misplaced(), "");
    EXPECT_FALSE(Panel()->IsVisible()) << "its row is no longer under it";

    // The pointer moves on: the panel covers the row it meets.
    RestAt(POINT{at.x + 20, at.y});
    if (Panel()->IsVisible()) {
      EXPECT_NE(Panel()->GetTag(), reinterpret_cast<UINT_PTR>(rested));
      EXPECT_EQ(Misplaced(), "");
    }
    frame_->StopPlaying();
  }
}

// A row the pane's edge cuts gets no panel: the panel lies over the window and would cover what
// lies beyond the pane.
TEST_F(SongListRowsTest, TheFloatPanelStaysInsideTheListPane) {
  std::vector<std::wstring> names;
  for (int i = 0; i < 20; ++i)
    names.push_back(L"后来 - 刘若英 (演唱会 " + std::to_wstring(i + 1) + L")");
  CSongGroup* group = MakeList(L"今晚 的 歌单 (一)", names, longFile_);
  Lists().ExpandGroup(group, true);
  frame_->GetPaintManager().UpdateLayout();
  const RECT pane = SongList()->GetPos();
  DuiLib::CControlUI* cut = nullptr;
  for (int i = 0; i < group->GetSongCount() && cut == nullptr; ++i) {
    const RECT rc = group->GetSongAt(i)->GetRow()->GetPos();
    if (rc.top < pane.bottom && rc.bottom > pane.bottom) cut = group->GetSongAt(i)->GetRow();
  }
  ASSERT_NE(cut, nullptr) << "a row the pane's bottom edge cuts";
  RestAt(OnScreen(POINT{cut->GetPos().left + 120, (cut->GetPos().top + pane.bottom) / 2}));
  EXPECT_EQ(Misplaced(), "");
  EXPECT_FALSE(Panel()->IsVisible());

  // The row above it, whole, has its panel.
  DuiLib::CControlUI* whole = group->GetSongAt(group->GetSongCount() - 1)->GetRow();
  for (int i = 1; i < group->GetSongCount(); ++i)
    if (group->GetSongAt(i)->GetRow() == cut) whole = group->GetSongAt(i - 1)->GetRow();
  RestAt(MiddleOf(whole));
  EXPECT_TRUE(duitest::PumpUntil([&] { return Panel()->IsVisible(); }));
  EXPECT_EQ(Misplaced(), "");
}

}  // namespace
