#pragma once
// The song lists in memory: the lists in display order, their indexes, the random pool and
// songlist.db. Every change is applied to the model, to the rows of "listSongList" and to the
// file in the same call, but for songs added in the background (local files, the desktop
// player's lists), whose rows show once the file holds them. A change shows only once the file
// has committed it: one the file did not take (a full disk) stays undone on screen and the user
// is told, once for the action, so a restart shows what the lists showed. UI thread only; the
// import reaches it through its window.
//
// The file is read on a worker while the window comes up: the lists and their indexes are
// taken in, and their headers and the open list's rows made, when the worker is done, or
// earlier at the first call that needs them (which then waits for the worker).
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "SongGroup.h"
#include "SongListDB.h"
#include "WakeWindow.h"
#include "duilib/UIlib.h"

class ISongListHost;

namespace DuiLib {
class CButtonSonglistBk;
}

class CSongListModel {
 public:
  static constexpr int kBackgroundWidth = 330;
  static constexpr int kBackgroundHeight = 404;
  static constexpr int kVisibleListHeight = 402;

  explicit CSongListModel(ISongListHost* host) : m_pHost(host) {}
  ~CSongListModel();
  CSongListModel(const CSongListModel&) = delete;
  CSongListModel& operator=(const CSongListModel&) = delete;

  CSongListDB& GetDB() {
    Ready();
    return m_db;
  }
  // Any thread: where the file is (set before the read began), without waiting for the read.
  const std::wstring& GetDBPath() const { return m_db.GetPath(); }
  // Reads the lists from the open database and builds the rows into the list (none: no rows);
  // see above for when.
  void Load(DuiLib::CListUI* list);
  DuiLib::CListUI* GetList() const { return m_pList; }
  DuiLib::CButtonSonglistBk* GetBackground() const {
    Ready();
    return m_pBackground;
  }

  // Look-ups; null when absent.
  CSongGroup* GetGroupByKey(int key) const;
  CSongGroup* GetGroupAt(int index) const;
  int GetGroupCount() const {
    Ready();
    return static_cast<int>(m_groups.size());
  }
  int IndexOfGroup(const CSongGroup* group) const;
  CSongGroup* GetNextGroup(const CSongGroup* group) const;
  CSongGroup* GetPrevGroup(const CSongGroup* group) const;
  CSongGroup* FindGroupByName(const std::wstring& name) const;
  CSongListItem* FindSongByDataKey(const std::wstring& dataKey) const;
  CSongListItem* FindSongInGroup(const std::wstring& dataKey, int groupKey) const;
  bool Contains(const CSongListItem* entry) const {
    Ready();
    return m_entryIndex.count(entry) != 0;
  }
  CSongListItem* GetFirstSong() const;
  // Every entry once before any entry again.
  CSongListItem* GetRandomSong();
  int GetDownloadingCount() const;
  size_t GetRandomPoolSize() const {
    Ready();
    return m_poolIsEveryEntry ? m_entryIndex.size() : m_randomPool.size();
  }
  // The file is still being read: nothing of it is in the model yet.
  bool IsLoading() const { return m_bLoading; }

  // Notes every row, and every song on its way to the file, that names the claims' path as its
  // file, play cache or lyric (compared as a file system that ignores case compares names).
  void NoteClaims(SongFileClaims& claims) const;
  // Whether such a row or song of another song than the one with the hash names the path.
  bool IsNamedByOtherSong(const std::wstring& path, const std::wstring& hash) const;

  // The existing entry when the data key is in its list already; null when the list is missing,
  // or when the row could not be written to the file (the user is told then). A new song whose
  // play cache would be a file that is not its own (SongFileClaims::IsOthers, with the parts a
  // play keeps beside it) gets its own (SongItemInfo::MarkCachedFilePath); a stored row keeps
  // its path.
  CSongListItem* AddSong(const SongItemInfo& song, CppSQLite3DB* connection, bool openList);
  // Moves the entry into the list in one commit of the file; only once that holds does it move
  // on screen. Null, with the entry left where it was and the user told, when it did not.
  CSongListItem* MoveSong(CSongListItem* entry, CSongGroup* target);
  // Adds the songs without waiting for the file: their rows are written on the database's own
  // thread and shown once the file holds them, so a crash never loses a row that was shown.
  // Songs whose list is gone, or that their list holds or is about to show, are left out; play
  // caches are their own as with AddSong.
  // `shown` then gets the first entry (a listed one when it came first; null when none) and,
  // when some of the songs could not be written and are left out, why (ERROR_DISK_FULL for a
  // full disk, else ERROR_ACCESS_DENIED; 0 when all were written); the calls come in the order
  // the songs were given.
  void AddSongsWhenWritten(const std::vector<SongItemInfo>& songs,
                           std::function<void(CSongListItem* first, DWORD notSaved)> shown);
  // Songs given to AddSongsWhenWritten are not shown yet.
  bool HasUnshownSongs() const { return !m_unshown.empty(); }
  // The list of that name, made when there is none. Null when the file did not take the new
  // list: the user is told, unless `notSaved` takes why.
  CSongGroup* GetOrCreateGroup(const std::wstring& name, CppSQLite3DB* connection,
                               DWORD* notSaved = nullptr);
  // "新建列表<n>" with the smallest free n.
  std::wstring NextNewGroupName() const;
  // Each of these changes the lists once the file holds the change. False, with the lists as
  // they were, when the file did not take it (the user is told) or the list or entry is not
  // in the lists.
  bool RenameGroup(CSongGroup* group, const std::wstring& name);
  bool RenameSong(CSongListItem* entry, const std::wstring& name);
  bool RemoveSong(CSongListItem* entry);
  bool ClearGroup(CSongGroup* group);
  bool DeleteGroup(CSongGroup* group);
  void PlayItem(CSongListItem* entry, bool selectTab);
  // Closes every list, then opens the given one when asked.
  void ExpandGroup(CSongGroup* group, bool open);
  // The lyric file that an entry of the song with the hash names and that is on disk; empty
  // when none does (or without a hash).
  std::wstring FindLyricOfSong(const std::wstring& hash) const;
  void OnSongDownloaded(const SongItemInfo& song, const std::wstring& localPath);
  void ClearLocalStateOfSameHash(const std::wstring& hash);

  void SetPendingScroll(DuiLib::CControlUI* control) { m_pPendingScroll = control; }
  DuiLib::CControlUI* GetPendingScroll() const { return m_pPendingScroll; }
  void ScrollToPending();
  void RefreshEmptyHint();
  bool IsEmptyHintShown() const;

  // The context list: the list whose header menu was opened last (null after the background
  // menu).
  CSongGroup* GetContextGroup() const { return m_pContextGroup; }
  void SetContextGroup(CSongGroup* group) { m_pContextGroup = group; }
  // The move-to submenu's targets by command identifier, rebuilt with each song menu.
  std::map<UINT, CSongGroup*>& GetMoveToMap() { return m_moveTo; }

 private:
  // Takes in what the worker read, first waiting for it, when a read is under way.
  void Ready() const {
    if (m_bLoading) const_cast<CSongListModel*>(this)->FinishLoad();
  }
  void FinishLoad();
  // The worker: the lists from the file, and their indexes; false when the file failed.
  bool ReadLists();
  void IndexGroup(CSongGroup* group);
  // The entries of the song with the hash, one in each list that holds it.
  std::vector<CSongListItem*> EntriesOfSong(const std::wstring& hash) const;
  void BuildRows();
  void BuildGroupRows(CSongGroup* group);
  void RegisterEntry(CSongGroup* group, CSongListItem* entry);
  void UnregisterEntry(CSongListItem* entry);
  void MakeRows(CSongGroup* group);
  // Takes the row from the entry, unselected and not renaming; null when it has none.
  DuiLib::CSongItemDataUI* DetachRow(CSongListItem* entry);
  void RemoveRow(CSongListItem* entry);
  // The entry leaves the lists (a playing one hands on to the next); the file is not touched.
  void DropEntry(CSongListItem* entry);
  // Runs the changes of the file in one commit. True once the file holds them, or without a
  // file (the lists then live in memory, as the user was told). Else the file is as it was,
  // and the user is told in the owner window unless `notSaved` takes why.
  bool Save(const std::function<bool()>& changes, DWORD* notSaved = nullptr);
  // The list's entries leave it (a playing one stops); the file is not touched.
  void DropAll(CSongGroup* group);
  void UpdateCount(CSongGroup* group);
  // The entry, its row and its place in the indexes; the file is not touched.
  CSongListItem* AddEntry(CSongGroup* group, const SongItemInfo& song);
  // Shows the songs the file holds now: a few batches at a time, the rest after what else
  // waits (painting, input), unless all are asked for.
  void ShowWritten(bool all);
  // Songs of the list that are not shown yet are dropped (the list is emptied or deleted).
  void DropUnshown(int groupKey);

  ISongListHost* m_pHost;
  SongGroupVector m_groups;
  std::map<int, CSongGroup*> m_keyIndex;
  std::unordered_map<const CSongListItem*, CSongGroup*> m_entryIndex;
  std::unordered_map<std::string, CSongGroup*> m_dataKeyIndex;  // by SongIndexKey
  std::set<CSongListItem*> m_randomPool;
  // Until the first random pick the pool is every entry; it is made then, not entry by entry
  // while tens of thousands are read.
  bool m_poolIsEveryEntry = true;
  CSongListDB m_db;
  CSongGroup* m_pContextGroup = nullptr;
  DuiLib::CButtonSonglistBk* m_pBackground = nullptr;
  std::map<UINT, CSongGroup*> m_moveTo;
  DuiLib::CControlUI* m_pPendingScroll = nullptr;
  DuiLib::CListUI* m_pList = nullptr;
  // The read under way: the worker fills the lists and indexes above, which nothing else
  // touches until it is joined.
  bool m_bLoading = false;
  bool m_bReadOk = false;
  std::optional<CppSQLite3Exception> m_readFailure;
  std::thread m_reader;
  std::unique_ptr<CWakeWindow> m_readDone;

  // Songs queued for the file and not shown yet, in the order they were given.
  struct Queued {
    // Its place in the database's queue.
    uint64_t place = 0;
    SongItemInfo song;
  };
  struct Unshown {
    // Written once the database's WrittenCount reaches this (0: nothing to write).
    uint64_t place = 0;
    std::vector<Queued> songs;
    // The song given first, when its list held it already (by SongIndexKey); looked up again
    // when the batch shows, since it may have gone meanwhile.
    std::string firstListed;
    int firstListedGroup = 0;
    std::function<void(CSongListItem*, DWORD)> shown;
  };
  // The song, with a play cache of its own when its cache would be a file that is not its own:
  // another song's (of the lists, of those on their way to the file, or of `more`), or one on
  // disk that none of its rows names.
  SongItemInfo WithOwnCacheFile(const SongItemInfo& song,
                                const std::vector<Queued>* more = nullptr) const;
  std::deque<Unshown> m_unshown;
  // Their data keys (by SongIndexKey).
  std::unordered_set<std::string> m_unshownKeys;
  std::unique_ptr<CWakeWindow> m_written;
};
