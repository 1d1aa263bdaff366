#include "SongGroup.h"

CSongListItem* CSongGroup::AddItem(const SongItemInfo& info) {
  m_items.push_back(std::unique_ptr<CSongListItem>(new CSongListItem(this, info)));
  m_items.back()->m_info.GroupKey = m_nKey;
  return m_items.back().get();
}

CSongListItem* CSongGroup::GetSongAt(int index) const {
  if (index < 0 || index >= GetSongCount()) {
    return nullptr;
  }
  return m_items[index].get();
}
