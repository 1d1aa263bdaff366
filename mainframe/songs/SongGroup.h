#pragma once
// One song list (CSongGroup: its key, name and entries in insertion order) and one entry of
// it (CSongListItem: its own copy of the song record and the list that holds it).
#include <memory>
#include <string>
#include <vector>

#include "SongItemInfo.h"

class CSongGroup;

class CSongListItem {
 public:
  SongItemInfo& GetInfo() { return m_info; }
  const SongItemInfo& GetInfo() const { return m_info; }
  CSongGroup* GetGroup() const { return m_pGroup; }

 private:
  friend class CSongGroup;
  CSongListItem(CSongGroup* group, const SongItemInfo& info) : m_info(info), m_pGroup(group) {}

  SongItemInfo m_info;
  CSongGroup* m_pGroup;
};

class CSongGroup {
 public:
  CSongGroup(int key, std::wstring name) : m_nKey(key), m_strName(std::move(name)) {}
  CSongGroup(const CSongGroup&) = delete;
  CSongGroup& operator=(const CSongGroup&) = delete;

  int GetKey() const { return m_nKey; }
  const std::wstring& GetName() const { return m_strName; }
  void SetName(std::wstring name) { m_strName = std::move(name); }

  // Appends an entry copied from the record; the entry's record takes this list's key.
  CSongListItem* AddItem(const SongItemInfo& info);
  CSongListItem* GetSongAt(int index) const;
  int GetSongCount() const { return static_cast<int>(m_items.size()); }

 private:
  int m_nKey;
  std::wstring m_strName;
  std::vector<std::unique_ptr<CSongListItem>> m_items;
};

// The lists in display order; the model owns them.
using SongGroupVector = std::vector<std::unique_ptr<CSongGroup>>;
