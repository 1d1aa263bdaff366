// The song lists' find panel on the real main window, driven by the display's pointer: it
// covers no song while open, a click anywhere outside it closes it, and the notice of a song
// passed over neither covers it nor lies under it.
#include <string>
#include <vector>

#include "SongList.h"
#include "SongListControls.h"

// Last: the X headers define short macro names.
#include "MainWindowOnDisplay.h"

namespace {

class FindPanelTest : public MainWindowOnDisplayTest<> {
 protected:
  void SetUp() override {
    MainWindowOnDisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Open();
    panel_ = Find(L"horSearchSongList");
    list_ = Find(L"listSongList");
    ASSERT_NE(panel_, nullptr);
    ASSERT_NE(list_, nullptr);
  }

  // A list with more songs than it shows at once.
  CSongGroup* MakeList() {
    std::vector<std::wstring> files;
    for (int i = 0; i < 18; ++i)
      files.push_back(L"邓紫棋 - 光年之外 " + std::to_wstring(i) + L".mp3");
    return MainWindowOnDisplayTest::MakeList(files);
  }

  // A left or right click, the pointer resting a little right of the control's left edge.
  void ClickOn(DuiLib::CControlUI* control, unsigned button = 1) {
    frame_->GetPaintManager().UpdateLayout();
    const RECT rc = control->GetPos();
    POINT at{std::min<LONG>(rc.left + 20, (rc.left + rc.right) / 2), (rc.top + rc.bottom) / 2};
    ClientToScreen(frame_->GetHWND(), &at);
    pointer_.MoveTo(at.x, at.y);
    duitest::Drain();
    pointer_.Button(button, true);
    pointer_.Button(button, false);
  }
  bool WaitShown(bool shown) {
    return duitest::PumpUntil([&] { return panel_->IsVisible() == shown; });
  }
  void OpenPanel() {
    ClickOn(Find(L"btnSearchSong"));
    ASSERT_TRUE(WaitShown(true));
  }
  int ListBottom() {
    frame_->GetPaintManager().UpdateLayout();
    return list_->GetPos().bottom;
  }
  int PanelTop() {
    frame_->GetPaintManager().UpdateLayout();
    return panel_->GetPos().top;
  }

  DuiLib::CControlUI* panel_ = nullptr;
  DuiLib::CControlUI* list_ = nullptr;
};

// Open, the panel sits below the list, and the wheel brings the last song whole into view above
// it; closed, the list has its height back.
TEST_F(FindPanelTest, TheOpenPanelCoversNoSong) {
  CSongGroup* group = MakeList();
  const int fullBottom = ListBottom();
  OpenPanel();
  EXPECT_LE(ListBottom(), PanelTop());
  const auto lastShown = [&] {
    const int panelTop = PanelTop();
    const RECT last = group->GetSongAt(group->GetSongCount() - 1)->GetRow()->GetPos();
    return last.bottom <= panelTop && last.top >= list_->GetPos().top;
  };
  ASSERT_FALSE(lastShown());
  auto* songs = static_cast<DuiLib::CSongList*>(list_);
  POINT middle{(list_->GetPos().left + list_->GetPos().right) / 2,
               (list_->GetPos().top + list_->GetPos().bottom) / 2};
  ClientToScreen(frame_->GetHWND(), &middle);
  pointer_.MoveTo(middle.x, middle.y);
  // Each turn scrolls on a timer until it slows to a stop.
  for (int turn = 0; turn < 40 && !lastShown(); ++turn) {
    pointer_.Button(5, true);
    pointer_.Button(5, false);
    ASSERT_TRUE(duitest::PumpUntil([&] { return songs->GetWheelTotal() != 0; }));
    ASSERT_TRUE(duitest::PumpUntil([&] { return songs->GetWheelTotal() == 0; }));
  }
  EXPECT_TRUE(lastShown()) << "the last song shows above the panel";

  ClickOn(Find(L"btnSearchSongList"));
  ASSERT_TRUE(WaitShown(false));
  EXPECT_EQ(ListBottom(), fullBottom);
}

// A click in the panel's box keeps it; a left click on a song or a right click on the play bar
// closes it, the click doing its own work too; the toggle closes it once.
TEST_F(FindPanelTest, AClickOutsideThePanelClosesIt) {
  CSongGroup* group = MakeList();
  CMgrSongList& lists = frame_->GetSongListManager();
  OpenPanel();
  auto* edit = Find(L"edtSearchSongList");
  ClickOn(edit);
  EXPECT_TRUE(duitest::PumpUntil([&] { return std::wstring(edit->GetText()).empty(); }))
      << "the box takes the focus and drops its placeholder";
  EXPECT_TRUE(panel_->IsVisible());

  CSongListItem* song = group->GetSongAt(2);
  ClickOn(song->GetRow());
  EXPECT_TRUE(WaitShown(false));
  EXPECT_TRUE(duitest::PumpUntil([&] { return lists.GetContextSong() == song; }))
      << "the click selected the song";

  OpenPanel();
  ClickOn(Find(L"txtSongName"), 3);
  EXPECT_TRUE(WaitShown(false)) << "a right click outside closes it too";

  OpenPanel();
  ClickOn(Find(L"btnSearchSong"));
  EXPECT_TRUE(WaitShown(false));
  duitest::Drain();
  EXPECT_FALSE(panel_->IsVisible()) << "one click, closed once";
}

// With the panel open, a song whose file is gone is passed over: its notice takes its own place
// at the foot of the pane, the panel and the list move up above it, and the box still takes a
// click along its lower edge.
TEST_F(FindPanelTest, ThePanelAndTheNoticeOfASongPassedOverCoverNeitherEachOtherNorASong) {
  CMgrSongList& lists = frame_->GetSongListManager();
  CSongGroup* group = lists.GetOrCreateGroup(L"我的 最爱 歌单 (Live)");
  for (int i = 0; i < 18; ++i) {
    SongItemInfo song(L"不在了 的 歌 " + std::to_wstring(i) + L".mp3", L"CD" + std::to_wstring(i));
    song.GroupKey = group->GetKey();
    song.IsLocalMusic = true;
    song.LocalFilePath = L"/不在了/" + song.FileName;
    song.SetDerivedNames(L"/tmp");
    lists.AddSong(song);
  }
  frame_->SelectSongListTab();
  lists.ExpandGroup(group, true);
  duitest::Drain();
  OpenPanel();
  DuiLib::CControlUI* notice = Find(L"txtPlayNotice");
  ASSERT_NE(notice, nullptr);
  lists.PlaySong(group->GetSongAt(17), false);
  ASSERT_TRUE(duitest::PumpUntil([&] { return notice->IsVisible(); }));
  ASSERT_TRUE(panel_->IsVisible());

  frame_->GetPaintManager().UpdateLayout();
  const RECT said = notice->GetPos(), box = panel_->GetPos(), songs = list_->GetPos();
  RECT both{};
  EXPECT_FALSE(IntersectRect(&both, &said, &box))
      << "notice " << said.top << "-" << said.bottom << ", panel " << box.top << "-" << box.bottom;
  EXPECT_LE(songs.bottom, box.top);
  EXPECT_LE(songs.bottom, said.top);
  // The display shows the box whole: none of the notice's ground over it.
  DuiLib::CControlUI* edit = Find(L"edtSearchSongList");
  ASSERT_TRUE(duitest::PumpUntil([&] {
    const testsupport::WindowShot shot(frame_->GetHWND(), 1000, 700);
    return shot.Count(edit->GetPos(), 0x3A2F26) == 0 && shot.Count(said, 0x3A2F26) > 0;
  })) << "the box under the notice";

  const RECT rc = edit->GetPos();
  POINT at{(rc.left + rc.right) / 2, rc.bottom - 3};
  ClientToScreen(frame_->GetHWND(), &at);
  pointer_.MoveTo(at.x, at.y);
  pointer_.Button(1, true);
  pointer_.Button(1, false);
  EXPECT_TRUE(duitest::PumpUntil([&] { return std::wstring(edit->GetText()).empty(); }))
      << "the box takes the click along its lower edge";
  EXPECT_TRUE(panel_->IsVisible());
}

}  // namespace
