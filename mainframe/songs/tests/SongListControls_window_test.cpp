/*
 * Tests the song list's rows, group headers, wheel scrolling, find panel and local file import
 * through the SongListTest fixture, which provides mgr, window, host, dir and the Add, Online,
 * Rows, Context and Restart helpers. Events are built by Event and passed straight to a control's
 * Event method. window->seen collects the notification names the controls send, and it is cleared
 * before each check. Folder and file dialogs are replaced by hooks that are set just before a call
 * and cleared just after it. Imports run asynchronously and are awaited with duitest::PumpUntil.
 */
#include "SongListControls.h"

#include <gtest/gtest.h>

#include "SongListFixture.h"
#include "win32/CommDlg.h"
#include "win32/Folders.h"
#include "win32/Format.h"
#include "win32/Path.h"

namespace {

using DuiLib::TEventUI;
using songtest::SongListTest;
using Names = std::vector<std::wstring>;

// Only the type, mouse point and wParam are set; every other field keeps TEventUI's default.
TEventUI Event(int type, POINT at, WPARAM wParam = 0) {
  TEventUI event;
  event.Type = type;
  event.ptMouse = at;
  event.wParam = wParam;
  return event;
}

// Centre of a rectangle by integer division, e.g. {0, 0, 10, 5} gives (5, 2).
POINT At(const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

TEST(SongRowValuesTest, QualityDurationColourAndIcon) {
  const struct {
    int bitrate;
    bool high;
  } qualities[] = {{128, false},   {320, true},     {300, false},  {31999, true},
                   {320000, true}, {300000, false}, {300001, true}};
  for (const auto& q : qualities) EXPECT_EQ(IsHighQualityBitrate(q.bitrate), q.high) << q.bitrate;
  // Durations are in milliseconds and cut down to whole seconds: 245999 ms is 245 s, so 04:05
  // rather than 04:06.
  EXPECT_EQ(FormatSongDuration(0), L"00:00");
  EXPECT_EQ(FormatSongDuration(245999), L"04:05");

  const std::filesystem::path dir = testsupport::MakeTempDir("rowvalues");
  testsupport::WriteFile(dir / "here.mp3", "x");
  const std::wstring here = win32::FromPath(dir / "here.mp3");
  const std::wstring gone = win32::FromPath(dir / "gone.mp3");
  const struct {
    bool local;
    const std::wstring& path;
    DWORD colour;
    int icon;
  } rows[] = {{true, here, kSongColorNormal, 0},
              {true, gone, kSongColorMissing, 0},
              {false, gone, kSongColorNormal, 1},
              {false, here, kSongColorNormal, 0}};
  // Only a local song whose file is gone gets the missing colour, and only an online song with no
  // file at LocalFilePath gets icon 1.
  for (const auto& r : rows) {
    SongItemInfo song(L"a.mp3", L"AA");
    song.IsLocalMusic = r.local;
    song.LocalFilePath = r.path;
    EXPECT_EQ(SongRowTextColor(song), r.colour);
    EXPECT_EQ(SongRowIconKind(song), r.icon);
  }
}

TEST_F(SongListTest, RowsShowCutNamesProgressAndTheQualityMark) {
  SongItemInfo song = Online(L"an exceptionally long song name here", L"AA");
  song.Bitrate = 320;
  song.Duration = 61000;
  CSongListItem* entry = mgr->AddSong(song);
  DuiLib::CSongItemDataUI* row = entry->GetRow();
  // The shown name is cut to 26 characters plus "...", while NameInList keeps the full text.
  EXPECT_EQ(row->GetShownName(), L"an exceptionally long song...") << "26 bytes and ...";
  EXPECT_EQ(entry->GetInfo().NameInList, L"an exceptionally long song name here");
  EXPECT_TRUE(row->HasQualityMark());
  EXPECT_EQ(row->GetDurationText(), L"01:01");
  // Values outside 0 to 99 reach the row unchanged.
  for (int progress : {-1, 42, 101}) {
    entry->SetDownloadPercent(progress);
    EXPECT_EQ(row->GetProgress(), progress);
  }
  // Waiting for a download changes only the row's progress to -1. The record keeps 101 from the
  // last SetDownloadPercent.
  entry->MarkWaitingDownload();
  EXPECT_EQ(row->GetProgress(), -1);
  EXPECT_EQ(entry->GetInfo().DownloadPercent, 101) << "only the row changes";
  duitest::Drain();
  const auto hover = [&](POINT at) {
    TEventUI event = Event(DuiLib::UIEVENT_MOUSEHOVER, at);
    row->Event(event);
    return std::wstring(row->GetToolTip());
  };
  EXPECT_EQ(hover(At(row->GetQualityMarkRect())), L"高品音质 320kbps");
  EXPECT_EQ(hover(POINT{row->GetPos().left + 50, row->GetPos().top + 5}), L"");
  // A change made to the record through GetInfo reaches the row only after RefreshInfo.
  entry->GetInfo().Bitrate = 128;
  entry->RefreshInfo();
  EXPECT_FALSE(row->HasQualityMark());
  EXPECT_EQ(hover(At(row->GetQualityMarkRect())), L"") << "no mark, no tip";

  CSongGroup* group = mgr->GetOrCreateGroup(L"一二三四五六七八九十一二三");
  // Eleven Chinese characters take two bytes each in code page 936, giving the 22 bytes before
  // "...".
  EXPECT_EQ(group->GetHeader()->GetShownName(), L"一二三四五六七八九十一...")
      << "22 bytes of code page 936 and ...";
  EXPECT_EQ(group->GetName(), L"一二三四五六七八九十一二三");
}

TEST_F(SongListTest, RowsAndHeadersReportTheirClicks) {
  CSongListItem* entry = Add(L"a", L"AA");
  CSongListItem* other = Add(L"b", L"BB");
  duitest::Drain();
  DuiLib::CSongItemDataUI* row = entry->GetRow();
  const auto press = [](DuiLib::CControlUI* control, POINT at) {
    TEventUI down = Event(DuiLib::UIEVENT_BUTTONDOWN, at);
    control->Event(down);
    TEventUI up = Event(DuiLib::UIEVENT_BUTTONUP, at);
    control->Event(up);
  };
  const POINT onPlay = At(row->GetPlayButtonRect());
  const POINT onDelete = At(row->GetDeleteButtonRect());
  // This point is inside the row but away from both buttons, so it counts as a press on the name.
  const POINT onName{row->GetPos().left + 100, row->GetPos().top + 10};

  window->seen.clear();
  press(row, onPlay);
  // Before a mouse-enter event the row's buttons are hidden, so a press on the play button
  // notifies nothing.
  EXPECT_TRUE(window->seen.empty()) << "buttons are hidden until the mouse enters";
  TEventUI enter = Event(DuiLib::UIEVENT_MOUSEENTER, onName);
  row->Event(enter);
  EXPECT_TRUE(row->AreButtonsShown());
  const struct {
    int type;
    POINT at;
    Names seen;
  } clicks[] = {{0, onPlay, {L"song_play:"}},
                {0, onDelete, {L"song_del:"}},
                {DuiLib::UIEVENT_DBLCLICK, onName, {L"song_dbclick:"}},
                {DuiLib::UIEVENT_DBLCLICK, onDelete, {}},
                {DuiLib::UIEVENT_RBUTTONDOWN, onName, {L"song_rbtn:"}}};
  // Type 0 means a full press, down then up. Other types are sent as a single event. A double
  // click on the delete button notifies nothing.
  for (const auto& c : clicks) {
    window->seen.clear();
    if (c.type == 0) {
      press(row, c.at);
    } else {
      TEventUI event = Event(c.type, c.at);
      row->Event(event);
    }
    EXPECT_EQ(window->Seen(), c.seen) << (c.seen.empty() ? L"none" : c.seen.front());
  }
  // The last event in the table was a right button down, which selects the row, hides its buttons
  // and makes entry the manager's context song.
  EXPECT_TRUE(row->IsSelected()) << "a right click selects";
  EXPECT_FALSE(row->AreButtonsShown());
  EXPECT_EQ(mgr->GetContextSong(), entry);

  press(other->GetRow(),
        POINT{other->GetRow()->GetPos().left + 100, other->GetRow()->GetPos().top + 10});
  EXPECT_TRUE(other->GetRow()->IsSelected());
  EXPECT_FALSE(row->IsSelected()) << "one selected row";

  // The playing row shows no buttons when hovered.
  mgr->PlaySong(entry, false);
  // Leaving and entering again makes the row recheck its hover state now that the song is playing.
  TEventUI leave = Event(DuiLib::UIEVENT_MOUSELEAVE, onName);
  row->Event(leave);
  row->Event(enter);
  EXPECT_FALSE(row->AreButtonsShown());

  DuiLib::CGroupItemDataUI* header = entry->GetGroup()->GetHeader();
  window->seen.clear();
  press(header, At(header->GetMenuButtonRect()));
  press(header, POINT{header->GetPos().left + 50, header->GetPos().top + 10});
  TEventUI right = Event(DuiLib::UIEVENT_RBUTTONDOWN,
                         POINT{header->GetPos().left + 50, header->GetPos().top + 10});
  // This header receives a menu-button press, a plain press and a right press, in that order.
  header->Event(right);
  // A press on the header tells "itemclick" first, as every list element does; a right press
  // makes the header the list's selected row.
  EXPECT_EQ(window->Seen(),
            (Names{L"group_menu:", L"itemclick:", L"group_expand:", L"group_rbtn:"}));
  EXPECT_EQ(DuiLib::CSongList::GetSelectedRow(), header);
  EXPECT_FALSE(other->GetRow()->IsSelected()) << "one selected row";
}

TEST_F(SongListTest, TheWheelAcceleratesUpToAHundredAndStopsAtTheTop) {
  for (int i = 0; i < 40; ++i) Add(L"song" + std::to_wstring(i), L"A" + std::to_wstring(i));
  duitest::Drain();
  DuiLib::CSongList* list = List();
  ASSERT_GT(list->GetScrollRange().cy, 0);
  const auto wheel = [&](WPARAM code) {
    TEventUI event = Event(DuiLib::UIEVENT_SCROLLWHEEL, POINT{10, 10}, code);
    list->Event(event);
  };
  const struct {
    WPARAM code;
    int speed;
    unsigned total;
  } turns[] = {
      {SB_LINEDOWN, -8, 10}, {SB_LINEDOWN, -16, 20}, {SB_LINEDOWN, -24, 20}, {SB_LINEUP, -12, 15}};
  for (const auto& t : turns) {
    wheel(t.code);
    EXPECT_EQ(list->GetWheelSpeed(), t.speed);
    EXPECT_EQ(list->GetWheelTotal(), t.total);
  }
  for (int i = 0; i < 30; ++i) wheel(SB_LINEDOWN);
  // Thirty more downward turns stop the speed at -100.
  EXPECT_EQ(list->GetWheelSpeed(), -100);

  // Each timer step moves the list down by the momentum, until it runs out.
  const auto tick = [&] {
    // wParam carries the list's wheel timer id, which marks the timer event as a wheel step.
    TEventUI timer = Event(DuiLib::UIEVENT_TIMER, POINT{0, 0}, DuiLib::CSongList::kWheelTimerId);
    list->Event(timer);
  };
  tick();
  const int moved = list->GetScrollPos().cy;
  EXPECT_GT(moved, 0);
  // The 200-tick bound makes a momentum that never runs out fail the test instead of hanging it.
  for (int i = 0; i < 200 && list->GetWheelSpeed() != 0; ++i) tick();
  EXPECT_EQ(list->GetWheelTotal(), 0u);

  // At the top, a turn up has nowhere to go: the first step ends it.
  list->SetScrollPos(SIZE{0, 0});
  wheel(SB_LINEUP);
  tick();
  EXPECT_EQ(list->GetWheelSpeed(), 0);
  EXPECT_EQ(list->GetScrollPos().cy, 0);
}

TEST_F(SongListTest, TheFindPanelListsFileNamesCaseBlindAndAtMostFourteen) {
  for (int i = 0; i < 20; ++i) {
    SongItemInfo song = Online(L"shown" + std::to_wstring(i), L"H" + std::to_wstring(i));
    song.FileName = L"Hit Song " + std::to_wstring(i) + L".mp3";
    mgr->AddSong(song);
  }
  SongItemInfo abc = Online(L"renamed", L"ABC1");
  abc.FileName = L"abc.mp3";
  mgr->AddSong(abc);
  CSongListSearchBar& bar = mgr->GetSearchBar();
  mgr->ToggleSearchBar();
  ASSERT_TRUE(bar.IsShown());
  auto* edit = window->Find<DuiLib::CEditUI>(L"edtSearchSongList");
  // The placeholder text stays until the edit gets focus, and focus clears it.
  EXPECT_EQ(std::wstring(edit->GetText()), L"查找列表歌曲");
  mgr->OnSearchEditFocus(edit);
  EXPECT_EQ(std::wstring(edit->GetText()), L"");

  const struct {
    const wchar_t* typed;
    size_t matches;
    int children;
  } searches[] = {{L"hit SONG", 20, 15}, {L"ABC", 1, 1}, {L"mp3", 0, 0}, {L"renamed", 0, 0}};
  DuiLib::CVerticalLayoutUI* results = bar.GetResultPanel();
  for (const auto& s : searches) {
    edit->SetText(s.typed);
    mgr->OnSearchTextChanged(edit);
    EXPECT_EQ(results->GetCount(), s.children) << s.typed;
    // The match list is checked only where something matched.
    if (s.matches > 0) {
      EXPECT_EQ(bar.GetMatches().size(), s.matches) << s.typed;
    }
    EXPECT_EQ(results->IsVisible(), s.children > 0) << s.typed;
  }
  edit->SetText(L"hit");
  mgr->OnSearchTextChanged(edit);
  EXPECT_EQ(results->GetFixedHeight(), 362);
  // The fifteenth child is the notice that there are too many results.
  EXPECT_EQ(std::wstring(results->GetItemAt(14)->GetText()), L"(太多结果啦，请输入详细点哦)");
  EXPECT_EQ(std::wstring(results->GetItemAt(0)->GetText()), L"shown0")
      << "buttons show the name in list";

  // A result opens its list and selects the entry; the panel hides.
  CSongListItem* first = bar.GetMatches()[0];
  // Clicking a result makes it the context song, hides the panel, empties it and restores the
  // placeholder. A control that is not a result returns false.
  EXPECT_TRUE(mgr->OnSearchResultClick(results->GetItemAt(0)));
  EXPECT_EQ(mgr->GetContextSong(), first);
  EXPECT_FALSE(bar.IsShown());
  EXPECT_EQ(results->GetCount(), 0);
  EXPECT_EQ(std::wstring(edit->GetText()), L"查找列表歌曲");
  EXPECT_FALSE(mgr->OnSearchResultClick(edit));
}

TEST_F(SongListTest, ClicksOutsideTheFindPanelHideIt) {
  Add(L"abc", L"AA");
  duitest::Drain();
  CSongListSearchBar& bar = mgr->GetSearchBar();
  const auto screen = [&](const wchar_t* name, int dy) {
    const RECT rc = window->Find(name)->GetPos();
    // The point is 2 px inside the control's top-left corner, plus dy, turned into screen
    // coordinates for OnMouseDown.
    POINT pt{rc.left + 2, rc.top + 2 + dy};
    ClientToScreen(window->GetHWND(), &pt);
    return pt;
  };
  // The right button is held down for the table. The last check releases it, and then a click on
  // the list leaves the panel shown.
  win32::PressKeyForTest(VK_RBUTTON, true);
  const struct {
    bool withResults;
    const wchar_t* control;
    int dy;
    bool hides;
  } clicks[] = {
      {false, L"horSearchSongList", 0, false}, {false, L"listSongList", 0, true},
      {false, L"btnSearchSong", 0, false},     {true, L"horSearchSongList", 0, false},
      {true, L"verSearchResult", 0, false},    {true, L"listSongList", 0, true},
  };
  auto* edit = window->Find<DuiLib::CEditUI>(L"edtSearchSongList");
  for (const auto& c : clicks) {
    bar.Show();
    edit->SetText(c.withResults ? L"abc" : L"");
    mgr->OnSearchTextChanged(edit);
    duitest::Drain();
    // The panel's state is confirmed before the click, so each case tests the click alone.
    ASSERT_EQ(bar.GetResultPanel()->IsVisible(), c.withResults);
    mgr->OnMouseDown(screen(c.control, c.dy), &window->pm, nullptr);
    EXPECT_EQ(!bar.IsShown(), c.hides) << c.control << " results " << c.withResults;
  }
  bar.Show();
  win32::PressKeyForTest(VK_RBUTTON, false);
  mgr->OnMouseDown(screen(L"listSongList", 0), &window->pm, nullptr);
  EXPECT_TRUE(bar.IsShown()) << "no button down";
}

TEST_F(SongListTest, LocalFilesBecomeRecordsAndTheScanTakesOnlyAcceptedNames) {
  const std::filesystem::path music = dir / "music";
  std::filesystem::create_directories(music / "deep");
  testsupport::WriteFile(music / "one.mp3", "first song bytes");
  testsupport::WriteFile(music / "deep" / "two.wav", "second");
  testsupport::WriteFile(music / "SONG.MP3", "upper");
  testsupport::WriteFile(music / "x.flac", "flac");
  testsupport::WriteFile(music / "empty.mp3", "");
  const std::wstring one = win32::FromPath(music / "one.mp3");
  // The high value exceeds 32 bits, and the record keeps the low 32: 0x100000000 + 183000 gives
  // 183000.
  host.durations[one] = 0x100000000LL + 183000;

  SongItemInfo record;
  ASSERT_TRUE(BuildLocalSongRecord(one, 7, &host, record));
  EXPECT_EQ(record.FileName, L"one.mp3");
  EXPECT_EQ(record.SourceFileName, L"one.mp3");
  EXPECT_EQ(record.NameInList, L"one");
  // "first song bytes" is 16 bytes long.
  EXPECT_EQ(record.FileSize, 16);
  EXPECT_EQ(record.Duration, 183000) << "the low 32 bits";
  EXPECT_EQ(record.MusicFileHash, L"a462fd19c8dc63b5412b7d322e299117");
  EXPECT_TRUE(record.IsLocalMusic);
  EXPECT_EQ(record.LocalFilePath, one);
  EXPECT_EQ(record.GroupKey, 7);
  EXPECT_FALSE(BuildLocalSongRecord(win32::FromPath(music / "empty.mp3"), 1, &host, record))
      << "no content, no hash: it would share one data key with every such file";

  win32::SetFolderChooser([&](HWND, const std::wstring&) -> std::optional<std::wstring> {
    return win32::FromPath(music);
  });
  mgr->AddLocalFolderToCurrentGroup();
  win32::SetFolderChooser(nullptr);
  ASSERT_TRUE(duitest::PumpUntil([&] { return !mgr->IsImporting(); })) << "files read";
  // Only one.mp3 and deep/two.wav are taken. SONG.MP3, x.flac and the empty file are not, and the
  // song from the deeper folder comes first.
  EXPECT_EQ(Rows(1), (Names{L"two", L"one"})) << "name order, deeper folders included";
  EXPECT_EQ(mgr->GetContextSong()->GetInfo().NameInList, L"two") << "the first is selected";

  // Dropped: the same file again adds nothing; a path that is not there is skipped.
  mgr->AddDroppedFiles({one, win32::FromPath(music / "nothere.mp3")});
  ASSERT_TRUE(duitest::PumpUntil([&] { return !mgr->IsImporting(); })) << "files read";
  EXPECT_EQ(Rows(1), (Names{L"two", L"one"}));
  EXPECT_EQ(mgr->GetContextSong()->GetInfo().LocalFilePath, one);

  win32::FileDialogRequest asked;
  win32::SetFileDialogResponder([&](const win32::FileDialogRequest& request) {
    asked = request;
    return std::vector<std::wstring>{one, win32::FromPath(music / "nothere.mp3")};
  });
  CSongGroup* other = mgr->GetOrCreateGroup(L"other");
  Context(other);
  mgr->AddLocalFilesToContextGroup(nullptr);
  win32::SetFileDialogResponder(nullptr);
  ASSERT_TRUE(duitest::PumpUntil([&] { return !mgr->IsImporting(); })) << "files read";
  EXPECT_EQ(asked.defaultExt, L"mp3");
  EXPECT_EQ(asked.filters.size(), 8u);
  EXPECT_NE(asked.flags & OFN_ALLOWMULTISELECT, 0u);
  // A file already in one list is still added to another.
  EXPECT_EQ(Rows(other->GetKey()), Names{L"one"}) << "the same file in another list";
}

// Closing while a folder is read stops the worker; what was added is stored whole.
TEST_F(SongListTest, ClosingDuringAnImportKeepsWhatWasAdded) {
  const std::filesystem::path music = dir / "很多 歌";
  std::filesystem::create_directories(music);
  Names all;
  for (int i = 0; i < 40; ++i) {
    const std::wstring name = win32::FormatWide(L"歌 %02d", i);
    // Each file gets 4096 copies of its own byte, so the contents differ.
    testsupport::WriteFile(music / (win32::ToUtf8(name) + ".mp3"), std::string(4096, char(i)));
    all.push_back(name);
  }
  win32::SetFolderChooser([&](HWND, const std::wstring&) -> std::optional<std::wstring> {
    return win32::FromPath(music);
  });
  mgr->AddLocalFolderToCurrentGroup();
  win32::SetFolderChooser(nullptr);
  // Restart is called once the first song has arrived, while the import is still running.
  ASSERT_TRUE(duitest::PumpUntil([&] { return mgr->GetCurrentGroup()->GetSongCount() > 0; }));
  Restart();
  const Names stored = Rows(1);
  ASSERT_GE(stored.size(), 1u);
  ASSERT_LE(stored.size(), all.size());
  // Whatever was stored is a prefix of the forty names in their order.
  EXPECT_EQ(stored, Names(all.begin(), all.begin() + stored.size())) << "in order, none torn";
  EXPECT_FALSE(mgr->IsImporting());
}

TEST_F(SongListTest, RecordingsGoToTheirOwnListMadeOnce) {
  mgr->GetOrCreateGroup(L"second");
  const std::filesystem::path rec = dir / "20260101120000.mp3";
  testsupport::WriteFile(rec, "recorded");
  testsupport::WriteFile(dir / "b.mp3", "recorded again");
  CSongListItem* first = mgr->AddRecording(win32::FromPath(rec));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetGroup()->GetName(), L"我的录音");
  // The recordings list is created with key 3.
  EXPECT_EQ(first->GetGroup()->GetKey(), 3);
  CSongListItem* second = mgr->AddRecording(win32::FromPath(dir / "b.mp3"));
  EXPECT_EQ(second->GetGroup(), first->GetGroup());
  // The second recording made no further list, leaving three in all.
  EXPECT_EQ(mgr->GetGroupCount(), 3);
}

}  // namespace
