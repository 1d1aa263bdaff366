/*
 * Tests the song-list database against a real SQLite file in a fresh temporary folder per test.
 * Each test opens and loads the file as the manager does at start, then writes through
 * CSongListDB. It then reads the file back over a second raw CppSQLite3DB connection, so only what
 * landed in the file is checked. The fixture swaps the message box for a responder that records
 * each box and answers 1, so tests can assert how often the user is told, and with what title and
 * flags. Cases cover first start, odd text, per-list tables, failing statements, damaged or locked
 * files, queued writes, a full disk and a writer killed mid-transaction.
 */
#include "SongListDB.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "MessageBox.h"
#include "ShellFunctions.h"
#include "testsupport/DiskFull.h"
#include "testsupport/Sandbox.h"
#include "tools/Tools.h"
#include "win32/Error.h"
#include "win32/Path.h"

namespace fs = std::filesystem;

namespace {

// One message box as the responder received it; flags are kept as the raw int that was passed.
struct ShownBox {
  std::wstring message, title;
  int flags;
};

class SongListDBTest : public ::testing::Test {
 protected:
  // Each test gets its own folder, so songlist.db is absent until the first Open creates it; every
  // box is answered with 1 at once and never blocks.
  void SetUp() override {
    dir = testsupport::MakeTempDir("songs");
    path = dir / "songlist.db";
    SetMessageBoxResponder([this](HWND, const std::wstring& message, const std::wstring& title,
                                  int flags, const std::wstring&) {
      boxes.push_back({message, title, flags});
      return 1;
    });
  }
  // The responder captures this, so it is removed before the fixture is destroyed and a later box
  // cannot reach a dead object.
  void TearDown() override { SetMessageBoxResponder(nullptr); }

  // CSongListDB takes wide paths; this converts path as it is at the call, so a test may reassign
  // path before Start.
  std::wstring WidePath() const { return win32::FromPath(fs::path(path)); }

  // Opens and loads the file the way the song-list manager does at start.
  SongGroupVector Start(CSongListDB& db) {
    SongGroupVector groups;
    db.Open(WidePath());
    // The tests expect LoadAll to add the default list (key 1) when GroupList lacks it, and to
    // create any SongList_<key> table that is absent.
    db.LoadAll(groups);
    return groups;
  }

  // Rows of a table straight from the file, "col|col|..." per row.
  std::vector<std::string> Rows(const std::string& sql) {
    CppSQLite3DB raw;
    // A separate connection from the one under test, so it reads only what has reached the file.
    raw.Open(path.string().c_str());
    std::vector<std::string> rows;
    for (CppSQLite3Query q = raw.ExecQuery(sql.c_str()); !q.Eof(); q.NextRow()) {
      std::string row;
      for (int c = 0; c < q.ColumnCount(); ++c) {
        // A NULL field prints as the text NULL, and columns are joined by '|': the row (1, 默认列表)
        // reads "1|默认列表".
        row += (c ? "|" : "") + std::string(q.GetStringField(c, "NULL"));
      }
      rows.push_back(row);
    }
    return rows;
  }

  // NameInList is the file name without its last extension: "a.mp3" gives "a"; for a name with no
  // dot, rfind gives npos and substr keeps the whole name.
  static SongItemInfo Song(int key, const std::wstring& file, const std::wstring& hash) {
    SongItemInfo song(file, hash);
    song.GroupKey = key;
    song.NameInList = file.substr(0, file.rfind(L'.'));
    return song;
  }

  fs::path dir, path;
  std::vector<ShownBox> boxes;
};

// Renders each group as key:name[song count], e.g. "1:默认列表[0]", so a whole list order compares in
// one EXPECT.
std::vector<std::wstring> Names(const SongGroupVector& groups) {
  std::vector<std::wstring> out;
  for (const auto& g : groups) {
    out.push_back(std::to_wstring(g->GetKey()) + L":" + g->GetName() + L"[" +
                  std::to_wstring(g->GetSongCount()) + L"]");
  }
  return out;
}

TEST_F(SongListDBTest, FirstStartCreatesTheDefaultList) {
  CSongListDB db;
  SongGroupVector groups = Start(db);
  EXPECT_EQ(Names(groups), std::vector<std::wstring>{L"1:默认列表[0]"});
  EXPECT_EQ(Rows("select * from GroupList"), std::vector<std::string>{"1|默认列表"});
  EXPECT_TRUE(db.TableExists("SongList_1"));
  // A fresh file is not an error, so no box is shown.
  EXPECT_TRUE(boxes.empty());

  // The next start reads the same list back without adding another.
  CSongListDB again;
  EXPECT_EQ(Names(Start(again)), std::vector<std::wstring>{L"1:默认列表[0]"});
}

TEST_F(SongListDBTest, OpensTheFileInTheDataFolder) {
  // Open() with no argument uses the app data folder; the folder is created first so the file can
  // be made there.
  fs::create_directories(win32::ToPath(GetAppDataFolder()));
  {
    CSongListDB db;
    SongGroupVector groups;
    ASSERT_TRUE(db.Open());
    db.LoadAll(groups);
    db.InsertSong(Song(1, L"a.mp3", L"A"));
  }
  // db has gone out of scope above, so its insert is read back from the file under the data
  // folder.
  path = win32::ToPath(GetAppDataFolder()) / "songlist.db";
  EXPECT_EQ(Rows("select MusicFileHash from SongList_1"), std::vector<std::string>{"A"});
}

TEST_F(SongListDBTest, LoadedListsComeFirstAndMissingTablesAreCreated) {
  {
    CppSQLite3DB raw;
    raw.Open(path.string().c_str());
    // A GroupList written by hand, out of key order, with a NULL name and no SongList tables at
    // all.
    raw.ExecDML("create table GroupList(GroupKey integer primary key, GroupName text)");
    raw.ExecDML("insert into GroupList values (3, 'B'), (2, 'A'), (4, NULL)");
  }
  CSongListDB db;
  SongGroupVector groups = Start(db);
  // Loaded lists come in key order, the NULL name reads as empty, and the default list follows
  // them because key 1 was absent.
  std::vector<std::wstring> expected = {L"2:A[0]", L"3:B[0]", L"4:[0]", L"1:默认列表[0]"};
  EXPECT_EQ(Names(groups), expected);
  for (const char* table : {"SongList_1", "SongList_2", "SongList_3", "SongList_4"}) {
    EXPECT_TRUE(db.TableExists(table)) << table;
  }
}

TEST_F(SongListDBTest, SongsWithOddTextComeBackUnchanged) {
  // Quotes, printf-style percent signs, SQL fragments, non-ASCII text and empty values; each must
  // come back unchanged after a reopen.
  struct Case {
    std::wstring file, hash, path;
  } cases[] = {
      {L"Don't Stop.mp3", L"3C2F0A", L"/home/u/Don't Stop.mp3"},
      {L"100% 伴奏 %s%n.mp3", L"%d%s'", L"/tmp/%s/%n"},
      {L"x'); drop table GroupList; --.mp3", L"' or '1'='1", L"\"; delete from SongList_1"},
      {L"晴天 - 周.m4a", L"0123456789abcdef0123456789ABCDEF", L"/音乐/晴天.m4a"},
      {L"🎵한국.mp3", L"", L""},
  };
  CSongListDB db;
  SongGroupVector groups = Start(db);
  int n = 0;
  for (const Case& c : cases) {
    SongItemInfo song = Song(1, c.file, c.hash);
    // Odd cases are local and even ones online, so both values of the flag make the round trip.
    song.IsLocalMusic = n % 2 == 1;
    song.LocalFilePath = c.path;
    song.CachedFilePath = c.path + L".cache";
    song.LyricLocalPath = c.path + L".zor";
    song.Duration = 1000 + n;
    song.Bitrate = 320 + n;
    song.FileSize = 4000000 + n;
    song.AddTime = 1700000000 + n;
    song.DownloadedLen = n;
    // Url is set here, but the reload expects it empty, so it does not round-trip through the
    // file.
    song.Url = L"http://only.in/memory";
    EXPECT_TRUE(db.InsertSong(song)) << n;
    ++n;
  }
  // Inserting songs adds no rows to GroupList.
  EXPECT_EQ(Rows("select count(*) from GroupList"), std::vector<std::string>{"1"});

  CSongListDB reopened;
  groups = Start(reopened);
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0]->GetSongCount(), static_cast<int>(std::size(cases)));
  n = 0;
  for (const Case& c : cases) {
    // Songs are expected back in insertion order, so index n matches case n.
    const SongItemInfo& song = groups[0]->GetSongAt(n)->GetInfo();
    SCOPED_TRACE(n);
    EXPECT_EQ(song.GroupKey, 1);
    EXPECT_EQ(song.FileName, c.file);
    EXPECT_EQ(song.MusicFileHash, c.hash);
    EXPECT_EQ(song.NameInList, c.file.substr(0, c.file.rfind(L'.')));
    EXPECT_EQ(song.IsLocalMusic, n % 2 == 1);
    EXPECT_EQ(song.LocalFilePath, c.path);
    EXPECT_EQ(song.CachedFilePath, c.path + L".cache");
    EXPECT_EQ(song.LyricLocalPath, c.path + L".zor");
    EXPECT_EQ(song.Duration, 1000 + n);
    EXPECT_EQ(song.Bitrate, 320 + n);
    EXPECT_EQ(song.FileSize, 4000000 + n);
    EXPECT_EQ(song.AddTime, 1700000000 + n);
    EXPECT_EQ(song.DownloadedLen, n);
    EXPECT_EQ(song.Url, L"");
    // Every reloaded song is expected with DownloadPercent -1.
    EXPECT_EQ(song.DownloadPercent, -1);
    ++n;
  }
  // The file-name copy went through code page 936: what it cannot hold becomes "?".
  EXPECT_EQ(groups[0]->GetSongAt(3)->GetInfo().SourceFileName, L"晴天 - 周.m4a");
  EXPECT_EQ(groups[0]->GetSongAt(4)->GetInfo().SourceFileName, L"???.mp3");
}

TEST_F(SongListDBTest, UpdateDeleteClearAndSequenceWorkPerList) {
  CSongListDB db;
  SongGroupVector groups = Start(db);
  // A second list with key 2, created in the file as well as in memory.
  groups.push_back(std::make_unique<CSongGroup>(2, L"Mine"));
  ASSERT_TRUE(db.CreateGroup(*groups[1]));
  CSongGroup& one = *groups[0];
  CSongGroup& two = *groups[1];
  // List 1 gets AA, BB, AA, so SongIDs 1, 2 and 3 with a repeated hash; list 2 gets its own AA.
  for (const wchar_t* hash : {L"AA", L"BB", L"AA"}) {
    db.InsertSong(one.AddItem(Song(1, L"s.mp3", hash))->GetInfo());
  }
  db.InsertSong(two.AddItem(Song(2, L"s.mp3", L"AA"))->GetInfo());

  SongItemInfo& bb = one.GetSongAt(1)->GetInfo();
  bb.NameInList = L"It's renamed";
  // FileName changes only in memory: the expected row still shows s.mp3, so UpdateSong leaves that
  // column alone.
  bb.FileName = L"never stored.mp3";
  bb.AddTime = 5;
  bb.IsLocalMusic = true;
  bb.LocalFilePath = L"/music/it's.mp3";
  bb.DownloadedLen = 77;
  EXPECT_TRUE(db.UpdateSong(*one.GetSongAt(1)));
  EXPECT_EQ(Rows("select SongID, FileName, NameInList, IsLocalMusic, LocalFilePath, "
                 "DownloadedLen from SongList_1 where MusicFileHash = 'BB'"),
            std::vector<std::string>{"2|s.mp3|It's renamed|1|/music/it's.mp3|77"});

  // Both rows with the hash go from list 1; list 2 keeps its own.
  EXPECT_TRUE(db.DeleteSong(*one.GetSongAt(0)));
  // SongID 2 (BB) survives: the delete removed SongIDs 1 and 3, which share hash AA, within list 1
  // only.
  EXPECT_EQ(Rows("select SongID, MusicFileHash from SongList_1"), std::vector<std::string>{"2|BB"});
  EXPECT_EQ(Rows("select MusicFileHash from SongList_2"), std::vector<std::string>{"AA"});

  EXPECT_TRUE(db.ClearSongs(one));
  // After the reset, list 1's next insert gets SongID 1 again; list 2's row also has SongID 1, so
  // each list counts on its own.
  EXPECT_TRUE(db.ResetSongIdSequence(one));
  EXPECT_EQ(Rows("select count(*) from SongList_1"), std::vector<std::string>{"0"});
  db.InsertSong(Song(1, L"new.mp3", L"CC"));
  EXPECT_EQ(Rows("select SongID from SongList_1"), std::vector<std::string>{"1"});
  EXPECT_EQ(Rows("select SongID from SongList_2"), std::vector<std::string>{"1"});

  // A list whose table is gone: clearing and deleting are no-ops, not failures.
  db.ExecDML("drop table SongList_2");
  EXPECT_TRUE(db.ClearSongs(two));
  // two still holds its song in memory, so there is an item to delete even though the table is
  // gone.
  EXPECT_TRUE(db.DeleteSong(*two.GetSongAt(0)));
}

TEST_F(SongListDBTest, GroupsAreCreatedRenamedAndDeletedByKey) {
  CSongListDB db;
  SongGroupVector groups = Start(db);
  CSongGroup a(2, L"新建列表1"), b(3, L"新建列表1");  // the same name twice
  ASSERT_TRUE(db.CreateGroup(a));
  ASSERT_TRUE(db.CreateGroup(b));
  // A song in list 3, which shares its name with list 2, to show that deleting list 2 by key
  // leaves list 3's table and rows alone.
  db.InsertSong(Song(3, L"keep.mp3", L"K1"));

  a.SetName(L"It's 100% mine");
  EXPECT_TRUE(db.RenameGroup(a));
  // The rename to a name with a quote and a percent sign must go through; the delete then removes
  // the GroupList row and drops SongList_2.
  EXPECT_TRUE(db.DeleteGroup(a));
  EXPECT_EQ(Rows("select * from GroupList"),
            (std::vector<std::string>{"1|默认列表", "3|新建列表1"}));
  EXPECT_FALSE(db.TableExists("SongList_2"));
  EXPECT_EQ(Rows("select MusicFileHash from SongList_3"), std::vector<std::string>{"K1"});
}

TEST_F(SongListDBTest, FailingStatementsReportFalseInsteadOfThrowing) {
  CSongListDB db;
  SongGroupVector groups = Start(db);
  CSongGroup missing(9, L"gone");
  // An item in list 9, which has no table, for UpdateSong to fail on.
  CSongListItem* ghost = missing.AddItem(Song(9, L"g.mp3", L"G"));
  EXPECT_FALSE(db.InsertSong(Song(9, L"g.mp3", L"G")));  // no such table
  EXPECT_FALSE(db.UpdateSong(*ghost));
  EXPECT_FALSE(db.CreateGroup(*groups[0]));  // key 1 exists
  // Resetting the sequence of a list that never had a table still reports success.
  EXPECT_TRUE(db.ResetSongIdSequence(missing));

  // Another connection holds the write lock past our (shortened) wait.
  CppSQLite3DB other;
  other.Open(path.string().c_str());
  // begin immediate takes the write lock and holds it until the rollback below.
  other.ExecDML("begin immediate");
  // 20 ms of waiting, so the blocked calls fail quickly instead of waiting out the default busy
  // timeout.
  db.SetBusyTimeout(20);
  EXPECT_FALSE(db.InsertSong(Song(1, L"late.mp3", L"L")));
  EXPECT_FALSE(db.ResetSongIdSequence(*groups[0]));
  other.ExecDML("rollback");
  EXPECT_TRUE(db.InsertSong(Song(1, L"late.mp3", L"L")));
  EXPECT_TRUE(db.ResetSongIdSequence(*groups[0]));  // no transaction was left open
}

TEST_F(SongListDBTest, UnreadableFileIsKeptAsideAndTheUserIsTold) {
  // 4096 copies of a single byte, which is not a database file.
  const std::string garbage(4096, '\x5a');
  testsupport::WriteFile(path, garbage);
  // A neighbouring file, to check that only songlist.db is moved.
  testsupport::WriteFile(dir / "option.ini", "[normal]\n");

  fs::path log = dir / "log.txt";
  // Logging is opened so the failing open can be found below; "cvtb" is matched again in the
  // logged line.
  ASSERT_TRUE(OpenLog(win32::FromPath(log).c_str(), "cvtb", false));
  CSongListDB db;
  SongGroupVector groups = Start(db);
  CloseLog();
  std::string logged = testsupport::ReadFile(log);
  // The failed open is logged with SQLite's code and message.
  std::size_t at = logged.find(
      "] open songlist.db errorcode:26 errorMessage:UNKNOWN_ERROR[26]: file is not a database\n");
  ASSERT_NE(at, std::string::npos) << logged;
  // lineStart is the newline before the match, or npos when the match is on the first line, in
  // which case the search starts at 0.
  std::size_t lineStart = logged.rfind('\n', at);
  EXPECT_NE(logged.substr(lineStart == std::string::npos ? 0 : lineStart, at).find(" cvtb 4 ["),
            std::string::npos)
      << logged;
  EXPECT_EQ(Names(groups), std::vector<std::wstring>{L"1:默认列表[0]"});
  // The unreadable file is renamed beside itself with .bad appended, and a fresh file takes its
  // place.
  EXPECT_EQ(db.GetSetAsidePath(), win32::FromPath(dir / "songlist.db.bad"));
  EXPECT_EQ(testsupport::ReadFile(dir / "songlist.db.bad"), garbage);
  EXPECT_EQ(testsupport::ReadFile(dir / "option.ini"), "[normal]\n");
  ASSERT_EQ(boxes.size(), 1u);
  // The box tells the user where the old file went.
  EXPECT_NE(boxes[0].message.find(db.GetSetAsidePath()), std::wstring::npos);
  EXPECT_EQ(boxes[0].title, L"提示");
  EXPECT_EQ(boxes[0].flags, 0x40);
  // The fresh file accepts writes straight away.
  EXPECT_TRUE(db.InsertSong(Song(1, L"after.mp3", L"AF")));

  // Broken again: the earlier copy stays, the new one takes the next name.
  db.Close();
  testsupport::WriteFile(path, "not a database either");
  CSongListDB second;
  Start(second);
  // .bad is taken, so the second copy set aside is named .bad2.
  EXPECT_EQ(second.GetSetAsidePath(), win32::FromPath(dir / "songlist.db.bad2"));
  EXPECT_EQ(testsupport::ReadFile(dir / "songlist.db.bad"), garbage);
}

// Only a damaged file goes aside. A file held by another process, or one whose tables do not
// fit, stays as it is: the user is told, and the lists live in memory for this run.
TEST_F(SongListDBTest, OnlyADamagedFileGoesAside) {
  // what labels the case in SCOPED_TRACE, make builds the file the start will find, and setAside
  // says whether it should end up as songlist.db.bad.
  struct Case {
    const char* what;
    std::function<void()> make;  // the file as the start finds it
    bool setAside;
  };
  // A file with one list of 200 songs, then damaged or held as the case says.
  auto songs = [this] {
    CSongListDB db;
    Start(db);
    for (int i = 0; i < 200; ++i)
      db.InsertSong(Song(1, L"s" + std::to_wstring(i) + L".mp3", std::to_wstring(i)));
  };
  // holder is declared outside the cases so its open transaction outlasts make(); it is released
  // at the end of the same iteration.
  CppSQLite3DB holder;
  const Case cases[] = {
      {"a list page overwritten",
       [&] {
         songs();
         std::string bytes = testsupport::ReadFile(path);
         // The file must be longer than three 4096-byte blocks, so bytes 4096 to 12287 are
         // overwritten while the first 4096 bytes stay intact.
         ASSERT_GT(bytes.size(), 3u * 4096);
         std::fill(bytes.begin() + 4096, bytes.begin() + 3 * 4096, '\x5a');
         testsupport::WriteFile(path, bytes);
       },
       true},
      {"another process holds it locked",
       [&] {
         songs();
         holder.Open(path.string().c_str());
         // The exclusive transaction stays open on this second connection until the end of this
         // case.
         holder.ExecDML("begin exclusive");
       },
       false},
      {"a list table of another shape",
       [&] {
         CppSQLite3DB raw;
         raw.Open(path.string().c_str());
         raw.ExecDML("create table GroupList(GroupKey integer primary key, GroupName text)");
         raw.ExecDML("insert into GroupList values (1, 'x')");
         // List 1 has a table, but with one unrelated column.
         raw.ExecDML("create table SongList_1(only_one_column)");
         raw.ExecDML("insert into SongList_1 values (1)");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty folder and no recorded boxes.
    fs::remove_all(dir);
    fs::create_directories(dir);
    boxes.clear();
    c.make();
    // The file's bytes before the start, to check that it is moved intact or left untouched.
    const std::string before = testsupport::ReadFile(path);
    CSongListDB db;
    db.SetBusyTimeout(50);  // the real wait is a minute
    const SongGroupVector groups = Start(db);
    // Each case ends with only an empty default list in memory, whatever happened to the file.
    EXPECT_EQ(Names(groups), std::vector<std::wstring>{L"1:默认列表[0]"});
    EXPECT_EQ(fs::exists(dir / "songlist.db.bad"), c.setAside);
    EXPECT_EQ(db.GetSetAsidePath().empty(), !c.setAside);
    // Exactly one box in each case, whether or not the file was moved.
    ASSERT_EQ(boxes.size(), 1u);
    if (c.setAside) {
      EXPECT_EQ(testsupport::ReadFile(dir / "songlist.db.bad"), before);
      EXPECT_TRUE(db.InsertSong(Song(1, L"after.mp3", L"AF")));
    } else {
      EXPECT_EQ(testsupport::ReadFile(path), before);
      EXPECT_FALSE(db.InsertSong(Song(1, L"after.mp3", L"AF"))) << "nothing is written to it";
    }
    // Only the locked case opened holder; once it rolls back and closes, a new start loads all 200
    // songs.
    if (holder.IsOpen()) {
      holder.ExecDML("rollback");
      holder.Close();
      // Once the other process lets go, every song is there.
      CSongListDB later;
      EXPECT_EQ(Names(Start(later)), std::vector<std::wstring>{L"1:默认列表[200]"});
    }
  }
}

// An import's rows go to the file from the database's own thread; a change made after them
// (here: removing one, deleting a list) still reaches the file after them, and closing writes
// whatever is still queued.
TEST_F(SongListDBTest, RowsWrittenLaterLandBeforeEveryLaterChange) {
  // H0 to H399 without H7, which is deleted below, then LAST.
  std::vector<std::string> expected;
  {
    CSongListDB db;
    SongGroupVector groups = Start(db);
    groups.push_back(std::make_unique<CSongGroup>(2, L"导入 列表"));
    ASSERT_TRUE(db.CreateGroup(*groups[1]));
    CSongGroup& one = *groups[0];
    for (int i = 0; i < 400; ++i) {
      const std::wstring hash = L"H" + std::to_wstring(i);
      db.InsertSongLater(
          one.AddItem(Song(1, L"歌 " + std::to_wstring(i) + L".mp3", hash))->GetInfo());
      // Each hash is also queued for list 2, which is deleted before the queue drains; its queued
      // rows must not bring the table back.
      db.InsertSongLater(Song(2, L"gone.mp3", hash));
      if (i != 7) expected.push_back("H" + std::to_string(i));
    }
    // H7 is removed while its insert may still be queued, yet it must not end up in the file.
    EXPECT_TRUE(db.DeleteSong(*one.GetSongAt(7)));
    EXPECT_TRUE(db.DeleteGroup(*groups[1]));
    db.InsertSongLater(Song(1, L"last.mp3", L"LAST"));
    db.InsertSongLater(Song(2, L"nowhere.mp3", L"LOST"));  // its list is gone: only it fails
    expected.push_back("LAST");
  }
  // Ordered by SongID, the rows show that the queue kept the order in which songs were queued.
  EXPECT_EQ(Rows("select MusicFileHash from SongList_1 order by SongID"), expected);
  EXPECT_EQ(Rows("select count(*) from sqlite_master where name = 'SongList_2'"),
            std::vector<std::string>{"0"});
  // The file must still pass SQLite's own consistency check after the thread's writes.
  EXPECT_EQ(Rows("pragma integrity_check"), std::vector<std::string>{"ok"});
}

// A row counts as written only once its transaction commits: on a full disk every queued row
// fails, once, with why, and so does a row written at once; with room again rows land as before.
TEST_F(SongListDBTest, OnAFullDiskNoRowCountsAsWrittenAndTheFailureSaysWhy) {
  CSongListDB db;
  SongGroupVector groups = Start(db);
  // The number InsertSongLater returns for the last queued row; later checks compare WrittenCount
  // with it and pass it to TakeFailures.
  uint64_t last = 0;
  {
    // Within this block the disk reports no space.
    testsupport::DiskFull full;
    for (int i = 0; i < 50; ++i)
      last = db.InsertSongLater(Song(1, L"满 " + std::to_wstring(i) + L".mp3", L"F"));
    // Flush drains the queue, so all 50 attempts are over before the checks.
    db.Flush();
    EXPECT_FALSE(db.InsertSong(Song(1, L"一首.mp3", L"ONE")));
    EXPECT_EQ(db.GetWriteError(), ERROR_DISK_FULL);
  }
  // WrittenCount reaches last, yet TakeFailures reports all 50 rows as failed with
  // ERROR_DISK_FULL.
  EXPECT_EQ(db.WrittenCount(), last);
  const std::map<uint64_t, DWORD> failed = db.TakeFailures(last);
  EXPECT_EQ(failed.size(), 50u);
  EXPECT_TRUE(std::all_of(failed.begin(), failed.end(),
                          [](const auto& f) { return f.second == ERROR_DISK_FULL; }));
  EXPECT_TRUE(db.TakeFailures(last).empty()) << "each failure is handed out once";

  const uint64_t next = db.InsertSongLater(Song(1, L"有空间.mp3", L"ROOM"));
  EXPECT_TRUE(db.InsertSong(Song(1, L"一首.mp3", L"ONE")));
  // A successful write sets the last write error back to 0.
  EXPECT_EQ(db.GetWriteError(), 0u);
  EXPECT_TRUE(db.TakeFailures(next).empty());
  // None of the 50 F rows, nor the first failed ONE, is in the file: only the two written after
  // the space came back.
  EXPECT_EQ(Rows("select MusicFileHash from SongList_1"),
            (std::vector<std::string>{"ROOM", "ONE"}));
  EXPECT_EQ(Rows("pragma integrity_check"), std::vector<std::string>{"ok"});
}

TEST_F(SongListDBTest, WithoutAUsableFileTheListsLiveInMemory) {
  // A path under folders that do not exist, so Open cannot create the file.
  path = dir / "no" / "such" / "folder" / "songlist.db";
  CSongListDB db;
  SongGroupVector groups;
  EXPECT_FALSE(db.Open(WidePath()));
  // LoadAll reports failure but still fills in the default list, so the app has one list to show.
  EXPECT_FALSE(db.LoadAll(groups));
  EXPECT_EQ(Names(groups), std::vector<std::wstring>{L"1:默认列表[0]"});
  EXPECT_FALSE(db.InsertSong(Song(1, L"a.mp3", L"A")));
  // With no file, every write fails.
  EXPECT_FALSE(db.DeleteGroup(*groups[0]));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, L"提示");
}

TEST_F(SongListDBTest, KilledWriterLosesOnlyItsOpenTransaction) {
  {
    CSongListDB db;
    Start(db);
    db.InsertSong(Song(1, L"kept.mp3", L"K"));
  }
  // The child writes one byte on this pipe once all its rows are inside its open transaction, so
  // the parent kills it only after that.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A writer of another process: its own connection, one transaction for many rows.
    CSongListDB import;
    SongGroupVector groups;
    import.Open(WidePath());
    import.ExecDML("begin transaction");
    CSongGroup fresh(2, L"导入");
    // Group and rows go through the child's own connection inside its uncommitted transaction.
    bool ok = import.CreateGroup(fresh, &import);
    for (int i = 0; i < 200 && ok; ++i) {
      // Odd i goes to list 1 and even i to the new list 2, 100 each; the loop stops at the first
      // failure.
      ok = import.InsertSong(Song(i % 2 ? 1 : 2, L"lost.mp3", L"H" + std::to_wstring(i)), &import);
    }
    char byte = ok ? 'y' : 'n';
    if (write(ready[1], &byte, 1) != 1) {
      _exit(2);
    }
    // The child waits here with the transaction still open until SIGKILL arrives.
    pause();
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  EXPECT_EQ(byte, 'y');
  // SIGKILL gives the child no chance to commit or roll back.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // WIFSIGNALED confirms that the child died of the signal rather than exiting.
  ASSERT_TRUE(WIFSIGNALED(status));

  CSongListDB db;
  SongGroupVector groups = Start(db);
  EXPECT_TRUE(db.GetSetAsidePath().empty());
  EXPECT_TRUE(boxes.empty());
  // Only the committed song K remains: list 2 and its 200 rows never reached the file, and the
  // file is neither set aside nor reported.
  EXPECT_EQ(Names(groups), std::vector<std::wstring>{L"1:默认列表[1]"});
  EXPECT_EQ(groups[0]->GetSongAt(0)->GetInfo().MusicFileHash, L"K");
  EXPECT_EQ(Rows("pragma integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_TRUE(db.InsertSong(Song(1, L"next.mp3", L"N")));
}

}  // namespace
