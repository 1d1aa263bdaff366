/*
 * Drives the song list manager through the fixture's window, list control and database, and checks
 * what the user sees, what the host player is told and what ends up stored. Each test builds lists
 * with Add, which takes a shown name, a hash and a list key (list 1 when the key is left out). It
 * then acts through the manager's context, rename, play and delete calls and reads back rows,
 * headers, message boxes and host calls. An entry's data key is the list key, an underscore and
 * the hash, so one key names one entry. Restart reopens the manager on the same file, so checks
 * made after it read what was stored.
 */
#include "MgrSongList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <set>
#include <thread>

#include "SongListFixture.h"
#include "win32/Format.h"
#include "win32/Path.h"

namespace {

using songtest::SongListTest;
using Names = std::vector<std::wstring>;

// A fresh database holds one list, the default "默认列表". The background row sits at index 0 of the
// control and carries the hint image until a song arrives, when its image becomes empty.
TEST_F(SongListTest, AnEmptyDatabaseShowsTheHintUntilTheFirstSong) {
  ASSERT_EQ(GroupNames(), Names{L"默认列表"});
  EXPECT_STREQ(mgr->GetModel().GetBackground()->GetBkImage(), L"innerskin\\list_init_icon.png");
  // Every walk over the control's children later starts at 1 because of this background row.
  EXPECT_EQ(List()->GetItemAt(0), mgr->GetModel().GetBackground());
  Add(L"a", L"AA");
  EXPECT_STREQ(mgr->GetModel().GetBackground()->GetBkImage(), L"");
  mgr->RemoveContextSong();  // nothing selected: nothing happens
  EXPECT_EQ(Rows(1), Names{L"a"});
}

// Identity is the data key, not the shown name. Adding hash AA again to list 1 returns the entry
// already there, and it keeps its name "a". The same hash in list 2 is a second, separate entry.
TEST_F(SongListTest, TheSameSongIsOneEntryPerListAndSurvivesARestart) {
  CSongGroup* second = mgr->GetOrCreateGroup(L"第二");
  // The default list holds key 1, so the next list created gets key 2.
  ASSERT_EQ(second->GetKey(), 2);
  CSongListItem* first = Add(L"a", L"AA");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Add(L"again", L"AA"), first) << "same data key: the existing entry";
  CSongListItem* other = Add(L"a", L"AA", 2);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, first);
  // Key 9 names no list, so the song is refused with nullptr instead of creating a list.
  EXPECT_EQ(Add(L"nowhere", L"BB", 9), nullptr) << "no such list";
  EXPECT_EQ(Rows(1), Names{L"a"});
  EXPECT_EQ(Rows(2), Names{L"a"});
  EXPECT_EQ(mgr->FindSongByDataKey(L"2_AA"), other);
  EXPECT_EQ(mgr->FindSongInGroup(L"1_AA", 1), first);
  // The header's count text is the list's entry count in brackets. The repeated add of AA did not
  // raise it past 1.
  EXPECT_EQ(first->GetGroup()->GetHeader()->GetCountText(), L"[1]");

  // Everything after this line reads the reopened store: list names and order, shown names, and
  // the rule that the first list starts open.
  Restart();
  EXPECT_EQ(GroupNames(), (Names{L"默认列表", L"第二"}));
  ASSERT_NE(mgr->FindSongByDataKey(L"1_AA"), nullptr);
  EXPECT_EQ(mgr->FindSongByDataKey(L"1_AA")->GetRow()->GetShownName(), L"a");
  EXPECT_TRUE(mgr->GetGroupAt(0)->IsOpen()) << "the first list opens at start";
}

// Hashes that differ only beyond ASCII (a mark, a character beyond the 16-bit range, one that
// a lossy conversion would turn into "?") are different songs, in the lists and after a restart.
TEST_F(SongListTest, HashesThatDifferBeyondAsciiAreDifferentSongs) {
  // Each hash differs from another one only in a character that a narrowing or lossy conversion
  // would merge. The 300-character hash checks that long keys are kept whole.
  const std::vector<std::pair<std::wstring, std::wstring>> songs = {
      {L"é", L"hash é"},
      {L"è", L"hash è"},
      {L"question", L"hash ?"},
      {L"note", L"\U0001F3B5 歌"},
      {L"note 2", L"\U0001F3B6 歌"},
      {L"long", std::wstring(300, L'歌')},
  };
  for (const auto& [name, hash] : songs) ASSERT_NE(Add(name, hash), nullptr) << name;
  // Pass 0 checks the entries as added, then restarts. Pass 1 checks the reloaded entries. The
  // restart at the end of pass 1 only reopens the store again.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "added" : "after a restart");
    EXPECT_EQ(Rows(1).size(), songs.size());
    for (const auto& [name, hash] : songs) {
      // The data key is built by hand as "1_" plus the hash, the same form the manager uses for
      // list 1.
      CSongListItem* entry = mgr->FindSongByDataKey(L"1_" + hash);
      ASSERT_NE(entry, nullptr) << name;
      EXPECT_EQ(entry->GetRow()->GetShownName(), name);
      EXPECT_EQ(mgr->FindSongInGroup(L"1_" + hash, 1), entry);
    }
    Restart();
  }
  // Texts a byte-per-character key would confuse, each told apart.
  const std::pair<std::wstring, std::wstring> apart[] = {
      {L"1_\x80", L"1_\x01"}, {L"1_\x100", L"1_\x80\x02"}, {L"1_\x4E2D", L"1_\x2D"}};
  // SongIndexKey must map each pair to two different keys. Any per-byte or truncated encoding
  // would make at least one pair collide.
  for (const auto& [a, b] : apart) EXPECT_NE(SongIndexKey(a), SongIndexKey(b));
}

// A new list's name takes the lowest unused number. With 1 and 3 taken, the name is 新建列表2. Its key
// is one past the largest key in use, 3 + 1 = 4. Neither value comes from a running counter.
TEST_F(SongListTest, NewListsTakeTheFirstFreeNumberAndTheNextKey) {
  mgr->GetOrCreateGroup(L"新建列表1");
  CSongGroup* third = mgr->GetOrCreateGroup(L"新建列表3");
  ASSERT_EQ(third->GetKey(), 3);
  mgr->NewGroup();
  // NewGroup appends at the end, so the made list is at index 3, after the default, 新建列表1 and
  // 新建列表3.
  CSongGroup* made = mgr->GetGroupAt(3);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetName(), L"新建列表2");
  EXPECT_EQ(made->GetKey(), 4);
  EXPECT_TRUE(made->IsOpen());
  EXPECT_EQ(DuiLib::CGroupItemDataUI::GetRenaming(), made->GetHeader()) << "rename box opens";
  EXPECT_EQ(made->GetHeader()->GetRenameText(), L"新建列表2");
  // Null arguments close the rename box opened by NewGroup, leaving the name unchanged, before the
  // list is deleted.
  mgr->CommitRename(nullptr, nullptr);

  // The largest key, deleted, is taken again by the next list.
  Context(made);
  // The list is empty, so no confirmation box is shown. Deleting key 4 leaves 3 as the largest
  // key, and the next list is given 4 again.
  mgr->DeleteContextGroup(nullptr);
  EXPECT_TRUE(boxes.empty()) << "an empty list goes without a question";
  EXPECT_EQ(mgr->GetOrCreateGroup(L"again")->GetKey(), 4);
  // The stored rows are read straight from the database, key and name, in key order.
  EXPECT_EQ(StoredGroups(),
            (std::vector<std::pair<int, std::wstring>>{
                {1, L"默认列表"}, {2, L"新建列表1"}, {3, L"新建列表3"}, {4, L"again"}}));
}

TEST_F(SongListTest, HeaderClicksToggleTheirListAndCloseTheOthers) {
  CSongGroup* first = mgr->GetGroupAt(0);
  CSongGroup* second = mgr->GetOrCreateGroup(L"second");
  CSongListItem* a = Add(L"a", L"AA");
  CSongListItem* b = Add(L"b", L"BB", 2);
  // Each step is one header click and the open state both lists must show afterwards. Opening one
  // list closes the other, and clicking an open list closes it.
  const struct {
    CSongGroup* clicked;
    bool firstOpen, secondOpen;
  } steps[] = {
      {first, true, false}, {first, false, false}, {second, false, true}, {first, true, false}};
  // Adding b to list 2 opened list 2 and closed list 1. That is why the first click opens list 1.
  ASSERT_TRUE(second->IsOpen()) << "adding a song opens its list";
  for (const auto& step : steps) {
    // As the main window takes a click: the press's "itemclick" flips the list, the release's
    // "group_expand" leaves it the only one open.
    DuiLib::CGroupItemDataUI* header = step.clicked->GetHeader();
    const auto node = DuiLib::CSongList::NodeOfRow(header);
    ASSERT_TRUE(node && List()->CanExpandNode(*node));
    // The control flips the node on the press. The manager's handler then runs on the release and
    // closes every other list. Both calls are needed to reproduce one click.
    List()->SetNodeExpanded(*node, !node->expanded);
    mgr->OnGroupExpandClick(header);
    EXPECT_EQ(first->IsOpen(), step.firstOpen);
    EXPECT_EQ(second->IsOpen(), step.secondOpen);
    EXPECT_EQ(first->GetHeader()->IsOpen(), step.firstOpen);
    // A row's visibility follows its list's open state, checked for one row in each list.
    EXPECT_EQ(a->GetRow()->IsVisible(), step.firstOpen) << "rows follow their list";
    EXPECT_EQ(b->GetRow()->IsVisible(), step.secondOpen);
  }
  EXPECT_EQ(mgr->GetCurrentGroup(), first) << "none open: the default list";
}

// At start only the open list has rows; another list's rows are made when it first opens,
// right under its header and in its order. Clearing a list takes its rows alone.
TEST_F(SongListTest, ClosedListsGetTheirRowsWhenTheyOpenAndClearingTakesOnlyItsOwn) {
  mgr->GetOrCreateGroup(L"第二 列表");
  mgr->GetOrCreateGroup(L"third");
  // Each list gets the same three names, and each hash includes the list number, e.g. "H2歌 一", so
  // the nine entries stay distinct.
  for (int group = 1; group <= 3; ++group)
    for (const wchar_t* name : {L"歌 一", L"歌 二", L"歌 三"})
      Add(name, win32::FormatWide(L"H%d%s", group, name), group);
  // After the restart only list 1, which opens at start, has rows built. Lists 2 and 3 have
  // entries but no row controls yet.
  Restart();
  CSongGroup* first = mgr->GetGroupAt(0);
  CSongGroup* second = mgr->GetGroupAt(1);
  CSongGroup* third = mgr->GetGroupAt(2);
  // What "listSongList" holds after the background: headers by list name, rows by song name.
  const auto shown = [&] {
    Names out;
    for (int i = 1; i < List()->GetCount(); ++i) {
      auto* header = dynamic_cast<DuiLib::CGroupItemDataUI*>(List()->GetItemAt(i));
      auto* row = dynamic_cast<DuiLib::CSongItemDataUI*>(List()->GetItemAt(i));
      if (header != nullptr) out.push_back(header->GetGroup()->GetName());
      if (row != nullptr)
        out.push_back(row->GetItem()->GetGroup()->GetName() + L"/" + row->GetShownName());
    }
    return out;
  };
  EXPECT_EQ(shown(), (Names{L"默认列表", L"默认列表/歌 一", L"默认列表/歌 二", L"默认列表/歌 三",
                            L"第二 列表", L"third"}));
  EXPECT_EQ(second->GetSongAt(0)->GetRow(), nullptr);
  EXPECT_EQ(second->GetHeader()->GetCountText(), L"[3]") << "the header counts them all";

  // A song added to a list without rows yet comes with the others.
  ASSERT_NE(mgr->AddSongOnConnection(Online(L"歌 四", L"H2four", 2), nullptr, false), nullptr);
  EXPECT_EQ(second->GetSongAt(3)->GetRow(), nullptr);
  // Opening list 3 builds its rows under its header. Adding to list 2 then opens list 2, which
  // closes list 3. List 2's rows appear in entry order, with 歌 四 and 歌 五 last.
  mgr->ExpandGroup(third, true);
  Add(L"歌 五", L"H2five", 2);
  EXPECT_TRUE(second->IsOpen());
  EXPECT_EQ(shown(), (Names{L"默认列表", L"默认列表/歌 一", L"默认列表/歌 二", L"默认列表/歌 三",
                            L"第二 列表", L"第二 列表/歌 一", L"第二 列表/歌 二",
                            L"第二 列表/歌 三", L"第二 列表/歌 四", L"第二 列表/歌 五", L"third",
                            L"third/歌 一", L"third/歌 二", L"third/歌 三"}));
  for (CSongGroup* group : {first, third})
    for (int i = 0; i < group->GetSongCount(); ++i)
      EXPECT_FALSE(group->GetSongAt(i)->GetRow()->IsVisible()) << "closed lists stay hidden";

  // The selected row is in list 2. Clearing that list must drop the selection as well as its rows,
  // while list 3's rows stay.
  Select(second->GetSongAt(4));
  mgr->ClearGroup(second);
  EXPECT_EQ(shown(),
            (Names{L"默认列表", L"默认列表/歌 一", L"默认列表/歌 二", L"默认列表/歌 三",
                   L"第二 列表", L"third", L"third/歌 一", L"third/歌 二", L"third/歌 三"}));
  EXPECT_EQ(mgr->GetContextSong(), nullptr) << "the selected row went with its list";
  EXPECT_EQ(Rows(2), Names{});
  EXPECT_EQ(Rows(3), (Names{L"歌 一", L"歌 二", L"歌 三"}));
  duitest::Drain();
}

// Random play draws from a pool that holds each entry until it is picked. With three entries,
// three picks give three distinct entries, and then the pool refills.
TEST_F(SongListTest, RandomPlayTakesEveryEntryOnceBeforeAnyAgain) {
  for (const wchar_t* hash : {L"A1", L"B2", L"C3"}) Add(hash, hash);
  EXPECT_EQ(mgr->GetModel().GetRandomPoolSize(), 3u) << "every entry before the first pick";
  for (int round = 0; round < 2; ++round) {
    std::set<CSongListItem*> picked;
    for (int i = 0; i < 3; ++i) picked.insert(mgr->GetRandomSong());
    EXPECT_EQ(picked.size(), 3u) << "round " << round;
  }
  // One added later joins the pool at once; a removed one leaves it.
  mgr->GetRandomSong();
  CSongListItem* late = Add(L"late", L"D4");
  EXPECT_EQ(mgr->GetModel().GetRandomPoolSize(), 3u);
  Select(late);
  mgr->RemoveContextSong();
  EXPECT_EQ(mgr->GetModel().GetRandomPoolSize(), 2u);
}

TEST_F(SongListTest, RemovingThePlayingEntryMovesOnByThePlayMode) {
  // host.next is the entry the host reports as following. In sequence mode it is b, so removing
  // the playing a stops, then inits and plays b. In single-play mode it is null, so the only call
  // is stop.
  const struct {
    const char* mode;
    bool hasNext;
    Names calls;
  } cases[] = {{"sequence", true, {L"stop", L"init", L"play b", L"tab"}},
               {"single play", false, {L"stop"}}};
  for (const auto& c : cases) {
    CSongListItem* a = Add(L"a", L"AA");
    CSongListItem* b = Add(L"b", L"BB");
    mgr->PlaySong(a, true);
    ASSERT_TRUE(a->IsPlaying());
    // Icon kind 2 marks the playing row; the download test expects 0 for a local file and 1 once
    // that file is gone.
    EXPECT_EQ(a->GetRow()->GetIconKind(), 2);
    host.calls.clear();
    host.next = c.hasNext ? b : nullptr;
    Select(a);
    mgr->RemoveContextSong();
    EXPECT_EQ(host.calls, c.calls) << c.mode;
    EXPECT_EQ(mgr->GetPlayingSong(), c.hasNext ? b : nullptr) << c.mode;
    EXPECT_EQ(Rows(1), Names{L"b"}) << c.mode;
    EXPECT_EQ(mgr->GetContextSong(), nullptr) << "the selected row went with it";
    // Clearing list 1 lets the next case add a and b as fresh entries.
    mgr->ClearGroup(mgr->GetGroupAt(0));
    host.calls.clear();
  }
}

TEST_F(SongListTest, PlayingMarksTheEntryOrAsksForItsUrlOrSkipsAMissingFile) {
  CSongListItem* online = Add(L"online", L"AA");
  // Three entries take the three paths through PlaySong: an online song with a URL plays, one
  // without a URL asks the host for it, and a local song whose file is missing is reported to the
  // host to skip.
  SongItemInfo noUrl = Online(L"nourl", L"BB");
  noUrl.Url.clear();
  CSongListItem* waiting = mgr->AddSong(noUrl);
  SongItemInfo gone = Online(L"gone", L"CC");
  gone.IsLocalMusic = true;
  gone.LocalFilePath = win32::FromPath(dir / "missing.mp3");
  CSongListItem* missing = mgr->AddSong(gone);

  mgr->PlaySong(online, true);
  EXPECT_EQ(host.calls, (Names{L"init", L"play online", L"tab"}));
  host.calls.clear();
  mgr->PlaySong(waiting, false);
  // The waiting entry is marked playing before its URL arrives, and the marking moves off online.
  EXPECT_EQ(host.calls, (Names{L"init", L"url nourl"}));
  EXPECT_TRUE(waiting->IsPlaying());
  EXPECT_FALSE(online->IsPlaying());
  host.calls.clear();
  host.next = online;
  // With a next entry present, the missing file is still marked playing and the host is told to
  // skip it.
  mgr->PlaySong(missing, true);
  EXPECT_EQ(host.calls, (Names{L"init", L"skip gone"})) << "marked, then the window moves on";
  EXPECT_TRUE(missing->IsPlaying());
  host.next = nullptr;
  missing->SetPlaying(false);
  // Once unmarked, a row whose local file is missing is drawn in the missing colour.
  EXPECT_EQ(missing->GetRow()->GetTextColor(), kSongColorMissing);
  host.calls.clear();
  // With nothing to follow, the host is still told to skip, but the entry is not marked playing.
  mgr->PlaySong(missing, false);
  EXPECT_EQ(host.calls, (Names{L"init", L"skip gone"})) << "said also when nothing follows";
  EXPECT_FALSE(missing->IsPlaying());
  host.calls.clear();
  mgr->PlaySong(nullptr, true);
  // A null song still reaches the host's init, and nothing else happens.
  EXPECT_EQ(host.calls, Names{L"init"});
}

TEST_F(SongListTest, DeletingTheListThatPlaysStopsFirstAndAsksWhenItHoldsSongs) {
  CSongGroup* list = mgr->GetOrCreateGroup(L"live");
  CSongListItem* a = Add(L"a", L"AA", list->GetKey());
  Add(L"b", L"BB", list->GetKey());
  mgr->PlaySong(a, false);
  host.calls.clear();
  Context(list);
  // Answer 2 declines the box, so the list stays. Answer 1 accepts it, and playback stops before
  // the list and its stored rows are dropped.
  answer = 2;
  mgr->DeleteContextGroup(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].message, L"列表内包含歌曲，是否删除？");
  EXPECT_EQ(boxes[0].title, L"删除列表");
  EXPECT_EQ(mgr->GetGroupCount(), 2) << "declined: kept";
  answer = 1;
  mgr->DeleteContextGroup(nullptr);
  EXPECT_EQ(host.calls, Names{L"stop"});
  EXPECT_EQ(mgr->GetPlayingSong(), nullptr);
  EXPECT_EQ(GroupNames(), Names{L"默认列表"});
  // The fixture's "<no table>" shows that key 2's storage is gone, not just emptied.
  EXPECT_EQ(Rows(2), Names{L"<no table>"});
  // What remains is the background at 0 and the default list's header at 1.
  EXPECT_EQ(List()->GetCount(), 2) << "background and the default header";
}

TEST_F(SongListTest, RenamesKeepNamesUniqueAndNeverEmpty) {
  CSongGroup* mine = mgr->GetOrCreateGroup(L"mine");
  mgr->GetOrCreateGroup(L"X");
  const struct {
    const wchar_t* typed;
    const wchar_t* kept;
    bool told;
  } cases[] = {
      {L"X", L"mine", true},
      {L" X ", L"mine", true},  // trimmed before the comparison, as it would be stored
      {L"   ", L"mine", false},
      {L"  新名字 ", L"新名字", false},
  };
  for (const auto& c : cases) {
    boxes.clear();
    Context(mine);
    mgr->RenameContextGroup();
    ASSERT_NE(DuiLib::CGroupItemDataUI::GetRenaming(), nullptr);
    // While renaming, the edit box is the control's last child.
    auto* edit = static_cast<DuiLib::CEditUI*>(List()->GetItemAt(List()->GetCount() - 1));
    edit->SetText(c.typed);
    mgr->CommitRename(edit, nullptr);
    EXPECT_EQ(mine->GetName(), c.kept) << c.typed;
    EXPECT_EQ(boxes.size(), c.told ? 1u : 0u) << c.typed;
    if (c.told) {
      EXPECT_EQ(boxes[0].message, L"列表名称重复，请重新修改");
    }
    EXPECT_EQ(DuiLib::CGroupItemDataUI::GetRenaming(), nullptr);
  }
  // Index 1 of the stored rows is "mine", the second list, so this checks that the trimmed name
  // was written.
  EXPECT_EQ(StoredGroups()[1].second, L"新名字");

  // A song's name in list takes the text as typed, also empty.
  CSongListItem* a = Add(L"a", L"AA");
  Select(a);
  mgr->RenameContextSong();
  auto* edit = static_cast<DuiLib::CEditUI*>(List()->GetItemAt(List()->GetCount() - 1));
  edit->SetText(L"");
  mgr->CommitRename(edit, nullptr);
  EXPECT_EQ(a->GetInfo().NameInList, L"");
  EXPECT_EQ(Rows(1), Names{L""});

  // A row removed while its box is open takes the box with it.
  const int children = List()->GetCount();
  mgr->RenameContextSong();
  EXPECT_EQ(List()->GetCount(), children + 1);
  mgr->RemoveContextSong();
  EXPECT_EQ(List()->GetCount(), children - 1);
  EXPECT_EQ(DuiLib::CSongItemDataUI::GetRenaming(), nullptr);
}

TEST_F(SongListTest, AClickOutsideCommitsTheRenameBox) {
  CSongGroup* mine = mgr->GetOrCreateGroup(L"mine");
  Context(mine);
  mgr->RenameContextGroup();
  auto* edit = static_cast<DuiLib::CEditUI*>(List()->GetItemAt(List()->GetCount() - 1));
  edit->SetText(L"renamed");
  // Drain lets the control lay out, so GetPos returns the box's real position.
  duitest::Drain();
  // OnMouseDown commits only while the left button is down and the point is outside the box. The
  // key state is forced here, and the points are turned from client to screen coordinates.
  const auto hold = [](bool down) { win32::PressKeyForTest(VK_LBUTTON, down); };
  const RECT box = edit->GetPos();
  POINT inside{box.left + 2, box.top + 2};
  ClientToScreen(window->GetHWND(), &inside);
  POINT outside{box.left + 2, box.bottom + 200};
  ClientToScreen(window->GetHWND(), &outside);
  mgr->OnMouseDown(outside, &window->pm, nullptr);
  EXPECT_EQ(mine->GetName(), L"mine") << "no button down";
  hold(true);
  mgr->OnMouseDown(inside, &window->pm, nullptr);
  EXPECT_EQ(mine->GetName(), L"mine") << "inside the box";
  mgr->OnMouseDown(outside, &window->pm, nullptr);
  EXPECT_EQ(mine->GetName(), L"renamed");
}

TEST_F(SongListTest, DownloadsAndDeletedFilesUpdateEveryListWithTheHash) {
  mgr->GetOrCreateGroup(L"second");
  CSongListItem* a = Add(L"a", L"AA");
  // The same hash in lists 1 and 2 gives two entries. A download or a file deletion on one must
  // update both.
  CSongListItem* b = Add(L"a", L"AA", 2);
  const std::wstring file = win32::FromPath(dir / "a.mp3");
  testsupport::WriteFile(dir / "a.mp3", "x");
  // A percent below 100 counts the entry as downloading, so the downloading count is 1.
  a->SetDownloadPercent(42);
  EXPECT_EQ(a->GetRow()->GetProgress(), 42);
  EXPECT_EQ(mgr->GetDownloadingCount(), 1);
  mgr->OnSongDownloaded(a->GetInfo(), file);
  for (CSongListItem* entry : {a, b}) {
    EXPECT_TRUE(entry->GetInfo().IsLocalMusic);
    EXPECT_EQ(entry->GetInfo().LocalFilePath, file);
    // After the download both rows show progress 101 and icon 0. Both entries now point at the
    // downloaded file.
    EXPECT_EQ(entry->GetRow()->GetProgress(), 101);
    EXPECT_EQ(entry->GetRow()->GetIconKind(), 0);
  }
  Select(a);
  boxes.clear();
  // The confirmation box is answered with the fixture's default. The file is removed from disk, so
  // list 2's entry drops its local flag and shows icon 1.
  mgr->RemoveContextSongWithFile(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].message, L"您确定要删除该歌曲(包括本地文件)吗?");
  EXPECT_FALSE(std::filesystem::exists(dir / "a.mp3"));
  EXPECT_FALSE(b->GetInfo().IsLocalMusic) << "the other list's entry lost its file";
  EXPECT_EQ(b->GetRow()->GetIconKind(), 1);
  EXPECT_EQ(Rows(1), Names{});
}

// Songs whose play caches would have one name (equal names, names equal once cleaned or but
// for case): a song of another hash gets a cache of its own, the same song in another list
// shares its own, a song alone keeps the name it was given, and a restart keeps them all.
TEST_F(SongListTest, EverySongKeepsAPlayCacheOfItsOwn) {
  mgr->GetOrCreateGroup(L"第二");
  const std::wstring buffer = win32::FromPath(dir / "缓冲");
  const struct {
    const wchar_t* name;
    const wchar_t* hash;
    int group;
  } songs[] = {
      {L"Same Name", L"A1", 1}, {L"Same Name", L"B2", 1}, {L"SAME name", L"C3", 1},
      {L"a/b", L"D4", 1},       {L"a\\b", L"E5", 2},      {L"Same Name", L"A1", 2},
      {L"晴天", L"F6", 1},
  };
  std::vector<CSongListItem*> added;
  for (const auto& s : songs) {
    SongItemInfo song = Online(s.name, s.hash, s.group);
    // SetDerivedNames gives the song its cache path under buffer. AddSong may then change that
    // path when another song already uses it.
    song.SetDerivedNames(buffer);
    added.push_back(mgr->AddSong(song));
    ASSERT_NE(added.back(), nullptr) << s.name;
  }
  const auto cache = [&](size_t i) { return added[i]->GetInfo().CachedFilePath; };
  EXPECT_EQ(cache(0), buffer + L"/Same Name.mp3") << "the first keeps its name";
  // The slash in "a/b" becomes "_" in the file name.
  EXPECT_EQ(cache(3), buffer + L"/a_b.mp3");
  EXPECT_EQ(cache(6), buffer + L"/晴天.mp3") << "a song alone keeps its name";
  EXPECT_EQ(cache(5), cache(0)) << "the same song in another list";
  std::set<std::wstring> folded;
  // Index 5 is left out because it shares index 0's cache. Every other path must stay distinct
  // after lower-casing, so a file system that ignores case cannot merge two songs.
  for (size_t i : {0, 1, 2, 3, 4, 6}) {
    std::wstring path = cache(i);
    for (wchar_t& c : path) c = static_cast<wchar_t>(std::towlower(c));
    EXPECT_TRUE(folded.insert(path).second) << win32::ToUtf8(cache(i));
    EXPECT_EQ(cache(i).rfind(buffer + L"/", 0), 0u) << "in the buffer folder";
  }
  std::vector<std::wstring> caches;
  for (size_t i = 0; i < added.size(); ++i) caches.push_back(cache(i));
  Restart();
  // After the restart each stored entry must still carry the exact path it had before.
  for (size_t i = 0; i < caches.size(); ++i) {
    const SongItemInfo* stored =
        mgr->FindSongInfoByDataKey(win32::FormatWide(L"%d_%s", songs[i].group, songs[i].hash));
    ASSERT_NE(stored, nullptr) << i;
    EXPECT_EQ(stored->CachedFilePath, caches[i]) << i;
  }
}

// A new song's play cache is never a file on disk that none of its rows names (a removed row's
// cache, whole or the part an unfinished play left, or the singer's own): it gets the song's
// mark, also when it comes in the background. The same song's cache in another list, and its
// marked cache, stay its own.
TEST_F(SongListTest, ANewSongsPlayCacheIsNeverAFileOnDiskThatIsNotItsOwn) {
  CSongGroup* second = mgr->GetOrCreateGroup(L"第二");
  const std::filesystem::path buffer = dir / "缓冲 文件夹";
  std::filesystem::create_directories(buffer);
  const std::wstring folder = win32::FromPath(buffer) + L"/";
  const struct {
    const char* what;
    const wchar_t* name;
    const wchar_t* hash;
    // Each suffix is added to the plain cache path and a file is written there for another song.
    // An empty suffix is a whole cache, and ".tmp" and ".tmp.inf" are a part left by an unfinished
    // play.
    std::vector<const char*> onDisk;  // what follows the plain cache path of files there
    bool link;                        // the plain cache path is a link that leads nowhere
    bool background;
    bool marked;
  } cases[] = {
      {"nothing there", L"晴天", L"A1", {}, false, false, false},
      {"a whole cache", L"稻香 (Live)", L"B2", {""}, false, false, true},
      {"the part of one", L"七里香", L"C3", {".tmp", ".tmp.inf"}, false, false, true},
      {"where a part starts", L"夜曲", L"D4", {".tmp.inf"}, false, false, true},
      {"a link that leads nowhere", L"简单爱", L"F6", {}, true, false, true},
      {"a whole cache, in the background", L"青花瓷", L"E5", {""}, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SongItemInfo song = Online(c.name, c.hash);
    song.SetDerivedNames(folder);
    // plain is the path before any clash handling. Every case expects the marked path when
    // something is on disk at plain or at a part's path, and plain otherwise.
    const std::wstring plain = song.CachedFilePath;
    for (const char* suffix : c.onDisk)
      testsupport::WriteFile(win32::ToPath(plain + win32::FromUtf8(suffix)), "another song's");
    if (c.link) std::filesystem::create_symlink(dir / "nowhere", win32::ToPath(plain));
    if (c.background) {
      // The background path adds the songs when they are written, then pumps messages until none
      // are left unshown. It must reach the same marked path as AddSong.
      mgr->GetModel().AddSongsWhenWritten({song}, nullptr);
      ASSERT_TRUE(duitest::PumpUntil([&] { return !mgr->GetModel().HasUnshownSongs(); }));
    } else {
      ASSERT_NE(mgr->AddSong(song), nullptr);
    }
    const SongItemInfo* added = mgr->FindSongInfoByDataKey(song.GetDataKey());
    ASSERT_NE(added, nullptr);
    SongItemInfo marked = song;
    marked.MarkCachedFilePath();
    const std::wstring cache = added->CachedFilePath;
    EXPECT_EQ(cache, c.marked ? marked.CachedFilePath : plain);

    // The song's cache is its own: in another list, and once there is a file of it.
    testsupport::WriteFile(win32::ToPath(cache), "the song's own");
    SongItemInfo copy = song;
    copy.GroupKey = second->GetKey();
    CSongListItem* again = mgr->AddSong(copy);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetInfo().CachedFilePath, cache);
  }
}

// Rows of two songs stored naming one file, as lists made before songs kept files of their own
// may hold: "删除(包括文件)" on one leaves the file to the other.
TEST_F(SongListTest, DeletingWithTheFileKeepsAFileAnotherSongNames) {
  const std::filesystem::path shared = dir / "Same Name.mp3";
  testsupport::WriteFile(shared, "x");
  CSongListItem* first = Add(L"Same Name", L"AA");
  CSongListItem* second = Add(L"Same Name", L"BB");
  // Both downloads point the two entries at one file, so each entry names the shared path.
  mgr->OnSongDownloaded(first->GetInfo(), win32::FromPath(shared));
  mgr->OnSongDownloaded(second->GetInfo(), win32::FromPath(shared));
  Select(first);
  // Deleting the first entry with its file leaves the file, because the second entry still names
  // it. The file goes only with the last entry that names it.
  mgr->RemoveContextSongWithFile(nullptr);
  EXPECT_EQ(mgr->FindSongByDataKey(L"1_AA"), nullptr);
  EXPECT_TRUE(std::filesystem::exists(shared));
  EXPECT_TRUE(second->GetInfo().IsLocalMusic);

  Select(second);
  mgr->RemoveContextSongWithFile(nullptr);
  EXPECT_FALSE(std::filesystem::exists(shared)) << "the last song's file goes with it";
}

}  // namespace

namespace {

// The file is read beside the start; a damaged one is still set aside, and the user told, by
// the window's thread, with the lists empty and usable afterwards.
TEST_F(SongListTest, ADamagedFileReadBesideTheStartIsSetAsideAndTheUserToldByTheWindow) {
  // The batch writes the 200 adds together. That makes the file larger than three 4096-byte pages,
  // which the assert below depends on.
  mgr->GetModel().GetDB().BeginBatch();
  for (int i = 0; i < 200; ++i)
    Add(L"周杰伦 - 晴天 第 " + std::to_wstring(i) + L" 版", L"H" + std::to_wstring(i));
  mgr->GetModel().GetDB().EndBatch();
  Stop();
  std::string bytes = testsupport::ReadFile(dbPath);
  ASSERT_GT(bytes.size(), 3u * 4096);
  // The pages after the first: the file opens, the lists fail to read.
  std::fill(bytes.begin() + 4096, bytes.begin() + 3 * 4096, '\x5a');
  testsupport::WriteFile(dbPath, bytes);
  const std::thread::id windowThread = std::this_thread::get_id();
  std::vector<std::thread::id> boxThreads;
  // The responder records each box and the thread it was shown on, and accepts it with 1.
  SetMessageBoxResponder([&](HWND, const std::wstring& message, const std::wstring& title,
                             int flags, const std::wstring&) {
    boxes.push_back({message, title, flags});
    boxThreads.push_back(std::this_thread::get_id());
    return 1;
  });
  boxes.clear();
  Start();
  // Loading runs beside the start, so the test pumps the window's messages until the model stops
  // loading. Only then are the box and the reset lists checked.
  ASSERT_TRUE(duitest::PumpUntil([&] { return !mgr->GetModel().IsLoading(); }));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxThreads[0], windowThread);
  EXPECT_NE(boxes[0].message.find(L"songlist.db.bad"), std::wstring::npos) << "where it went";
  // The damaged file is moved aside unchanged, and the box names where it went.
  EXPECT_EQ(testsupport::ReadFile(dir / "songlist.db.bad"), bytes);
  EXPECT_EQ(GroupNames(), Names{L"默认列表"});
  EXPECT_STREQ(mgr->GetModel().GetBackground()->GetBkImage(), L"innerskin\\list_init_icon.png");
  // After the reset the database takes new songs normally.
  ASSERT_NE(Add(L"之后 - 新歌", L"AF"), nullptr);
  EXPECT_EQ(Rows(1), Names{L"之后 - 新歌"});
}

}  // namespace
