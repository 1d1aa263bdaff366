#include "SongListModel.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <system_error>

#include "DuiSmallControls.h"
#include "PlayCacheFiles.h"
#include "ShellFunctions.h"
#include "SongListControls.h"
#include "SongListHost.h"
#include "tools/Tools.h"
#include "utility/Files.h"
#include "win32/Format.h"
#include "win32/Time.h"

using DuiLib::CControlUI;
using DuiLib::CGroupItemDataUI;
using DuiLib::CSongItemDataUI;

namespace {

constexpr wchar_t kEmptyHintImage[] = L"innerskin\\list_init_icon.png";

}  // namespace

// The rows belong to the list control, which the window may have destroyed already: only the
// entries and lists go here, and they clear the playing entry and the open list themselves.
// A read still under way ends first: it fills the lists.
CSongListModel::~CSongListModel() {
  if (m_reader.joinable()) m_reader.join();
  // The window the writer's notice reaches goes first.
  m_db.SetWrittenNotice(nullptr);
}

void CSongListModel::Load(DuiLib::CListUI* list) {
  Ready();
  m_pList = list;
  m_entryIndex.clear();
  m_dataKeyIndex.clear();
  m_keyIndex.clear();
  m_randomPool.clear();
  m_poolIsEveryEntry = true;
  m_groups.clear();
  m_bLoading = true;
  if (m_db.IsOpen()) {
    // Made here, on the UI thread, so the worker's word comes back to it.
    if (m_readDone == nullptr) m_readDone = std::make_unique<CWakeWindow>([this] { Ready(); });
    if (m_readDone->IsValid()) {
      try {
        m_reader = std::thread([this] {
          m_bReadOk = ReadLists();
          m_readDone->Post();
        });
        return;
      } catch (const std::system_error& e) {
        Log(LOG_ERROR, "songlist read thread failed:%s", e.what());
      }
    }
  }
  m_bReadOk = ReadLists();
  FinishLoad();
}

bool CSongListModel::ReadLists() {
  if (!m_db.ReadAll(m_groups, m_readFailure)) return false;
  // Sized once: 50 000 songs would otherwise rehash each table many times over.
  size_t songs = 0;
  for (const auto& group : m_groups) songs += static_cast<size_t>(group->GetSongCount());
  m_entryIndex.reserve(songs);
  m_dataKeyIndex.reserve(songs);
  for (const auto& group : m_groups) IndexGroup(group.get());
  return true;
}

void CSongListModel::FinishLoad() {
  m_bLoading = false;
  if (m_reader.joinable()) m_reader.join();
  if (!m_bReadOk) {
    // Here, where a damaged file can be set aside and the user told.
    m_db.FinishFailedRead(m_groups, m_readFailure);
    for (const auto& group : m_groups) IndexGroup(group.get());
  }
  BuildRows();
}

void CSongListModel::IndexGroup(CSongGroup* group) {
  group->ReserveIndex(static_cast<size_t>(group->GetSongCount()));
  for (int i = 0; i < group->GetSongCount(); ++i) RegisterEntry(group, group->GetSongAt(i));
  m_keyIndex[group->GetKey()] = group;
}

void CSongListModel::BuildRows() {
  if (m_pList != nullptr) {
    m_pList->RemoveAll();
    m_pBackground = new DuiLib::CButtonSonglistBk();
    m_pBackground->SetFloat(true);
    m_pBackground->SetFixedXY(SIZE{0, 0});
    m_pBackground->SetFixedWidth(kBackgroundWidth);
    m_pBackground->SetFixedHeight(kBackgroundHeight);
    // The list's own background colour, under the rows; a right click on it offers a new list.
    m_pBackground->SetBkColor(0xFFFAFAFA);
    m_pBackground->SetToolTip(L"右键点击可新建列表");
    m_pList->Add(m_pBackground);
  }
  for (const auto& group : m_groups) BuildGroupRows(group.get());
  if (!m_groups.empty()) ExpandGroup(m_groups.front().get(), true);
  RefreshEmptyHint();
}

void CSongListModel::BuildGroupRows(CSongGroup* group) {
  if (m_pList == nullptr) return;
  auto* header = new CGroupItemDataUI(group);
  header->Init(m_pList, group->GetName(), group->GetSongCount());
  group->SetHeader(header);
  // Only an open list's rows are on screen; the others are made when their list opens.
  if (group->GetSongCount() > 0) {
    group->SetRowMaker([this](CSongGroup* g) { MakeRows(g); });
    if (group->IsOpen()) group->MakeRows();
  }
}

void CSongListModel::MakeRows(CSongGroup* group) {
  if (m_pList == nullptr || group->GetHeader() == nullptr) return;
  std::vector<CControlUI*> rows;
  rows.reserve(group->GetSongCount());
  for (int i = 0; i < group->GetSongCount(); ++i) {
    CSongListItem* entry = group->GetSongAt(i);
    if (entry->GetRow() != nullptr) continue;
    auto* row = new CSongItemDataUI(entry);
    row->Init(nullptr, -1, entry);
    // A download that ran while the list was closed shows where it is.
    if (entry->GetInfo().IsDownloading()) row->SetProgress(entry->GetInfo().DownloadPercent);
    row->SetVisible(group->IsOpen());
    entry->SetRow(row);
    rows.push_back(row);
  }
  // A list's rows follow its header, in the list's order, all in one insertion.
  m_pList->AddItemsAt(m_pList->GetItemIndex(group->GetHeader()) + 1, rows);
}

void CSongListModel::RegisterEntry(CSongGroup* group, CSongListItem* entry) {
  m_entryIndex[entry] = group;
  std::string key = SongIndexKey(entry->GetInfo().GetDataKey());
  group->Register(entry, key);
  m_dataKeyIndex[std::move(key)] = group;
  if (!m_poolIsEveryEntry) m_randomPool.insert(entry);
}

void CSongListModel::UnregisterEntry(CSongListItem* entry) {
  m_entryIndex.erase(entry);
  const std::string key = SongIndexKey(entry->GetInfo().GetDataKey());
  entry->GetGroup()->Unregister(entry, key);
  const auto it = m_dataKeyIndex.find(key);
  if (it != m_dataKeyIndex.end() && it->second == entry->GetGroup()) m_dataKeyIndex.erase(it);
  if (!m_poolIsEveryEntry) m_randomPool.erase(entry);
}

CSongGroup* CSongListModel::GetGroupByKey(int key) const {
  Ready();
  const auto it = m_keyIndex.find(key);
  return it == m_keyIndex.end() ? nullptr : it->second;
}

CSongGroup* CSongListModel::GetGroupAt(int index) const {
  Ready();
  if (index < 0 || index >= GetGroupCount()) return nullptr;
  return m_groups[index].get();
}

int CSongListModel::IndexOfGroup(const CSongGroup* group) const {
  Ready();
  for (int i = 0; i < GetGroupCount(); ++i)
    if (m_groups[i].get() == group) return i;
  return -1;
}

CSongGroup* CSongListModel::GetNextGroup(const CSongGroup* group) const {
  const int index = IndexOfGroup(group);
  return index < 0 ? nullptr : GetGroupAt(index + 1);
}

CSongGroup* CSongListModel::GetPrevGroup(const CSongGroup* group) const {
  const int index = IndexOfGroup(group);
  return index <= 0 ? nullptr : GetGroupAt(index - 1);
}

CSongGroup* CSongListModel::FindGroupByName(const std::wstring& name) const {
  Ready();
  for (const auto& group : m_groups)
    if (group->GetName() == name) return group.get();
  return nullptr;
}

CSongListItem* CSongListModel::FindSongByDataKey(const std::wstring& dataKey) const {
  Ready();
  const std::string key = SongIndexKey(dataKey);
  const auto it = m_dataKeyIndex.find(key);
  return it == m_dataKeyIndex.end() ? nullptr : it->second->FindByIndexKey(key);
}

CSongListItem* CSongListModel::FindSongInGroup(const std::wstring& dataKey, int groupKey) const {
  CSongGroup* group = GetGroupByKey(groupKey);
  return group != nullptr ? group->FindByDataKey(dataKey) : nullptr;
}

CSongListItem* CSongListModel::GetFirstSong() const {
  Ready();
  for (const auto& group : m_groups)
    if (group->GetSongCount() > 0) return group->GetSongAt(0);
  return nullptr;
}

CSongListItem* CSongListModel::GetRandomSong() {
  Ready();
  std::vector<CSongListItem*> all;
  for (const auto& group : m_groups)
    for (int i = 0; i < group->GetSongCount(); ++i) all.push_back(group->GetSongAt(i));
  if (all.empty()) return nullptr;
  if (m_randomPool.empty()) m_randomPool.insert(all.begin(), all.end());
  m_poolIsEveryEntry = false;
  std::srand(GetTickCount());
  auto it = m_randomPool.begin();
  std::advance(it, std::rand() % static_cast<int>(m_randomPool.size()));
  CSongListItem* picked = *it;
  m_randomPool.erase(it);
  return picked;
}

int CSongListModel::GetDownloadingCount() const {
  Ready();
  int count = 0;
  for (const auto& group : m_groups)
    for (int i = 0; i < group->GetSongCount(); ++i)
      if (group->GetSongAt(i)->GetInfo().IsDownloading()) ++count;
  return count;
}

void CSongListModel::NoteClaims(SongFileClaims& claims) const {
  Ready();
  for (const auto& group : m_groups)
    for (int i = 0; i < group->GetSongCount(); ++i) claims.NoteSong(group->GetSongAt(i)->GetInfo());
  for (const Unshown& batch : m_unshown)
    for (const Queued& queued : batch.songs) claims.NoteSong(queued.song);
}

bool CSongListModel::IsNamedByOtherSong(const std::wstring& path, const std::wstring& hash) const {
  SongFileClaims claims(path, hash);
  NoteClaims(claims);
  return claims.ByOtherSong();
}

SongItemInfo CSongListModel::WithOwnCacheFile(const SongItemInfo& song,
                                              const std::vector<Queued>* more) const {
  SongItemInfo own = song;
  if (song.CachedFilePath.empty()) return own;
  SongFileClaims claims(song.CachedFilePath, song.MusicFileHash);
  NoteClaims(claims);
  if (more != nullptr)
    for (const Queued& queued : *more) claims.NoteSong(queued.song);
  // What an unfinished play left beside the file is where the next play of it goes on from.
  if (claims.IsOthers(
          {PlayCachePartPath(song.CachedFilePath), PlayCachePartStartPath(song.CachedFilePath)}))
    own.MarkCachedFilePath();
  return own;
}

CSongListItem* CSongListModel::AddEntry(CSongGroup* group, const SongItemInfo& song) {
  CControlUI* before =
      group->GetSongCount() > 0
          ? static_cast<CControlUI*>(group->GetSongAt(group->GetSongCount() - 1)->GetRow())
          : group->GetHeader();
  CSongListItem* entry = group->AddItem(song);
  // A list whose rows are still to be made gets this one with the others.
  if (m_pList != nullptr && !group->HasRowsToMake()) {
    const int at = before != nullptr ? m_pList->GetItemIndex(before) + 1 : -1;
    auto* row = new CSongItemDataUI(entry);
    row->Init(m_pList, at, entry);
    // A new row follows its list: shown only while the list is open.
    row->SetVisible(group->IsOpen());
    entry->SetRow(row);
  }
  RegisterEntry(group, entry);
  UpdateCount(group);
  return entry;
}

CSongListItem* CSongListModel::AddSong(const SongItemInfo& song, CppSQLite3DB* connection,
                                       bool openList) {
  Ready();
  // The same song on its way to the file is shown first, so the list never holds it twice.
  if (m_unshownKeys.count(SongIndexKey(song.GetDataKey())) != 0) {
    m_db.Flush();
    ShowWritten(true);
  }
  CSongGroup* group = GetGroupByKey(song.GroupKey);
  CSongListItem* entry = group != nullptr ? group->FindByDataKey(song.GetDataKey()) : nullptr;
  if (entry == nullptr) {
    if (group == nullptr) return nullptr;
    const SongItemInfo own = WithOwnCacheFile(song);
    // The file first: a row it did not take would be gone at the next start.
    if (!Save([&] { return m_db.InsertSong(own, connection); })) return nullptr;
    entry = AddEntry(group, own);
    RefreshEmptyHint();
  }
  if (openList) ExpandGroup(entry->GetGroup(), true);
  return entry;
}

CSongListItem* CSongListModel::MoveSong(CSongListItem* entry, CSongGroup* target) {
  Ready();
  if (entry == nullptr || target == nullptr || !Contains(entry) || IndexOfGroup(target) < 0)
    return nullptr;
  if (entry->GetGroup() == target) return entry;
  SongItemInfo copy = entry->GetInfo();
  copy.GroupKey = target->GetKey();
  if (m_unshownKeys.count(SongIndexKey(copy.GetDataKey())) != 0) {
    m_db.Flush();
    ShowWritten(true);
  }
  CSongListItem* listed = target->FindByDataKey(copy.GetDataKey());
  // Out of one list and into the other in one commit.
  if (!Save(
          [&] { return m_db.DeleteSong(*entry) && (listed != nullptr || m_db.InsertSong(copy)); }))
    return nullptr;
  DropEntry(entry);
  CSongListItem* moved = listed != nullptr ? listed : AddEntry(target, copy);
  RefreshEmptyHint();
  return moved;
}

bool CSongListModel::Save(const std::function<bool()>& changes, DWORD* notSaved) {
  if (notSaved != nullptr) *notSaved = 0;
  const bool batch = m_db.BeginBatch();
  DWORD error = m_db.GetWriteError();
  // A change that fails without a write error had no file to go to: the lists live in memory.
  if (error == 0 && !changes()) error = m_db.GetWriteError();
  if (batch && !m_db.EndBatch(error == 0) && error == 0) error = m_db.GetWriteError();
  if (error == 0) return true;
  if (notSaved != nullptr)
    *notSaved = error;
  else
    ShowListNotSaved(m_pHost != nullptr ? m_pHost->GetOwnerWindow() : nullptr, error);
  return false;
}

void CSongListModel::AddSongsWhenWritten(const std::vector<SongItemInfo>& songs,
                                         std::function<void(CSongListItem*, DWORD)> shown) {
  Ready();
  if (m_written == nullptr) {
    // Made here, on the UI thread, so the writer's word comes back to it.
    m_written = std::make_unique<CWakeWindow>([this] { ShowWritten(false); });
    if (m_written->IsValid()) m_db.SetWrittenNotice([this] { m_written->Post(); });
  }
  Unshown batch;
  batch.shown = std::move(shown);
  for (const SongItemInfo& song : songs) {
    CSongGroup* group = GetGroupByKey(song.GroupKey);
    if (group == nullptr) continue;
    std::string key = SongIndexKey(song.GetDataKey());
    if (group->FindByIndexKey(key) != nullptr) {
      // A song the list holds already is the first entry when it comes first.
      if (batch.songs.empty() && batch.firstListed.empty()) {
        batch.firstListed = std::move(key);
        batch.firstListedGroup = song.GroupKey;
      }
      continue;
    }
    if (!m_unshownKeys.insert(key).second) continue;
    SongItemInfo own = WithOwnCacheFile(song, &batch.songs);
    batch.place = m_db.InsertSongLater(own);
    batch.songs.push_back({batch.place, std::move(own)});
  }
  m_unshown.push_back(std::move(batch));
  if (!m_written->IsValid()) {
    // No way back to this thread: the rows are shown once written, here.
    m_db.Flush();
    ShowWritten(true);
  } else if (m_unshown.back().place <= m_db.WrittenCount()) {
    // Written already (inside a batch, without a file, or nothing to write): shown now unless
    // others wait before it.
    ShowWritten(false);
  }
}

void CSongListModel::ShowWritten(bool all) {
  // Rows a message adds at most, unless all are asked for: the window must stay responsive.
  constexpr size_t kMaxShownAtOnce = 16;
  const uint64_t written = m_db.WrittenCount();
  size_t made = 0;
  while (!m_unshown.empty() && m_unshown.front().place <= written) {
    if (!all && made >= kMaxShownAtOnce) {
      m_written->Post();
      return;
    }
    Unshown batch = std::move(m_unshown.front());
    m_unshown.pop_front();
    CSongGroup* listed =
        batch.firstListed.empty() ? nullptr : GetGroupByKey(batch.firstListedGroup);
    CSongListItem* first = listed != nullptr ? listed->FindByIndexKey(batch.firstListed) : nullptr;
    // Rows whose write failed are not shown: the next start would not have them.
    const std::map<uint64_t, DWORD> failed = m_db.TakeFailures(batch.place);
    DWORD notSaved = 0;
    for (const Queued& queued : batch.songs) {
      const SongItemInfo& song = queued.song;
      m_unshownKeys.erase(SongIndexKey(song.GetDataKey()));
      CSongGroup* group = GetGroupByKey(song.GroupKey);
      if (group == nullptr) continue;
      const auto failure = failed.find(queued.place);
      if (failure != failed.end()) {
        notSaved = failure->second;
        continue;
      }
      CSongListItem* entry = AddEntry(group, song);
      if (first == nullptr) first = entry;
      ++made;
    }
    if (!batch.songs.empty()) RefreshEmptyHint();
    if (batch.shown) batch.shown(first, notSaved);
  }
}

void CSongListModel::DropUnshown(int groupKey) {
  for (Unshown& batch : m_unshown) {
    auto& songs = batch.songs;
    songs.erase(std::remove_if(songs.begin(), songs.end(),
                               [&](const Queued& queued) {
                                 if (queued.song.GroupKey != groupKey) return false;
                                 m_unshownKeys.erase(SongIndexKey(queued.song.GetDataKey()));
                                 return true;
                               }),
                songs.end());
  }
}

CSongGroup* CSongListModel::GetOrCreateGroup(const std::wstring& name, CppSQLite3DB* connection,
                                             DWORD* notSaved) {
  Ready();
  if (notSaved != nullptr) *notSaved = 0;
  if (CSongGroup* existing = FindGroupByName(name)) return existing;
  const int key = m_keyIndex.empty() ? 1 : m_keyIndex.rbegin()->first + 1;
  auto made = std::make_unique<CSongGroup>(key, name);
  // The file first: a list it did not take would be gone at the next start.
  if (!Save([&] { return m_db.CreateGroup(*made, connection); }, notSaved)) return nullptr;
  m_groups.push_back(std::move(made));
  CSongGroup* group = m_groups.back().get();
  IndexGroup(group);
  BuildGroupRows(group);
  RefreshEmptyHint();
  return group;
}

bool CSongListModel::RenameGroup(CSongGroup* group, const std::wstring& name) {
  Ready();
  if (group == nullptr || IndexOfGroup(group) < 0) return false;
  const std::wstring old = group->GetName();
  if (name == old) return true;
  group->SetName(name);
  if (Save([&] { return m_db.RenameGroup(*group); })) return true;
  group->SetName(old);
  return false;
}

bool CSongListModel::RenameSong(CSongListItem* entry, const std::wstring& name) {
  Ready();
  if (entry == nullptr || !Contains(entry)) return false;
  const std::wstring old = entry->GetInfo().NameInList;
  if (name == old) return true;
  entry->CommitRename(name);
  if (Save([&] { return m_db.UpdateSong(*entry); })) return true;
  entry->CommitRename(old);
  return false;
}

std::wstring CSongListModel::NextNewGroupName() const {
  for (unsigned n = 1;; ++n) {
    std::wstring name = win32::FormatWide(L"新建列表%u", n);
    if (FindGroupByName(name) == nullptr) return name;
  }
}

CSongItemDataUI* CSongListModel::DetachRow(CSongListItem* entry) {
  CSongItemDataUI* row = entry->GetRow();
  entry->SetRow(nullptr);
  if (row == nullptr) return nullptr;
  if (row->IsSelected()) row->SetSelected(false);
  row->CancelRename();
  return row;
}

void CSongListModel::RemoveRow(CSongListItem* entry) {
  CSongItemDataUI* row = DetachRow(entry);
  if (row == nullptr) return;
  if (m_pList != nullptr)
    m_pList->Remove(row);
  else
    delete row;
}

bool CSongListModel::RemoveSong(CSongListItem* entry) {
  Ready();
  if (entry == nullptr || !Contains(entry)) return false;
  if (!Save([&] { return m_db.DeleteSong(*entry); })) return false;
  DropEntry(entry);
  return true;
}

void CSongListModel::DropEntry(CSongListItem* entry) {
  if (entry->IsPlaying() && m_pHost != nullptr) {
    CSongListItem* next = m_pHost->GetNextSongByPlayMode(entry);
    m_pHost->StopPlaying();
    entry->SetPlaying(false);
    if (next != nullptr && next != entry) PlayItem(next, true);
  }
  CSongGroup* group = entry->GetGroup();
  RemoveRow(entry);
  UnregisterEntry(entry);
  group->DeleteItem(entry);
  UpdateCount(group);
  RefreshEmptyHint();
}

bool CSongListModel::ClearGroup(CSongGroup* group) {
  Ready();
  if (group == nullptr) return false;
  // One commit for both. The rows on their way to the file reach it first, and go with the
  // others.
  if (!Save([&] { return m_db.ClearSongs(*group) && m_db.ResetSongIdSequence(*group); }))
    return false;
  DropAll(group);
  return true;
}

void CSongListModel::DropAll(CSongGroup* group) {
  CSongListItem* playing = nullptr;
  for (int i = 0; i < group->GetSongCount(); ++i)
    if (group->GetSongAt(i)->IsPlaying()) playing = group->GetSongAt(i);
  if (playing != nullptr) {
    if (m_pHost != nullptr) m_pHost->StopPlaying();
    playing->SetPlaying(false);
  }
  // All rows leave the list in one pass: clearing costs the rows it removes.
  std::vector<CControlUI*> rows;
  rows.reserve(group->GetSongCount());
  for (int i = 0; i < group->GetSongCount(); ++i) {
    CSongListItem* entry = group->GetSongAt(i);
    if (CSongItemDataUI* row = DetachRow(entry)) rows.push_back(row);
    UnregisterEntry(entry);
  }
  if (m_pList != nullptr) {
    m_pList->RemoveItems(rows);
  } else {
    for (CControlUI* row : rows) delete row;
  }
  // Its rows on their way to the file reached it before it was emptied.
  DropUnshown(group->GetKey());
  group->DeleteAll();
  UpdateCount(group);
  RefreshEmptyHint();
}

bool CSongListModel::DeleteGroup(CSongGroup* group) {
  Ready();
  if (group == nullptr || IndexOfGroup(group) < 0) return false;
  // Emptied and gone in one commit, or not at all.
  if (!Save([&] {
        return m_db.ClearSongs(*group) && m_db.ResetSongIdSequence(*group) &&
               m_db.DeleteGroup(*group);
      }))
    return false;
  DropAll(group);
  m_keyIndex.erase(group->GetKey());
  if (CGroupItemDataUI* header = group->GetHeader()) {
    header->CancelRename();
    group->SetHeader(nullptr);
    if (m_pList != nullptr)
      m_pList->Remove(header);
    else
      delete header;
  }
  if (m_pContextGroup == group) m_pContextGroup = nullptr;
  for (auto it = m_moveTo.begin(); it != m_moveTo.end();)
    it = it->second == group ? m_moveTo.erase(it) : std::next(it);
  m_groups.erase(std::remove_if(m_groups.begin(), m_groups.end(),
                                [group](const auto& g) { return g.get() == group; }),
                 m_groups.end());
  RefreshEmptyHint();
  return true;
}

void CSongListModel::PlayItem(CSongListItem* entry, bool selectTab) {
  if (m_pHost != nullptr) m_pHost->EnsureAudioPlayer();
  if (entry == nullptr) {
    Log(LOG_ERROR, "play null ptr");
    return;
  }
  if (!Contains(entry)) return;
  ExpandGroup(entry->GetGroup(), true);
  const SongItemInfo& song = entry->GetInfo();
  if (song.IsLocalMusic && SongRowTextColor(song) == kSongColorMissing) {
    if (entry->GetRow() != nullptr) entry->GetRow()->RefreshColour(entry);
    if (m_pHost == nullptr) return;
    CSongListItem* next = m_pHost->GetNextSongByPlayMode(entry);
    if (next != nullptr && next != entry) entry->SetPlaying(true);
    m_pHost->SkipUnplayableSong(entry);
    return;
  }
  if (m_pHost != nullptr) entry->Play(*m_pHost);
  SetPendingScroll(entry->GetRow());
  if (selectTab && m_pHost != nullptr) m_pHost->SelectSongListTab();
}

void CSongListModel::ExpandGroup(CSongGroup* group, bool open) {
  Ready();
  // Only the lists that change are touched: an open list asked to open stays as it is.
  for (const auto& g : m_groups)
    if (g.get() != group || !open) g->SetOpen(false);
  if (group != nullptr && open && !group->IsOpen()) group->SetOpen(true);
}

std::vector<CSongListItem*> CSongListModel::EntriesOfSong(const std::wstring& hash) const {
  Ready();
  std::vector<CSongListItem*> entries;
  for (const auto& group : m_groups)
    if (CSongListItem* entry =
            group->FindByDataKey(win32::FormatWide(L"%d_%s", group->GetKey(), hash.c_str())))
      entries.push_back(entry);
  return entries;
}

std::wstring CSongListModel::FindLyricOfSong(const std::wstring& hash) const {
  // Songs without a hash are not one song.
  if (hash.empty()) return {};
  for (const CSongListItem* entry : EntriesOfSong(hash)) {
    const std::wstring& lyric = entry->GetInfo().LyricLocalPath;
    if (!lyric.empty() && NSFileHelper::IsFileExist(lyric)) return lyric;
  }
  return {};
}

void CSongListModel::OnSongDownloaded(const SongItemInfo& song, const std::wstring& localPath) {
  const std::vector<CSongListItem*> entries = EntriesOfSong(song.MusicFileHash);
  for (CSongListItem* entry : entries) {
    entry->GetInfo().IsLocalMusic = true;
    entry->GetInfo().LocalFilePath = localPath;
    if (entry->GetRow() != nullptr) entry->GetRow()->RefreshLocalState(entry);
    m_db.UpdateSong(*entry);
  }
  if (entries.empty()) Log(LOG_WARNING, "songitem not found when mp3 downloaded");
}

void CSongListModel::ClearLocalStateOfSameHash(const std::wstring& hash) {
  for (CSongListItem* entry : EntriesOfSong(hash)) {
    entry->GetInfo().IsLocalMusic = false;
    entry->GetInfo().LocalFilePath.clear();
    if (entry->GetRow() != nullptr) entry->GetRow()->RefreshLocalState(entry);
    m_db.UpdateSong(*entry);
  }
}

void CSongListModel::UpdateCount(CSongGroup* group) {
  if (group->GetHeader() != nullptr) group->GetHeader()->SetCount(group->GetSongCount());
}

bool CSongListModel::IsEmptyHintShown() const {
  Ready();
  if (m_groups.size() > 1) return false;
  return std::none_of(m_groups.begin(), m_groups.end(),
                      [](const auto& g) { return g->GetSongCount() > 0; });
}

void CSongListModel::RefreshEmptyHint() {
  Ready();
  if (m_pBackground == nullptr) return;
  m_pBackground->SetBkImage(IsEmptyHintShown() ? kEmptyHintImage : L"");
}

void CSongListModel::ScrollToPending() {
  if (m_pPendingScroll == nullptr || m_pList == nullptr) return;
  CControlUI* pending = m_pPendingScroll;
  m_pPendingScroll = nullptr;
  const int index = m_pList->GetItemIndex(pending);
  if (index < 0) return;
  int sum = 0;
  for (int i = 1; i < index; ++i) {
    CControlUI* child = m_pList->GetItemAt(i);
    if (child != nullptr && child->IsVisible()) sum += child->GetFixedHeight();
  }
  SIZE pos = m_pList->GetScrollPos();
  if (sum < pos.cy || sum + pending->GetFixedHeight() > pos.cy + kVisibleListHeight) {
    pos.cy = sum;
    m_pList->SetScrollPos(pos);
  }
}
