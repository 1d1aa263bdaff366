/*
 * Keeps the song lists in an SQLite file, with a GroupList table of keys and names and one
 * SongList_<key> table per list. Open creates GroupList; when a failure is judged to be damage,
 * the file is moved aside and an empty one takes its place, while other failures leave the
 * connection closed and the lists live only in memory. LoadAll reads the lists and then their
 * songs in one transaction. Writes go through Change, which records a write error code for the
 * caller. InsertSongLater instead queues rows for a background thread that writes each batch in
 * one transaction and records failures by queue place, and Flush waits for that queue before
 * opens, closes, reads and batches.
 */
#include "SongListDB.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "MessageBox.h"
#include "ShellFunctions.h"
#include "tools/Tools.h"
#include "win32/Error.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace {

// GroupKey is the primary key, so a second list with the same key makes the insert in CreateGroup
// fail.
constexpr char kCreateGroupList[] =
    "create table if not exists GroupList(GroupKey integer primary key, GroupName text)";
// Appended after "create table <name>". InsertRow binds NULL plus twelve values in this column
// order, and LoadSongs reads columns 1 to 12 by index, so a new column belongs at the end in all
// three places.
constexpr char kSongColumns[] =
    "(SongID integer primary key autoincrement, MusicFileHash text,FileName text, "
    "NameInList text, IsLocalMusic integer, LocalFilePath text, CachedFilePath text,"
    "LyricLocalPath text, Duration int, Bitrate int, FileSize int, AddTime int, "
    "DownloadedLen int)";
// Written into the GroupList row as it stands and passed to FromUtf8 for the in-memory list.
constexpr char kDefaultGroupName[] = "默认列表";
// Used only by the integrity check in IsDamaged.
constexpr int kCheckBusyTimeoutMs = 1000;

void LogFailure(const char* where, const CppSQLite3Exception& e) {
  Log(LOG_ERROR, "CSongListDB::%s errorcode:%d errorMessage:%s", where, e.ErrorCode(),
      e.ErrorMessage());
}

// Key 7 gives "SongList_7".
std::string SongTable(int key) { return "SongList_" + std::to_string(key); }

std::string Utf8(const std::wstring& text) { return win32::ToUtf8(text); }

// The NULL lets autoincrement pick SongID. The table comes from song.GroupKey, so a row whose
// list's table was dropped throws like any other failure, and callers turn that into an error
// code.
void InsertRow(CppSQLite3DB& db, const SongItemInfo& song) {
  CppSQLite3Statement insert =
      db.CompileStatement(("insert into " + SongTable(song.GroupKey) +
                           " values (NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                              .c_str());
  insert.Bind(1, Utf8(song.MusicFileHash));
  insert.Bind(2, Utf8(song.FileName));
  insert.Bind(3, Utf8(song.NameInList));
  insert.Bind(4, song.IsLocalMusic ? 1 : 0);
  insert.Bind(5, Utf8(song.LocalFilePath));
  insert.Bind(6, Utf8(song.CachedFilePath));
  insert.Bind(7, Utf8(song.LyricLocalPath));
  insert.Bind(8, song.Duration);
  insert.Bind(9, song.Bitrate);
  insert.Bind(10, song.FileSize);
  insert.Bind(11, song.AddTime);
  insert.Bind(12, song.DownloadedLen);
  insert.ExecDML();
}

// What a failed write tells the user, as the list files do: a full disk, or a file that cannot
// be written.
DWORD WriteErrorOf(const CppSQLite3Exception& e, int systemError) {
  return e.IsDiskFull(systemError) ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
}

// Swallowing its own exception keeps the first failure the one that reaches the caller.
void RollBackQuietly(CppSQLite3DB& db) {
  try {
    db.ExecDML("rollback transaction");
  } catch (const CppSQLite3Exception&) {
    // A failed commit may already have ended it.
  }
}

// Runs fn inside a transaction that is rolled back when fn throws; the connection's system
// error is read before the rollback can replace it.
template <typename Fn>
void InTransaction(CppSQLite3DB& db, Fn&& fn, int* systemError = nullptr) {
  // Begin sits outside the try, so when it fails nothing is rolled back and the exception goes
  // straight out.
  db.ExecDML("begin transaction");
  try {
    fn();
    db.ExecDML("commit transaction");
  } catch (const CppSQLite3Exception&) {
    if (systemError != nullptr) *systemError = db.LastSystemError();
    RollBackQuietly(db);
    // Rethrown so the caller logs the failure and maps it to an error code.
    throw;
  }
}

// Moves the file and the journal files that belong to it to the first free "<file>.bad<n>".
// Empty when there was nothing to move or it could not be moved.
std::wstring SetAside(const std::wstring& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path file(win32::ToUtf8(path));
  // A missing file returns empty, so Recover reopens in place and shows no moved-aside message.
  if (!fs::exists(fs::symlink_status(file, ec))) {
    return {};
  }
  for (int n = 1; n < 1000; ++n) {
    fs::path aside = file;
    aside += n == 1 ? ".bad" : ".bad" + std::to_string(n);
    if (fs::exists(fs::symlink_status(aside, ec))) {
      continue;
    }
    // On failure the file stays where it was, so TryOpen opens the same file again.
    fs::rename(file, aside, ec);
    if (ec) {
      Log(LOG_ERROR, "CSongListDB::SetAside rename failed:%s", ec.message().c_str());
      return {};
    }
    // A journal left under the old name would be taken as belonging to the new file. Failures to
    // move these are ignored.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
      fs::path from = file, to = aside;
      from += suffix;
      to += suffix;
      if (fs::exists(fs::symlink_status(from, ec))) {
        fs::rename(from, to, ec);
      }
    }
    return win32::FromPath(aside);
  }
  return {};
}

}  // namespace

// Clears m_dwWriteError first, so a success always leaves 0. A closed connection gives false with
// error 0, which lets callers tell "no file" from a failed write. Only CppSQLite3Exception is
// caught.
template <typename Fn>
bool CSongListDB::Change(const char* where, CppSQLite3DB& db, Fn&& change) {
  m_dwWriteError = 0;
  if (!db.IsOpen()) {
    return false;
  }
  try {
    change(db);
    return true;
  } catch (const CppSQLite3Exception& e) {
    LogFailure(where, e);
    m_dwWriteError = WriteErrorOf(e, db.LastSystemError());
    return false;
  }
}

bool CSongListDB::Open(HWND owner) { return Open(GetAppDataFolder() + L"/songlist.db", owner); }

// Path and owner are stored before anything can fail, so Recover and the damage check use them.
// CloseQuietly drains the queue and closes any earlier connection.
bool CSongListDB::Open(const std::wstring& path, HWND owner) {
  m_strPath = path;
  m_hOwner = owner;
  m_strSetAside.clear();
  CloseQuietly();
  try {
    OpenAndCreate();
    return true;
  } catch (const CppSQLite3Exception& e) {
    Log(LOG_ERROR, "open songlist.db errorcode:%d errorMessage:%s", e.ErrorCode(),
        e.ErrorMessage());
    // The result is whether Recover left a usable connection.
    return Recover("Open", e);
  }
}

// Both steps throw. SQLite reads the file lazily, so a damaged file usually first fails at the
// create statement.
void CSongListDB::OpenAndCreate() {
  CppSQLite3DB::Open(Utf8(m_strPath).c_str());
  ExecDML(kCreateGroupList);
}

// Closes again on failure, so IsOpen is false and Change refuses writes.
bool CSongListDB::TryOpen() {
  try {
    OpenAndCreate();
    return true;
  } catch (const CppSQLite3Exception& e) {
    LogFailure("TryOpen", e);
    CloseQuietly();
    return false;
  }
}

// Damage codes decide at once, and transient ones never count. Otherwise a second connection runs
// the integrity check; if even that cannot open, the check's own error decides.
bool CSongListDB::IsDamaged(const CppSQLite3Exception& failure) {
  if (failure.IsDamage()) return true;
  if (failure.IsTransient()) return false;
  // A statement that failed for another reason: the file is damaged only when SQLite says so.
  try {
    CppSQLite3DB check;
    // A file that is busy now is not damaged: no reason to keep the user waiting a minute.
    check.SetBusyTimeout(kCheckBusyTimeoutMs);
    check.Open(Utf8(m_strPath).c_str());
    return !check.PassesIntegrityCheck();
  } catch (const CppSQLite3Exception& e) {
    LogFailure("IsDamaged", e);
    return e.IsDamage();
  }
}

// A damaged file is kept under another name and an empty one takes its place; any other
// failure leaves the user's file alone, and the lists live in memory for this run.
bool CSongListDB::Recover(const char* where, const CppSQLite3Exception& failure) {
  // Closed first, so this connection does not hold the file while it is checked and renamed.
  CloseQuietly();
  bool reopened = false;
  if (IsDamaged(failure)) {
    m_strSetAside = SetAside(m_strPath);
    reopened = TryOpen();
  } else {
    Log(LOG_ERROR, "CSongListDB::%s songlist.db kept as it is", where);
  }
  // A reopen with no moved-aside path shows no message, as when the file did not exist.
  if (!reopened) {
    Log(LOG_ERROR, "CSongListDB::%s songlist.db unusable, lists are kept in memory only", where);
    ShowMessageBox(m_hOwner, L"无法打开歌曲列表文件，本次修改的歌曲列表将不会被保存。", L"提示",
                   0x40, L"确定");
  } else if (!m_strSetAside.empty()) {
    Log(LOG_ERROR, "CSongListDB::%s songlist.db moved aside to %s", where,
        Utf8(m_strSetAside).c_str());
    ShowMessageBox(
        m_hOwner,
        L"歌曲列表文件无法读取，已另存为：\n" + m_strSetAside + L"\n并新建了空的歌曲列表。",
        L"提示", 0x40, L"确定");
  }
  return reopened;
}

// The flag is set under the lock, so the writer cannot miss it between testing its predicate and
// waiting.
CSongListDB::~CSongListDB() {
  {
    std::lock_guard<std::mutex> hold(m_queueLock);
    m_bStopWriting = true;
  }
  m_queueWake.notify_all();
  // The thread writes what is queued before it ends.
  if (m_queueWriter.joinable()) m_queueWriter.join();
}

// Flush comes first, so the writer never writes on a connection that is closing.
void CSongListDB::CloseQuietly() {
  Flush();
  try {
    Close();
  } catch (const CppSQLite3Exception& e) {
    LogFailure("Close", e);
  }
}

// The caller gets lists even on failure: those reloaded after recovery, or else only the default
// list. The result is true only when a read succeeded.
bool CSongListDB::LoadAll(SongGroupVector& groups) {
  std::optional<CppSQLite3Exception> failure;
  return ReadAll(groups, failure) || FinishFailedRead(groups, failure);
}

// A closed connection gives false with no failure, so FinishFailedRead skips recovery and only
// adds the default list.
bool CSongListDB::ReadAll(SongGroupVector& groups, std::optional<CppSQLite3Exception>& failure) {
  Flush();
  groups.clear();
  failure.reset();
  if (!IsOpen()) return false;
  try {
    return LoadAllOnce(groups);
  } catch (const CppSQLite3Exception& e) {
    LogFailure("LoadAll", e);
    groups.clear();
    failure = e;
    return false;
  }
}

bool CSongListDB::FinishFailedRead(SongGroupVector& groups,
                                   const std::optional<CppSQLite3Exception>& failure) {
  groups.clear();
  bool reloaded = false;
  // Recovery is tried only for a real read error, and the read is tried once more only when a
  // connection came back.
  if (failure && Recover("LoadAll", *failure)) {
    try {
      reloaded = LoadAllOnce(groups);
    } catch (const CppSQLite3Exception& e) {
      LogFailure("LoadAll", e);
      groups.clear();
    }
  }
  // This default list exists in memory only; nothing writes it to the file here.
  if (!reloaded) {
    groups.push_back(
        std::make_unique<CSongGroup>(kDefaultGroupKey, win32::FromUtf8(kDefaultGroupName)));
  }
  return reloaded;
}

// A file without GroupList gives no lists at all, not even the default, and counts as success.
bool CSongListDB::LoadAllOnce(SongGroupVector& groups) {
  if (!TableExists("GroupList")) {
    return true;
  }
  // The default row and any missing song tables are created in the same transaction as the read,
  // so a failure rolls them back as well.
  InTransaction(*this, [&] {
    LoadGroups(groups);
    EnsureDefaultGroup(groups);
    LoadSongs(groups);
  });
  return true;
}

void CSongListDB::LoadGroups(SongGroupVector& groups) {
  // Column 0 is GroupKey and column 1 is GroupName.
  for (CppSQLite3Query q = ExecQuery("select * from GroupList"); !q.Eof(); q.NextRow()) {
    groups.push_back(std::make_unique<CSongGroup>(q.GetIntField(0, 0),
                                                  win32::FromUtf8(q.GetStringField(1, ""))));
  }
}

void CSongListDB::EnsureDefaultGroup(SongGroupVector& groups) {
  // When the row exists, LoadGroups has read it already.
  if (ExecScalar("select count(*) from GroupList where GroupKey = 1") > 0) {
    return;
  }
  // The default list is appended after the lists already read.
  ExecDML((std::string("insert into GroupList values (1, '") + kDefaultGroupName + "')").c_str());
  ExecDML(("create table if not exists " + SongTable(kDefaultGroupKey) + kSongColumns).c_str());
  groups.push_back(
      std::make_unique<CSongGroup>(kDefaultGroupKey, win32::FromUtf8(kDefaultGroupName)));
}

// A list whose table is missing gets an empty one, so the select below does not fail.
void CSongListDB::LoadSongs(SongGroupVector& groups) {
  for (const auto& group : groups) {
    std::string table = SongTable(group->GetKey());
    if (!TableExists(table)) {
      ExecDML(("create table " + table + kSongColumns).c_str());
    }
    for (CppSQLite3Query q = ExecQuery(("select * from " + table).c_str()); !q.Eof(); q.NextRow()) {
      auto text = [&q](int column) { return win32::FromUtf8(q.GetStringField(column, "")); };
      // The constructor takes column 2 (FileName) before column 1 (MusicFileHash).
      SongItemInfo song(text(2), text(1));
      song.NameInList = text(3);
      song.IsLocalMusic = q.GetIntField(4, 0) != 0;
      song.LocalFilePath = text(5);
      song.CachedFilePath = text(6);
      song.LyricLocalPath = text(7);
      song.Duration = q.GetIntField(8, 0);
      song.Bitrate = q.GetIntField(9, 0);
      song.FileSize = q.GetIntField(10, 0);
      song.AddTime = q.GetIntField(11, 0);
      song.DownloadedLen = q.GetIntField(12, 0);
      // The key comes from the list; the row does not store it.
      song.GroupKey = group->GetKey();
      // What the file name looks like in the system code page.
      song.SourceFileName = win32::FromCodePage(CP_ACP, win32::ToCodePage(CP_ACP, song.FileName));
      group->AddItem(song);
    }
  }
}

// Flush first, so queued rows commit before the batch's transaction starts. A second call during a
// batch returns false and leaves the open batch alone. m_bInBatch becomes true only when begin
// succeeded.
bool CSongListDB::BeginBatch() {
  Flush();
  m_dwWriteError = 0;
  if (m_bInBatch) return false;
  m_bInBatch =
      Change("BeginBatch", *this, [](CppSQLite3DB& db) { db.ExecDML("begin transaction"); });
  return m_bInBatch;
}

// With no batch open this returns true. When keep is false the batch is rolled back and the result
// is false, with m_dwWriteError left from the last write.
bool CSongListDB::EndBatch(bool keep) {
  if (!m_bInBatch) return true;
  m_bInBatch = false;
  if (!keep) {
    RollBackQuietly(*this);
    return false;
  }
  if (Change("EndBatch", *this, [](CppSQLite3DB& db) { db.ExecDML("commit transaction"); }))
    return true;
  RollBackQuietly(*this);  // leaves the commit's write error as it is
  return false;
}

bool CSongListDB::InsertSong(const SongItemInfo& song, CppSQLite3DB* connection) {
  return Change("InsertSong", Writer(connection), [&](CppSQLite3DB& db) { InsertRow(db, song); });
}

// The returned place identifies this row for TakeFailures; the first three rows queued get places
// 1, 2 and 3.
uint64_t CSongListDB::InsertSongLater(const SongItemInfo& song) {
  // Inside a batch the row joins it; without a file it fails now. Either way the queue is
  // empty by then: every row queued so far is written.
  if (m_bInBatch || !IsOpen()) {
    InsertSong(song);
    return WrittenCount();
  }
  uint64_t place = 0;
  {
    std::lock_guard<std::mutex> hold(m_queueLock);
    m_queue.push_back(song);
    // Places start at 1 in queue order, matching the m_nWritten + i + 1 keys that WriteQueued
    // records.
    place = ++m_nQueued;
    // The thread starts with the first queued row, under the lock, so only one is ever started.
    if (!m_queueWriter.joinable()) m_queueWriter = std::thread(&CSongListDB::WriteQueued, this);
  }
  m_queueWake.notify_all();
  return place;
}

uint64_t CSongListDB::WrittenCount() const {
  std::lock_guard<std::mutex> hold(m_queueLock);
  return m_nWritten;
}

// Hands over and forgets the failures up to and including place. With failures at 2 and 5, place 4
// returns {2} and 5 stays.
std::map<uint64_t, DWORD> CSongListDB::TakeFailures(uint64_t place) {
  std::lock_guard<std::mutex> hold(m_queueLock);
  std::map<uint64_t, DWORD> taken;
  const auto end = m_failed.upper_bound(place);
  taken.insert(m_failed.begin(), end);
  m_failed.erase(m_failed.begin(), end);
  return taken;
}

void CSongListDB::SetWrittenNotice(std::function<void()> notice) {
  std::lock_guard<std::mutex> hold(m_queueLock);
  m_writtenNotice = std::move(notice);
}

// Returns at once when nothing is queued. m_bWriting keeps it waiting while a swapped-out batch is
// still being written.
void CSongListDB::Flush() {
  std::unique_lock<std::mutex> hold(m_queueLock);
  m_queueDone.wait(hold, [this] { return m_queue.empty() && !m_bWriting; });
}

// Runs on its own thread on this connection. The lock is held only to swap the queue and to record
// results, so rows can be queued while a transaction runs.
void CSongListDB::WriteQueued() {
  std::unique_lock<std::mutex> hold(m_queueLock);
  for (;;) {
    m_queueWake.wait(hold, [this] { return m_bStopWriting || !m_queue.empty(); });
    // Only an empty queue ends the thread: after a stop, pending rows are still written first.
    if (m_queue.empty()) return;
    std::vector<SongItemInfo> rows;
    rows.swap(m_queue);
    m_bWriting = true;
    hold.unlock();
    // What queued while the last commit was syncing goes in one transaction. A row counts as
    // written only once that commits.
    std::vector<DWORD> failed(rows.size(), 0);
    int systemError = 0;
    try {
      InTransaction(
          *this,
          [&] {
            for (size_t i = 0; i < rows.size(); ++i) {
              try {
                InsertRow(*this, rows[i]);
              } catch (const CppSQLite3Exception& e) {
                LogFailure("InsertSongLater", e);
                // A full disk or an I/O failure may have ended the transaction already.
                if (e.IsTransient()) throw;
                // Its list was deleted meanwhile: only this row fails.
                failed[i] = WriteErrorOf(e, 0);
              }
            }
          },
          &systemError);
    } catch (const CppSQLite3Exception& e) {
      LogFailure("InsertSongLater", e);
      // A failed transaction gives every row in it the same error, replacing any per-row error.
      std::fill(failed.begin(), failed.end(), WriteErrorOf(e, systemError));
    }
    hold.lock();
    for (size_t i = 0; i < rows.size(); ++i)
      if (failed[i] != 0) m_failed[m_nWritten + i + 1] = failed[i];
    // Failed rows count as written too, so WrittenCount reaches every place handed out.
    m_nWritten += rows.size();
    m_bWriting = false;
    m_queueDone.notify_all();
    // Under the lock, so the notice never runs after it was taken away.
    if (m_writtenNotice) m_writtenNotice();
  }
}

// A duplicate key fails the insert before the create, so an existing list's table is not touched.
bool CSongListDB::CreateGroup(const CSongGroup& group, CppSQLite3DB* connection) {
  return Change("CreateGroup", Writer(connection), [&](CppSQLite3DB& db) {
    CppSQLite3Statement insert = db.CompileStatement("insert into GroupList values (?, ?);");
    insert.Bind(1, group.GetKey());
    insert.Bind(2, Utf8(group.GetName()));
    insert.ExecDML();
    db.ExecDML(("create table if not exists " + SongTable(group.GetKey()) + kSongColumns).c_str());
  });
}

// Matches by MusicFileHash, so every row of that list with the hash changes, and none matching is
// no error. FileName and AddTime are not written.
bool CSongListDB::UpdateSong(const CSongListItem& entry) {
  return Change("UpdateSong", Writer(nullptr), [&](CppSQLite3DB& db) {
    const SongItemInfo& song = entry.GetInfo();
    CppSQLite3Statement update = db.CompileStatement(
        ("update " + SongTable(entry.GetGroup()->GetKey()) +
         " set NameInList=?, IsLocalMusic=?, LocalFilePath=?, CachedFilePath=?, "
         "LyricLocalPath=?, Duration=?, Bitrate=?, FileSize=?, DownloadedLen=? "
         "where MusicFileHash=?")
            .c_str());
    update.Bind(1, Utf8(song.NameInList));
    update.Bind(2, song.IsLocalMusic ? 1 : 0);
    update.Bind(3, Utf8(song.LocalFilePath));
    update.Bind(4, Utf8(song.CachedFilePath));
    update.Bind(5, Utf8(song.LyricLocalPath));
    update.Bind(6, song.Duration);
    update.Bind(7, song.Bitrate);
    update.Bind(8, song.FileSize);
    update.Bind(9, song.DownloadedLen);
    update.Bind(10, Utf8(song.MusicFileHash));
    update.ExecDML();
  });
}

// A missing table counts as success. Every row with that hash is removed.
bool CSongListDB::DeleteSong(const CSongListItem& entry) {
  return Change("DeleteSong", Writer(nullptr), [&](CppSQLite3DB& db) {
    std::string table = SongTable(entry.GetGroup()->GetKey());
    if (db.TableExists(table)) {
      CppSQLite3Statement remove =
          db.CompileStatement(("delete from " + table + " where MusicFileHash = ?").c_str());
      remove.Bind(1, Utf8(entry.GetInfo().MusicFileHash));
      remove.ExecDML();
    }
  });
}

bool CSongListDB::ClearSongs(const CSongGroup& group) {
  return Change("ClearSongs", Writer(nullptr), [&](CppSQLite3DB& db) {
    std::string table = SongTable(group.GetKey());
    if (db.TableExists(table)) {
      db.ExecDML(("delete from " + table).c_str());
    }
  });
}

// SQLite gives the next SongID one above the larger of seq and the largest id in the table, so
// this restarts numbering at 1 only on an empty table, as after ClearSongs.
bool CSongListDB::ResetSongIdSequence(const CSongGroup& group) {
  return Change("ResetSongIdSequence", Writer(nullptr), [&](CppSQLite3DB& db) {
    const auto reset = [&] {
      CppSQLite3Statement statement =
          db.CompileStatement("update sqlite_sequence set seq=0 where name=?");
      statement.Bind(1, SongTable(group.GetKey()));
      statement.ExecDML();
    };
    // A batch is a transaction already.
    if (m_bInBatch)
      reset();
    else
      InTransaction(db, reset);
  });
}

bool CSongListDB::RenameGroup(const CSongGroup& group) {
  return Change("RenameGroup", Writer(nullptr), [&](CppSQLite3DB& db) {
    CppSQLite3Statement rename =
        db.CompileStatement("update GroupList set GroupName = ? where GroupKey = ?");
    rename.Bind(1, Utf8(group.GetName()));
    rename.Bind(2, group.GetKey());
    rename.ExecDML();
  });
}

// By key, not by name: two lists may share a name, and only this one's row may go.
bool CSongListDB::DeleteGroup(const CSongGroup& group) {
  return Change("DeleteGroup", Writer(nullptr), [&](CppSQLite3DB& db) {
    CppSQLite3Statement remove = db.CompileStatement("delete from GroupList where GroupKey = ?");
    remove.Bind(1, group.GetKey());
    remove.ExecDML();
    // Rows still queued for this list then fail one by one on the missing table, as WriteQueued
    // expects.
    db.ExecDML(("drop table if exists " + SongTable(group.GetKey())).c_str());
  });
}
