/*
 * Tests the import of another player's playlists into the song list, driven through the import
 * window. Each test writes a fixture player at a chosen version with a chosen list database, opens
 * the window under the main window, then pumps messages until the window's state leaves kFound,
 * its worker ends or its window is gone. PausingImportWnd counts the import requests it handles
 * and resets the run event at a chosen count. A test can therefore stop the worker between songs,
 * act on the UI thread, then set the event to let it go on. Results are read through the manager's
 * groups and straight from songlist.db with SQL.
 */
#include "ImportVLSLTipsWnd.h"

#include <gtest/gtest.h>

#include "ShellFunctions.h"
#include "SongListFixture.h"
#include "peers/FixturePlayer.h"
#include "testsupport/DiskFull.h"
#include "utility/Files.h"
#include "win32/FileReplace.h"
#include "win32/Path.h"
#include "win32/Sync.h"

namespace {

namespace fs = std::filesystem;
using songtest::SongListTest;
using Names = std::vector<std::wstring>;

// The import window that pauses its worker after a number of served requests, as a click on
// "cancel" would, so a test knows exactly how far the import got.
class PausingImportWnd : public CImportVLSLTipsWnd {
 public:
  using CImportVLSLTipsWnd::CImportVLSLTipsWnd;
  // The count the pause waits for. The default -1 is never reached by the count, so nothing
  // pauses.
  int pauseAfter = -1;
  // Import requests handled so far, counted from 0.
  int served = 0;

 protected:
  // The base handler runs first, so the request that reaches the count is still served before the
  // event is reset. For example, pauseAfter 3 serves the list and two songs, then the worker stops
  // at its next check.
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    const LRESULT result = CImportVLSLTipsWnd::HandleMessage(msg, wParam, lParam);
    if (msg == kMsgImportRequest && ++served == pauseAfter) ResetEvent(GetRunEvent());
    return result;
  }
};

class ImportTest : public SongListTest {
 protected:
  void SetUp() override {
    SongListTest::SetUp();
    MakeAppDataFolder();
    player = dir / "player";
    // A global the window sets while importing. Clearing it keeps an earlier failed test from
    // leaving it set.
    g_bImporting = false;
  }
  void TearDown() override {
    // The window is destroyed before its fixture player is removed and before the base fixture
    // tears down the manager the window was given.
    wnd.reset();
    fixture::RemoveFixturePlayer();
    SongListTest::TearDown();
  }

  // The player at a version, with its list database written as given.
  fs::path Player(unsigned major, unsigned minor, unsigned build,
                  const char* lists = fixture::kSamplePlayerLists) {
    // Returns the path of the player's list database, which a test may overwrite; null lists means
    // the database is left out.
    return fixture::MakeFixturePlayer(player, major, minor, build, lists);
  }

  // The window as the main window runs it, pumped until its worker has asked for the lists.
  // pauseAfter: the worker stops at its next check after that many requests (the list, then
  // one per song).
  void Open(int pauseAfter = -1) {
    wnd = std::make_unique<PausingImportWnd>(mgr.get());
    wnd->pauseAfter = pauseAfter;
    // The state is decided when the window is built, before Create: a player with lists must read
    // as kFound.
    ASSERT_EQ(wnd->GetState(), CImportVLSLTipsWnd::kFound);
    wnd->Create(window->GetHWND(), L"", 0x10CF0000, 0x100);
    // Creating the window starts the import, and the flag is already set when Create returns.
    ASSERT_TRUE(g_bImporting);
  }
  bool PumpUntil(const std::function<bool()>& done) { return duitest::PumpUntil(done); }
  // Songs handed over show once songlist.db holds them.
  int SongCount() {
    // Waits until the model has no songs left to show, then sums the groups' song counts. A
    // timed-out wait fails the expectation but still returns the count.
    EXPECT_TRUE(PumpUntil([&] { return !mgr->GetModel().HasUnshownSongs(); }));
    int count = 0;
    for (int i = 0; i < mgr->GetGroupCount(); ++i) count += mgr->GetGroupAt(i)->GetSongCount();
    return count;
  }
  // Reads MusicFileHash from table SongList_<key> directly, bypassing the manager; key 1 reads
  // SongList_1. The rows come in the order the query returns them.
  std::vector<std::wstring> StoredHashes(int key) {
    CppSQLite3DB db;
    db.Open(dbPath.string().c_str());
    std::vector<std::wstring> hashes;
    const std::string sql = "select MusicFileHash from SongList_" + std::to_string(key);
    for (CppSQLite3Query q = db.ExecQuery(sql.c_str()); !q.Eof(); q.NextRow())
      hashes.push_back(win32::FromUtf8(q.GetStringField(0)));
    return hashes;
  }

  fs::path player;
  std::unique_ptr<PausingImportWnd> wnd;
};

TEST_F(ImportTest, ThePlayerIsFoundByItsVersionAndItsDatabase) {
  const struct {
    unsigned major, minor, build;
    bool withDb;
    int kind;
  } cases[] = {{7, 5, 64, true, 0}, {7, 5, 65, true, 1},  {7, 6, 79, true, 1},
               {7, 6, 80, true, 2}, {7, 6, 80, false, 0}, {8, 0, 0, true, 2}};
  // Traced from the cases: 7.5.64 gives kind 0; 7.5.65 and 7.6.79 give 1; 7.6.80 and 8.0.0 give 2.
  // 7.6.80 without a database gives 0.
  for (const auto& c : cases) {
    Player(c.major, c.minor, c.build, c.withDb ? fixture::kSamplePlayerLists : nullptr);
    N8PlayListSource source;
    EXPECT_EQ(source.GetKind(), c.kind) << c.major << "." << c.minor << "." << c.build;
  }
  fixture::RemoveFixturePlayer();
  // With the fixture player removed, the source is unavailable and the window starts in kNotFound.
  EXPECT_FALSE(N8PlayListSource().IsAvailable()) << "no registry entry";
  EXPECT_EQ(CImportVLSLTipsWnd(mgr.get()).GetState(), CImportVLSLTipsWnd::kNotFound);
}

TEST(ImportedSongTest, SkipRulesAndTheRecordOfASong) {
  const struct {
    const wchar_t* name;
    bool skipped;
  } names[] = {{L"song.flac", true},  {L"song.ape", true},  {L"song.fla", true},
               {L"SONG.FLAC", false}, {L"song.mp3", false}, {L"flac", false}};
  // Only lowercase .flac, .ape and .fla names are skipped. "SONG.FLAC" and a bare "flac" are kept.
  for (const auto& n : names) EXPECT_EQ(IsSkippedPlayerFile(n.name), n.skipped) << n.name;

  // An online song named with ".." segments. Its cached path turns the separators into underscores
  // so the file stays a single name under the cache folder, and its name in the list drops the
  // extension.
  N8PlayListSong online{3, L"../../evil.mp3", L"../../evil.mp3", 10, 20, 30, L"H"};
  const SongItemInfo info = BuildImportedSong(online, 4, L"/cache/");
  EXPECT_FALSE(info.IsLocalMusic);
  EXPECT_EQ(info.CachedFilePath, L"/cache/.._.._evil.mp3") << "one path component";
  EXPECT_EQ(info.NameInList, L"../../evil");
  EXPECT_EQ((std::vector<int>{info.GroupKey, info.FileSize, info.Duration, info.Bitrate}),
            (std::vector<int>{4, 10, 20, 30}));
  N8PlayListSong local{1, L"a.mp3", L"D:\\Music\\a.mp3", 1, 1, 1, L"A"};
  // A song with a drive path is local and keeps that path as its local file path.
  EXPECT_TRUE(BuildImportedSong(local, 1, L"/cache/").IsLocalMusic);
  EXPECT_EQ(BuildImportedSong(local, 1, L"/cache/").LocalFilePath, L"D:\\Music\\a.mp3");
}

TEST_F(ImportTest, ListsMergeByNameSongsFollowTheRulesAndOddTextIsKept) {
  // Two passes: version 7.5.65 reads playlist.db and 7.6.80 reads playlistV3.db.
  for (unsigned build : {65u, 80u}) {  // playlist.db, then playlistV3.db
    Restart();
    Player(7, build == 65 ? 5 : 6, build);
    Open();
    ASSERT_TRUE(PumpUntil([&] { return wnd->GetState() != CImportVLSLTipsWnd::kFound; }));
    EXPECT_EQ(wnd->GetState(), CImportVLSLTipsWnd::kImported);
    EXPECT_TRUE(PumpUntil([] { return !g_bImporting; })) << "cleared when the worker is done";
    // Calls the close timer's handler directly, instead of waiting for the timer to fire.
    wnd->OnTimer(CImportVLSLTipsWnd::kCloseTimer);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(wnd->GetHWND()); }));
    ASSERT_EQ(SongCount(), 5);

    // A list name full of quotes and SQL text is kept as plain text.
    ASSERT_EQ(GroupNames(), (Names{L"默认列表", L"Don't % '); drop table GroupList; --"}));
    CSongGroup* created = mgr->GetGroupAt(1);
    // The new list takes the next free key, 2.
    EXPECT_EQ(created->GetKey(), 2) << "the next free key";
    EXPECT_FALSE(created->IsOpen());
    EXPECT_FALSE(created->GetSongAt(0)->GetRow()->IsVisible()) << "a closed list shows no rows";
    CSongGroup* merged = mgr->GetGroupAt(0);
    // Read from the file itself: duplicates become one entry, and an empty hash is stored as an
    // empty string.
    EXPECT_EQ(StoredHashes(1), (Names{L"A1", L"B2", L"F4", L""})) << "duplicates are one entry";
    const SongItemInfo& local = merged->GetSongAt(0)->GetInfo();
    EXPECT_TRUE(local.IsLocalMusic);
    EXPECT_EQ(local.LocalFilePath, L"D:\\Music\\a.mp3");
    EXPECT_EQ(local.FileName, L"a.mp3");
    EXPECT_EQ(local.Duration, 200000);
    const SongItemInfo& online = merged->GetSongAt(1)->GetInfo();
    EXPECT_FALSE(online.IsLocalMusic);
    EXPECT_EQ(online.NameInList, L"在线歌曲");
    // An online song is cached under the Documents folder's Buffer directory, as its list name
    // plus ".mp3".
    EXPECT_EQ(online.CachedFilePath, GetDocumentsFolder() + L"/Buffer/在线歌曲.mp3");
    Restart();
    // Read after a restart, the odd name comes back exactly as written.
    EXPECT_EQ(Rows(2), Names{L"It's 100% '; drop table GroupList; --"}) << "stored unchanged";
    // Removes songlist.db so the second pass starts from a fresh file.
    fs::remove(dbPath);
  }
}

TEST_F(ImportTest, EmptyOrUnreadablePlayerListsCloseTheWindowAtOnce) {
  const char* databases[] = {
      "create table Other(x integer);",  // no GeneralListTable
      "create table GeneralListTable(PlayListID integer, PlaylistType integer, PlaylistName "
      "text); insert into GeneralListTable values (1, 1, 'x');",  // a list without songs
  };
  for (const char* lists : databases) {
    Player(7, 5, 65, lists);
    Open();
    // With nothing to import, the window closes by itself in kEmpty, clears the flag and adds no
    // list.
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(wnd->GetHWND()); }));
    EXPECT_EQ(wnd->GetState(), CImportVLSLTipsWnd::kEmpty);
    EXPECT_FALSE(g_bImporting);
    EXPECT_EQ(GroupNames(), Names{L"默认列表"});
  }
  const fs::path db = Player(7, 6, 80, nullptr);
  // 8192 bytes of 'x' over the 7.6.80 database leave no readable lists, which also ends in kEmpty.
  testsupport::WriteFile(db, std::string(8192, 'x'));
  Open();
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(wnd->GetHWND()); }));
  EXPECT_EQ(wnd->GetState(), CImportVLSLTipsWnd::kEmpty) << "a damaged copy";
}

TEST_F(ImportTest, CancelAsksAndADeclineGoesOnWhileAConfirmKeepsWhatWasAdded) {
  Player(7, 5, 65);
  // Declined: the worker waits while the question shows, then finishes.
  answer = 2;
  // Pausing after two requests stops the worker after the list and one song.
  Open(2);
  ASSERT_TRUE(PumpUntil([&] { return wnd->served == 2; }));
  duitest::Drain();
  EXPECT_EQ(SongCount(), 1);
  // Cancel asks exactly one question, worded as below.
  wnd->OnCancel();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].message, L"放弃继续同步Velnor音乐的\n本地歌曲列表？");
  // Declined, the worker goes on to the end: state kImported and all five songs.
  ASSERT_TRUE(PumpUntil([&] { return wnd->GetState() != CImportVLSLTipsWnd::kFound; }));
  EXPECT_EQ(wnd->GetState(), CImportVLSLTipsWnd::kImported);
  EXPECT_EQ(SongCount(), 5);
  DestroyWindow(wnd->GetHWND());
  wnd.reset();

  // Confirmed: the window closes with what was added so far, committed.
  Restart();
  // Empties the default list and deletes the created one, so the confirmed pass imports into the
  // same starting state.
  mgr->GetModel().ClearGroup(mgr->GetGroupAt(0));
  mgr->GetModel().DeleteGroup(mgr->GetGroupAt(1));
  answer = 1;
  boxes.clear();
  // Three requests: the list and two songs.
  Open(3);
  ASSERT_TRUE(PumpUntil([&] { return wnd->served == 3; }));
  duitest::Drain();
  // Confirmed: the state turns kCancelled, the flag clears and the worker handle is signalled.
  wnd->OnCancel();
  EXPECT_EQ(wnd->GetState(), CImportVLSLTipsWnd::kCancelled);
  EXPECT_FALSE(g_bImporting);
  EXPECT_EQ(WaitForSingleObject(wnd->GetWorker(), 0), WAIT_OBJECT_0) << "the worker has ended";
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(wnd->GetHWND()); }));
  EXPECT_EQ(SongCount(), 2);
  // No temporary file may be left in the app data folder, the copy of the player's lists included.
  for (const auto& entry : fs::directory_iterator(win32::ToPath(GetAppDataFolder())))
    EXPECT_FALSE(win32::IsTemporaryName(entry.path().filename().string()))
        << "the copy of the player's lists: " << entry.path();
  Restart();
  // Read again after a restart, the two songs remain stored.
  EXPECT_EQ(StoredHashes(1), (Names{L"A1", L"B2"})) << "committed";
}

TEST_F(ImportTest, AChangeOnTheUiThreadDuringTheImportIsWrittenAtOnce) {
  CSongListItem* mine = Add(L"mine", L"M1");
  Player(7, 5, 65);
  // Any wait for a lock the import held would fail at once.
  mgr->GetModel().GetDB().SetBusyTimeout(0);
  Open(3);
  ASSERT_TRUE(PumpUntil([&] { return wnd->served == 3; }));
  duitest::Drain();
  mine->GetInfo().LyricLocalPath = L"/lyrics/mine.zor";
  mine->GetInfo().NameInList = L"renamed while importing";
  // Written while the worker is paused mid-import.
  mgr->UpdateSongInDb(mine->GetInfo());
  EXPECT_EQ(wnd->GetState(), CImportVLSLTipsWnd::kFound) << "still importing";
  // Lets the worker finish before checking that the change survived.
  SetEvent(wnd->GetRunEvent());
  ASSERT_TRUE(PumpUntil([&] { return wnd->GetState() != CImportVLSLTipsWnd::kFound; }));
  DestroyWindow(wnd->GetHWND());
  wnd.reset();
  EXPECT_EQ(Rows(1).front(), L"renamed while importing") << "not lost";
  mine->GetInfo().NameInList = L"after";
  mgr->UpdateSongInDb(mine->GetInfo());
  EXPECT_EQ(Rows(1).front(), L"after") << "after the import";
}

// The disk fills during an import: what songlist.db took shows, the rest never does (nor the
// list it could not make), the window says so once, and the next start shows the same.
TEST_F(ImportTest, OnAFullDiskOnlyWhatTheFileTookShowsAndTheWindowSaysSoOnce) {
  Player(7, 5, 65);
  // The default list, then two of its songs, with room.
  Open(3);
  // The list and two songs are imported while the disk has room.
  ASSERT_TRUE(PumpUntil([&] { return wnd->served == 3; }));
  const Names kept{L"a", L"在线歌曲"};
  ASSERT_EQ(SongCount(), 2);
  {
    // The disk counts as full only inside this block.
    testsupport::DiskFull full;
    SetEvent(wnd->GetRunEvent());
    ASSERT_TRUE(PumpUntil([&] { return wnd->GetState() != CImportVLSLTipsWnd::kFound; }));
    // Every song handed over has been written, or has failed, while the disk is full.
    ASSERT_EQ(SongCount(), 2);
  }
  EXPECT_EQ(wnd->GetState(), CImportVLSLTipsWnd::kImported);
  DestroyWindow(wnd->GetHWND());
  wnd.reset();
  // Lists each group as "name/", followed by "name/song" for each of its songs.
  const auto shown = [&] {
    Names names;
    for (int i = 0; i < mgr->GetGroupCount(); ++i) {
      const CSongGroup* group = mgr->GetGroupAt(i);
      names.push_back(group->GetName() + L"/");
      for (int j = 0; j < group->GetSongCount(); ++j)
        names.push_back(group->GetName() + L"/" + group->GetSongAt(j)->GetInfo().NameInList);
    }
    return names;
  };
  // Only the default list and its two songs; the list the import could not make is absent.
  const Names expected{L"默认列表/", L"默认列表/a", L"默认列表/在线歌曲"};
  EXPECT_EQ(shown(), expected);
  // One message box only, however many writes failed.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].message, L"列表保存失败：磁盘空间不足");
  // The file holds only the default list, key 1, with the two songs written before the disk
  // filled.
  EXPECT_EQ(StoredGroups(), (std::vector<std::pair<int, std::wstring>>{{1, L"默认列表"}}));
  EXPECT_EQ(Rows(1), kept);

  Restart();
  // A restart shows exactly what was shown before it.
  EXPECT_EQ(shown(), expected);
}

}  // namespace
