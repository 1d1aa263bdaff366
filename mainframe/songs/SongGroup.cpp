/*
 * Keeps the song lists and their entries, and which entry plays and which list is open. Two
 * file-scope pointers hold the playing entry and the open list, and each destructor clears its own
 * pointer so neither is left pointing at a deleted object. Each list keeps its own map from
 * SongIndexKey to entry; callers fill it through Register and Unregister. A list's rows are made
 * lazily by a stored maker, the first time the list opens.
 */
#include "SongGroup.h"

#include <algorithm>
#include <cstdint>

#include "SongListControls.h"
#include "SongListHost.h"

namespace {

// At most one of each; both are reset to null when the object they point at is destroyed.
CSongListItem* g_pPlayingItem = nullptr;
CSongGroup* g_pOpenGroup = nullptr;

}  // namespace

CSongListItem::~CSongListItem() {
  if (g_pPlayingItem == this) g_pPlayingItem = nullptr;
}

void CSongListItem::SetPlaying(const bool& playing) {
  if (!playing) {
    if (g_pPlayingItem != this) return;
    g_pPlayingItem = nullptr;
    if (m_pRow != nullptr) m_pRow->SetPlaying(false);
    return;
  }
  // The previous entry's own SetPlaying(false) clears its row mark and the pointer before this
  // entry takes it.
  if (g_pPlayingItem != nullptr && g_pPlayingItem != this) g_pPlayingItem->SetPlaying(false);
  g_pPlayingItem = this;
  if (m_pRow != nullptr) m_pRow->SetPlaying(true);
}

bool CSongListItem::IsPlaying() const { return g_pPlayingItem == this; }

void CSongListItem::SetDownloadPercent(int percent) {
  m_info.DownloadPercent = percent;
  if (m_pRow != nullptr) m_pRow->SetProgress(percent);
}

void CSongListItem::MarkWaitingDownload() {
  if (m_pRow != nullptr) m_pRow->SetProgress(-1);
}

void CSongListItem::ClearDownloadMark() {
  if (m_pRow != nullptr) m_pRow->SetProgress(101);
}

void CSongListItem::RefreshInfo() {
  if (m_pRow != nullptr) m_pRow->RefreshInfo(this);
}

void CSongListItem::Play(ISongListHost& host) {
  SetPlaying(true);
  // A local song's duration is asked of the host only while it is still 0.
  if (m_info.IsLocalMusic && m_info.Duration == 0)
    m_info.Duration =
        static_cast<int>(static_cast<uint32_t>(host.GetAudioDuration(m_info.LocalFilePath)));
  // The entry is already marked playing; playback itself waits for the host's URL request.
  if (!m_info.IsLocalMusic && m_info.Url.empty()) {
    host.RequestSongUrlForPlay(m_info);
    return;
  }
  host.StartPlayingEntry(this);
}

CSongGroup::~CSongGroup() {
  if (g_pOpenGroup == this) g_pOpenGroup = nullptr;
}

CSongListItem* CSongGroup::AddItem(const SongItemInfo& info) {
  m_items.push_back(std::unique_ptr<CSongListItem>(new CSongListItem(this, info)));
  // The record's GroupKey is overwritten so its data key names this list.
  m_items.back()->m_info.GroupKey = m_nKey;
  return m_items.back().get();
}

CSongListItem* CSongGroup::GetSongAt(int index) const {
  if (index < 0 || index >= GetSongCount()) {
    return nullptr;
  }
  return m_items[index].get();
}

int CSongGroup::IndexOf(const CSongListItem* entry) const {
  for (int i = 0; i < GetSongCount(); ++i)
    if (m_items[i].get() == entry) return i;
  return -1;
}

CSongListItem* CSongGroup::GetNextSong(const CSongListItem* entry) const {
  const int index = IndexOf(entry);
  // An unknown entry gives null; the last entry's index + 1 fails GetSongAt's bounds check, so it
  // also gives null.
  return index < 0 ? nullptr : GetSongAt(index + 1);
}

CSongListItem* CSongGroup::GetPrevSong(const CSongListItem* entry) const {
  const int index = IndexOf(entry);
  return index <= 0 ? nullptr : GetSongAt(index - 1);
}

std::string SongIndexKey(const std::wstring& dataKey) {
  // Seven bits a byte, the high bit set on all but a character's last byte: a data key's
  // digits, "_" and hexadecimal hash take a byte each, and any other text stays apart.
  std::string key;
  key.reserve(dataKey.size());
  for (const wchar_t c : dataKey) {
    auto code = static_cast<std::uint32_t>(c);
    // Seven bits per byte, the low group first: L'5' (0x35) becomes the single byte 0x35; L'é'
    // (0xE9) becomes 0xE9 (0x80 | 0x69) followed by 0x01.
    for (; code >= 0x80; code >>= 7) key.push_back(static_cast<char>(0x80 | (code & 0x7F)));
    key.push_back(static_cast<char>(code));
  }
  return key;
}

CSongListItem* CSongGroup::FindByDataKey(const std::wstring& dataKey) const {
  return FindByIndexKey(SongIndexKey(dataKey));
}

CSongListItem* CSongGroup::FindByIndexKey(const std::string& key) const {
  const auto it = m_index.find(key);
  return it == m_index.end() ? nullptr : it->second;
}

// A key that is already indexed is remapped to this entry.
void CSongGroup::Register(CSongListItem* entry, const std::string& key) { m_index[key] = entry; }

void CSongGroup::Unregister(const CSongListItem* entry, const std::string& key) {
  const auto it = m_index.find(key);
  // The key is removed only while it still maps to this entry, so a newer entry registered under
  // the same key keeps its mapping.
  if (it != m_index.end() && it->second == entry) m_index.erase(it);
}

void CSongGroup::DeleteItem(CSongListItem* entry) {
  // Erasing the unique_ptr deletes the entry; the index is not touched here, so the caller
  // unregisters the entry first.
  m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                               [entry](const auto& item) { return item.get() == entry; }),
                m_items.end());
}

void CSongGroup::DeleteAll() {
  m_index.clear();
  m_items.clear();
}

void CSongGroup::SetOpen(bool open) {
  if (!open) {
    ApplyOpen(false);
    return;
  }
  ApplyOpen(!IsOpen());
}

bool CSongGroup::IsOpen() const { return g_pOpenGroup == this; }

CSongGroup* CSongGroup::GetOpenGroup() { return g_pOpenGroup; }

void CSongGroup::MakeRows() {
  if (!m_rowMaker) return;
  // The maker is moved out and explicitly set to null before it runs, so it runs once, and it may
  // call SetRowMaker or MakeRows without running itself a second time.
  const auto maker = std::move(m_rowMaker);
  m_rowMaker = nullptr;
  maker(this);
}

void CSongGroup::ApplyOpen(bool open) {
  if (m_pHeader != nullptr) m_pHeader->SetOpen(open);
  if (open) MakeRows();
  // Rows hidden already are not touched again: closing every other list costs nothing.
  if (open || m_bRowsShown) {
    for (const auto& item : m_items)
      if (item->GetRow() != nullptr) item->GetRow()->SetVisible(open);
  }
  m_bRowsShown = open;
  // Closing clears the open-list pointer only when this list holds it.
  if (open)
    g_pOpenGroup = this;
  else if (g_pOpenGroup == this)
    g_pOpenGroup = nullptr;
}
