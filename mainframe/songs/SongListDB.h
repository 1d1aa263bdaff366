#pragma once
// songlist.db: the SQLite file in which the user's song lists survive between runs. The model
// keeps everything in memory and writes each change through at once; the file is read only at
// start-up. Tables: GroupList (GroupKey, GroupName) and one SongList_<key> per list.
//
// Every value goes into its statement as a bound parameter; only the integer key is formatted
// into table names. A failing statement is logged and reported by a false result, never thrown
// at the caller, and the model's in-memory state stays as it is.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CppSQLite3.h"
#include "SongGroup.h"
#include "win32/Types.h"

class CSongListDB : public CppSQLite3DB {
 public:
  static constexpr int kDefaultGroupKey = 1;

  CSongListDB() = default;
  // Writes what is still queued first.
  ~CSongListDB() override;

  // songlist.db in the per-user data folder (which start-up has created).
  bool Open(HWND owner = nullptr);
  // Opens (or creates) the file and makes sure GroupList exists. A damaged file (not a
  // database, corrupt, failing SQLite's integrity check) is moved aside, never deleted, an empty
  // database takes its place and the user is told where the old one went. Any other failure (a
  // busy or locked file, no memory, a full disk) keeps the file as it is and tells the user. False
  // when no file can be used: the lists then live in memory for this run only.
  bool Open(const std::wstring& path, HWND owner = nullptr);

  // Fills the groups (emptied first) from the file in GroupList order, the default list
  // appended when it had to be created. A file that cannot be read is treated as at Open.
  bool LoadAll(SongGroupVector& groups);
  // LoadAll in two halves, so the read may run on a worker. ReadAll asks nobody: true with the
  // groups filled; false with them empty and the failure kept (none when the file is not
  // open). FinishFailedRead, on the UI thread, then does what LoadAll does with that failure.
  bool ReadAll(SongGroupVector& groups, std::optional<CppSQLite3Exception>& failure);
  bool FinishFailedRead(SongGroupVector& groups, const std::optional<CppSQLite3Exception>& failure);

  // On `connection` when one is given (a caller's own, whose transaction it joins), else on
  // this one.
  bool InsertSong(const SongItemInfo& song, CppSQLite3DB* connection = nullptr);
  bool CreateGroup(const CSongGroup& group, CppSQLite3DB* connection = nullptr);
  // Queues the row for a thread of this file's own, which writes what has queued in one
  // transaction, so the caller never waits for the sync to disk. Every other change (and
  // Open, LoadAll, a batch) waits for the queue first, so changes reach the file in the order
  // they were made. A row that cannot be written is logged and kept among the failures; a
  // transaction that does not commit fails every row in it.
  // Returns the row's place in the queue: it is written (or has failed) once WrittenCount
  // reaches it.
  uint64_t InsertSongLater(const SongItemInfo& song);
  // Any thread: how many queued rows are written (or have failed) so far.
  uint64_t WrittenCount() const;
  // Any thread: the queued rows up to `place` that failed, by place, each with why
  // (ERROR_DISK_FULL for a full disk, else ERROR_ACCESS_DENIED); they are forgotten here.
  std::map<uint64_t, DWORD> TakeFailures(uint64_t place);
  // Called on the file's own thread after each commit; nothing is called once this returns
  // (so a null notice may be set before what it reaches goes).
  void SetWrittenNotice(std::function<void()> notice);
  // Returns once every queued row is written (or has failed).
  void Flush();

  bool UpdateSong(const CSongListItem& entry);
  // Removes every row of the entry's list with the entry's hash.
  bool DeleteSong(const CSongListItem& entry);
  bool ClearSongs(const CSongGroup& group);
  // The next row of the list gets SongID 1 again.
  bool ResetSongIdSequence(const CSongGroup& group);
  bool RenameGroup(const CSongGroup& group);
  bool DeleteGroup(const CSongGroup& group);

  // Why the last change made on this object failed: ERROR_DISK_FULL for a full disk, else
  // ERROR_ACCESS_DENIED; 0 when it held. A change without a file (the lists then live in
  // memory, as the user was told) leaves it 0.
  DWORD GetWriteError() const { return m_dwWriteError; }

  // Changes between these two are written in one transaction (one sync of the file). BeginBatch
  // is false when no batch began (one is open already, no file, or a failure, which
  // GetWriteError then gives). EndBatch
  // commits, or rolls back when `keep` is false; a failing commit is logged and rolled back.
  // False when the batch's changes did not reach the file.
  bool BeginBatch();
  bool EndBatch(bool keep = true);

  const std::wstring& GetPath() const { return m_strPath; }

  // Where an unusable file was moved at the last recovery; empty when none was.
  const std::wstring& GetSetAsidePath() const { return m_strSetAside; }

 private:
  void OpenAndCreate();
  bool TryOpen();
  bool Recover(const char* where, const CppSQLite3Exception& failure);
  bool IsDamaged(const CppSQLite3Exception& failure);
  bool LoadAllOnce(SongGroupVector& groups);
  void LoadGroups(SongGroupVector& groups);
  void EnsureDefaultGroup(SongGroupVector& groups);
  void LoadSongs(SongGroupVector& groups);
  void CloseQuietly();
  void WriteQueued();
  // Runs one change on `db`; a failure is logged and becomes false, so no exception reaches
  // the UI. On this connection it also sets the write error.
  template <typename Fn>
  bool Change(const char* where, CppSQLite3DB& db, Fn&& change);
  // Every change but the queued rows comes this way, after them.
  CppSQLite3DB& Writer(CppSQLite3DB* given) {
    Flush();
    return given != nullptr ? *given : *this;
  }

  std::wstring m_strPath;
  std::wstring m_strSetAside;
  HWND m_hOwner = nullptr;
  bool m_bInBatch = false;
  DWORD m_dwWriteError = 0;

  // The queue of rows written later.
  mutable std::mutex m_queueLock;
  std::condition_variable m_queueWake;
  std::condition_variable m_queueDone;
  std::vector<SongItemInfo> m_queue;
  bool m_bWriting = false;
  bool m_bStopWriting = false;
  uint64_t m_nQueued = 0;
  uint64_t m_nWritten = 0;
  std::map<uint64_t, DWORD> m_failed;
  std::function<void()> m_writtenNotice;
  std::thread m_queueWriter;
};
