#pragma once
// One song list (CSongGroup: its key, name, entries in insertion order, its header and whether
// it is open) and one entry of it (CSongListItem: its own copy of the song record, the list
// that holds it and its row). The playing entry and the open list are one each, process-wide,
// and touched only on the UI thread.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "SongItemInfo.h"

namespace DuiLib {
class CGroupItemDataUI;
class CSongItemDataUI;
}  // namespace DuiLib

class CSongGroup;
class ISongListHost;

// A data key as the indexes keep it: a byte for each of its characters instead of four, since
// every entry is indexed under its key twice. Distinct keys stay distinct.
std::string SongIndexKey(const std::wstring& dataKey);

class CSongListItem {
 public:
  ~CSongListItem();
  CSongListItem(const CSongListItem&) = delete;
  CSongListItem& operator=(const CSongListItem&) = delete;

  SongItemInfo& GetInfo() { return m_info; }
  const SongItemInfo& GetInfo() const { return m_info; }
  const SongItemInfo& GetSongInfo() const { return m_info; }
  CSongGroup* GetGroup() const { return m_pGroup; }
  DuiLib::CSongItemDataUI* GetRow() const { return m_pRow; }
  void SetRow(DuiLib::CSongItemDataUI* row) { m_pRow = row; }

  // True makes this the playing entry (the one before loses the mark); false on the playing
  // entry clears it, on any other does nothing.
  void SetPlaying(const bool& playing);
  bool IsPlaying() const;
  // Stored in the record and shown by the row.
  void SetDownloadPercent(int percent);
  // The row only: the waiting mark, or no mark.
  void MarkWaitingDownload();
  void ClearDownloadMark();
  // The row shows the record's quality and duration again.
  void RefreshInfo();
  void CommitRename(const std::wstring& name) { m_info.NameInList = name; }
  // Marks the entry playing and hands it to the host: an online entry without URL asks for
  // one first.
  void Play(ISongListHost& host);

 private:
  friend class CSongGroup;
  CSongListItem(CSongGroup* group, const SongItemInfo& info) : m_info(info), m_pGroup(group) {}

  SongItemInfo m_info;
  CSongGroup* m_pGroup;
  DuiLib::CSongItemDataUI* m_pRow = nullptr;
};

class CSongGroup {
 public:
  CSongGroup(int key, std::wstring name) : m_nKey(key), m_strName(std::move(name)) {}
  ~CSongGroup();
  CSongGroup(const CSongGroup&) = delete;
  CSongGroup& operator=(const CSongGroup&) = delete;

  int GetKey() const { return m_nKey; }
  int GroupKey() const { return m_nKey; }
  const std::wstring& GetName() const { return m_strName; }
  void SetName(std::wstring name) { m_strName = std::move(name); }
  DuiLib::CGroupItemDataUI* GetHeader() const { return m_pHeader; }
  void SetHeader(DuiLib::CGroupItemDataUI* header) { m_pHeader = header; }

  // Appends an entry copied from the record; the entry's record takes this list's key.
  CSongListItem* AddItem(const SongItemInfo& info);
  CSongListItem* GetSongAt(int index) const;
  int GetSongCount() const { return static_cast<int>(m_items.size()); }
  int IndexOf(const CSongListItem* entry) const;
  CSongListItem* GetNextSong(const CSongListItem* entry) const;
  CSongListItem* GetPrevSong(const CSongListItem* entry) const;
  // The list's own index from data key to entry.
  CSongListItem* FindByDataKey(const std::wstring& dataKey) const;
  CSongListItem* FindByIndexKey(const std::string& key) const;
  // Indexes the entry under its data key's SongIndexKey, or takes it out of the index (the key
  // made by the caller, which indexes it too).
  void Register(CSongListItem* entry, const std::string& key);
  void Unregister(const CSongListItem* entry, const std::string& key);
  void ReserveIndex(size_t count) { m_index.reserve(count); }
  // Leaves the vector, and is deleted; unregistered first.
  void DeleteItem(CSongListItem* entry);
  // Every entry is deleted.
  void DeleteAll();

  // A request to close closes; a request to open opens a closed list and closes an open one.
  // The header's mark and the rows follow.
  void SetOpen(bool open);
  bool IsOpen() const;
  static CSongGroup* GetOpenGroup();

  // Makes the rows of a list that has none yet; run once, when the list first opens.
  void SetRowMaker(std::function<void(CSongGroup*)> maker) { m_rowMaker = std::move(maker); }
  bool HasRowsToMake() const { return static_cast<bool>(m_rowMaker); }
  // Runs the maker now, if one is waiting.
  void MakeRows();

 private:
  void ApplyOpen(bool open);

  int m_nKey;
  std::wstring m_strName;
  std::vector<std::unique_ptr<CSongListItem>> m_items;
  std::unordered_map<std::string, CSongListItem*> m_index;
  DuiLib::CGroupItemDataUI* m_pHeader = nullptr;
  std::function<void(CSongGroup*)> m_rowMaker;
  // The rows were last shown (another list opening takes the open mark, not the rows).
  bool m_bRowsShown = false;
};

// The lists in display order; the model owns them.
using SongGroupVector = std::vector<std::unique_ptr<CSongGroup>>;
