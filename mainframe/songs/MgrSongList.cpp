/*
 * Runs the local song lists on top of m_model, which holds the groups, songs, database and list
 * rows. The context song is the row currently selected, provided the model still contains it. The
 * context group is set by right clicks and menu buttons. Menus are loaded from resources,
 * adjusted, made owner-drawn, tracked and then destroyed; their measure and draw messages go to
 * m_menus, and their commands arrive at OnMenuCommand. File and folder imports run as jobs through
 * m_import, whose batches come back to OnImported and are shown only after the database has stored
 * them.
 */
#include "MgrSongList.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "MessageBox.h"
#include "ShellFunctions.h"
#include "SongListControls.h"
#include "mfc/FileDialog.h"
#include "tools/Tools.h"
#include "utility/Files.h"
#include "win32/Process.h"
#include "win32/Resource.h"
#include "win32/Strings.h"

using DuiLib::CControlUI;
using DuiLib::CGroupItemDataUI;
using DuiLib::CSongItemDataUI;

namespace {

constexpr wchar_t kTip[] = L"提示";
constexpr wchar_t kOk[] = L"确定";
// Callers treat answer 1 to kAskFlags boxes as a yes. kInfoFlags is used only for notices.
constexpr int kAskFlags = 0x21;
constexpr int kInfoFlags = 0x40;
constexpr UINT kBrowseNewStyle = 0x40;

// Size, in wide characters, of the buffer that receives every chosen path in a multiple selection.
constexpr DWORD kFileBufferChars = 2000;
// Display-name and pattern pairs separated by '|' and ended by "||", the form CFileDialog expects.
constexpr wchar_t kAudioFilter[] =
    L"所有音频文件(*.mp3;*.wma;*.mp4;*.m4a;*.ogg;*.wav;*.aac;*.ac3)|*.mp3;*.wma;*.mp4;*.m4a;*.ogg;"
    L"*.wav;*.aac;*.ac3|mp3音乐文件(*.mp3)|*.mp3|wma音乐文件(*.wma)|*.wma|wave音乐文件(*.wav)|*."
    L"wav|"
    L"mp4音乐文件(*.mp4;*.m4a)|*.mp4;*.m4a|ogg音乐文件(*.ogg)|*.ogg|aac音乐文件(*.aac)|*.aac|"
    L"ac3音乐文件(*.ac3)|*.ac3||";

// The owner window seen as a CWnd for the dialog, never destroyed with the object.
struct BorrowedWnd : CWnd {
  explicit BorrowedWnd(HWND hwnd) { m_hWnd = hwnd; }
  ~BorrowedWnd() override { m_hWnd = nullptr; }
};

// The files picked in the system's open dialog; none when cancelled.
std::vector<std::wstring> ChooseAudioFiles(HWND owner) {
  BorrowedWnd parent(owner);
  CFileDialog dialog(TRUE, L"mp3", nullptr, OFN_ALLOWMULTISELECT | OFN_ENABLESIZING, kAudioFilter,
                     owner != nullptr ? &parent : nullptr);
  // Replaces the dialog's own path buffer, so a multiple selection has room for kFileBufferChars
  // characters.
  std::vector<wchar_t> buffer(kFileBufferChars, L'\0');
  dialog.m_ofn.lpstrFile = buffer.data();
  dialog.m_ofn.nMaxFile = kFileBufferChars;
  std::vector<std::wstring> paths;
  if (dialog.DoModal() != IDOK) return paths;
  // Each call gives one full path, whether one file or several were chosen.
  for (POSITION pos = dialog.GetStartPosition(); pos != nullptr;)
    paths.emplace_back(static_cast<const wchar_t*>(dialog.GetNextPathName(pos)));
  return paths;
}

// GetInterface returns null for other kinds of control, so non-row senders become null.
CSongItemDataUI* AsRow(CControlUI* control) {
  return control != nullptr ? static_cast<CSongItemDataUI*>(control->GetInterface(L"SongItemData"))
                            : nullptr;
}

CGroupItemDataUI* AsHeader(CControlUI* control) {
  return control != nullptr
             ? static_cast<CGroupItemDataUI*>(control->GetInterface(L"GroupItemData"))
             : nullptr;
}

// Falls back to (0, 0) when the cursor position cannot be read.
POINT CursorPoint() {
  POINT pt{0, 0};
  GetCursorPos(&pt);
  return pt;
}

}  // namespace

// Each import batch calls back into OnImported on this object.
CMgrSongList::CMgrSongList(ISongListHost* host)
    : m_pHost(host),
      m_model(host),
      m_import(host,
               [this](const CLocalSongImport::Job& job, const std::vector<SongItemInfo>& songs,
                      bool last) { OnImported(job, songs, last); }) {}

// The database is opened before Load fills the list. An empty path takes the Open overload without
// one. Load runs even when "listSongList" is missing.
void CMgrSongList::Init(DuiLib::CPaintManagerUI* manager, const std::wstring& databasePath) {
  m_pList = manager != nullptr
                ? dynamic_cast<DuiLib::CListUI*>(manager->FindControl(L"listSongList"))
                : nullptr;
  const HWND owner = m_pHost != nullptr ? m_pHost->GetOwnerWindow() : nullptr;
  if (databasePath.empty())
    m_model.GetDB().Open(owner);
  else
    m_model.GetDB().Open(databasePath, owner);
  m_model.Load(m_pList);
  m_menus.InitDrawResources();
  m_searchBar.Init(manager);
}

// An explicit owner wins; otherwise the host's window is used, or null when there is no host.
HWND CMgrSongList::Owner(HWND given) const {
  if (given != nullptr) return given;
  return m_pHost != nullptr ? m_pHost->GetOwnerWindow() : nullptr;
}

SongItemInfo* CMgrSongList::FindSongInfoByDataKey(const std::wstring& dataKey) const {
  CSongListItem* entry = m_model.FindSongByDataKey(dataKey);
  return entry != nullptr ? &entry->GetInfo() : nullptr;
}

// Finds the first playing song, walking groups and songs in order.
CSongListItem* CMgrSongList::GetPlayingSong() const {
  for (int g = 0; g < m_model.GetGroupCount(); ++g) {
    const CSongGroup* group = m_model.GetGroupAt(g);
    for (int i = 0; i < group->GetSongCount(); ++i)
      if (group->GetSongAt(i)->IsPlaying()) return group->GetSongAt(i);
  }
  return nullptr;
}

CSongListItem* CMgrSongList::GetContextSong() const {
  CSongItemDataUI* row = CSongItemDataUI::GetSelected();
  CSongListItem* entry = row != nullptr ? row->GetItem() : nullptr;
  // The selected row can be stale or belong to another list, so the model must still contain its
  // entry.
  return entry != nullptr && m_model.Contains(entry) ? entry : nullptr;
}

CSongGroup* CMgrSongList::GetCurrentGroup() const {
  CSongGroup* open = CSongGroup::GetOpenGroup();
  // The open group counts only if it is one of this model's groups. Otherwise the group with the
  // default key is used.
  if (open != nullptr && m_model.IndexOfGroup(open) >= 0) return open;
  return m_model.GetGroupByKey(kDefaultGroupKey);
}

CSongGroup* CMgrSongList::ContextOrCurrentGroup() const {
  CSongGroup* context = m_model.GetContextGroup();
  return context != nullptr ? context : GetCurrentGroup();
}

// Rows are made visible only when the list control exists.
CSongListItem* CMgrSongList::AddSong(const SongItemInfo& song) {
  return AddSongOnConnection(song, nullptr, m_pList != nullptr);
}

CSongListItem* CMgrSongList::AddSongOnConnection(const SongItemInfo& song, CppSQLite3DB* connection,
                                                 bool openList) {
  return m_model.AddSong(song, connection, openList);
}

CSongGroup* CMgrSongList::GetOrCreateGroupOnConnection(const std::wstring& name,
                                                       CppSQLite3DB* connection) {
  return m_model.GetOrCreateGroup(name, connection);
}

// Creates a group under the next free new-list name, opens it, queues scrolling to its header,
// shows the list tab, and starts renaming it at once.
void CMgrSongList::NewGroup() {
  CSongGroup* group = m_model.GetOrCreateGroup(m_model.NextNewGroupName(), nullptr);
  if (group == nullptr) return;
  m_model.ExpandGroup(group, true);
  m_model.SetPendingScroll(group->GetHeader());
  if (m_pHost != nullptr) m_pHost->SelectSongListTab();
  if (group->GetHeader() != nullptr) group->GetHeader()->BeginRename(m_pList, group->GetName());
}

void CMgrSongList::RenameContextGroup() {
  CSongGroup* group = m_model.GetContextGroup();
  if (group == nullptr || group->GetHeader() == nullptr) return;
  group->GetHeader()->BeginRename(m_pList, group->GetName());
}

void CMgrSongList::RenameContextSong() {
  CSongListItem* entry = GetContextSong();
  if (entry == nullptr || entry->GetRow() == nullptr) return;
  entry->GetRow()->BeginRename(m_pList, entry->GetInfo().NameInList);
}

// Only one rename is active at a time. A group header being renamed is handled before a song row.
void CMgrSongList::CommitRename(CControlUI* sender, HWND owner) {
  if (CGroupItemDataUI* header = CGroupItemDataUI::GetRenaming()) {
    CSongGroup* group = header->GetGroup();
    // The name is compared as it will be stored: trimmed.
    const std::wstring name = TrimListName(header->GetRenameText());
    CSongGroup* same = m_model.FindGroupByName(name);
    // A name held by another group is refused with a notice. Keeping the group's own name is
    // allowed.
    if (!name.empty() && same != nullptr && same != group) {
      ShowMessageBox(Owner(owner), L"列表名称重复，请重新修改", kTip, kInfoFlags, kOk);
      header->CancelRename();
      return;
    }
    // An empty name keeps the old one; so does a name the file did not take.
    std::wstring applied;
    if (!name.empty() && group != nullptr && m_model.RenameGroup(group, name))
      header->CommitRename(applied);
    else
      header->CancelRename();
    return;
  }
  // The model decides whether a song's new name is taken.
  if (CSongItemDataUI* row = CSongItemDataUI::GetRenaming()) {
    if (m_model.RenameSong(row->GetItem(), row->GetRenameText()))
      row->CommitRename();
    else
      row->CancelRename();
  }
}

void CMgrSongList::DeleteContextGroup(HWND owner) {
  CSongGroup* group = m_model.GetContextGroup();
  if (group == nullptr) return;
  // An empty group is deleted without asking.
  if (group->GetSongCount() > 0 &&
      ShowMessageBox(Owner(owner), L"列表内包含歌曲，是否删除？", L"删除列表", kAskFlags, kOk) != 1)
    return;
  m_model.DeleteGroup(group);
}

// Asks before it even checks that a context group exists. Declining leaves everything unchanged.
void CMgrSongList::ClearContextGroup(HWND owner) {
  if (ShowMessageBox(Owner(owner), L"是否清空该歌曲列表？", kTip, kAskFlags, kOk) != 1) return;
  CSongGroup* group = m_model.GetContextGroup();
  if (group != nullptr) m_model.ClearGroup(group);
}

bool CMgrSongList::ClearGroup(CSongGroup* group) { return m_model.ClearGroup(group); }

void CMgrSongList::RemoveContextSong() { m_model.RemoveSong(GetContextSong()); }

void CMgrSongList::RemoveContextSongWithFile(HWND owner) {
  CSongListItem* entry = GetContextSong();
  if (entry == nullptr) return;
  if (ShowMessageBox(Owner(owner), L"您确定要删除该歌曲(包括本地文件)吗?", kTip, kAskFlags, kOk) !=
      1)
    return;
  // Copied before RemoveSong, which may free the entry.
  const std::wstring path = entry->GetInfo().LocalFilePath;
  const std::wstring hash = entry->GetInfo().MusicFileHash;
  // A song the list keeps keeps its file.
  if (!m_model.RemoveSong(entry)) return;
  // A file rows of another song name as theirs too (stored before songs of one name got files
  // of their own) stays theirs.
  if (m_model.IsNamedByOtherSong(path, hash)) {
    Log(LOG_WARNING, L"song file kept, another song's too:%s", path.c_str());
  } else if (!path.empty() && unlink(win32::ToUtf8(path).c_str()) != 0) {
    // The exact path, never through a shell.
    Log(LOG_WARNING, "delete song file failed:%s", std::strerror(errno));
  }
  // Runs whether the file was kept or deleted.
  m_model.ClearLocalStateOfSameHash(hash);
}

// The command id comes from the move-to submenu that BuildSongMenu filled. Ids missing from the
// map do nothing.
void CMgrSongList::MoveContextSongToGroup(UINT commandId) {
  const auto it = m_model.GetMoveToMap().find(commandId);
  CSongListItem* entry = GetContextSong();
  if (it == m_model.GetMoveToMap().end() || entry == nullptr) return;
  // The moved song comes back as a new entry, and that entry is the one selected.
  CSongListItem* moved = m_model.MoveSong(entry, it->second);
  if (moved == nullptr) return;
  if (m_pList != nullptr) m_model.ExpandGroup(moved->GetGroup(), true);
  SelectSong(moved, true);
}

void CMgrSongList::UpdateSongInDb(const SongItemInfo& song) {
  CSongListItem* entry = m_model.FindSongByDataKey(song.GetDataKey());
  if (entry != nullptr) m_model.GetDB().UpdateSong(*entry);
}

// makeCurrent also queues scrolling to the row and shows the song list tab.
void CMgrSongList::SelectSong(CSongListItem* entry, bool makeCurrent) {
  if (entry == nullptr || !m_model.Contains(entry)) return;
  if (entry->GetRow() != nullptr) entry->GetRow()->SetSelected(true);
  if (!makeCurrent) return;
  m_model.SetPendingScroll(entry->GetRow());
  if (m_pHost != nullptr) m_pHost->SelectSongListTab();
}

void CMgrSongList::OnSongPlayClick(CControlUI* sender) {
  if (CSongItemDataUI* row = AsRow(sender)) PlaySong(row->GetItem(), true);
}

void CMgrSongList::OnSongDeleteClick(CControlUI* sender) {
  if (CSongItemDataUI* row = AsRow(sender)) m_model.RemoveSong(row->GetItem());
}

// MakeOwnerDrawn is given m_songItems and m_moveToItems. They are cleared only after the menu has
// been tracked and destroyed.
void CMgrSongList::TrackMenu(HMENU bar, UINT active, POINT at, HWND owner) {
  if (bar == nullptr) return;
  SetActiveSongListMenu(active);
  TrackPopupMenu(GetSubMenu(bar, 0), 0, at.x, at.y, 0, Owner(owner), nullptr);
  DestroyMenu(bar);
  m_songItems.clear();
  m_moveToItems.clear();
}

void CMgrSongList::OnSongRightClick(CControlUI* sender, HWND owner) {
  CSongItemDataUI* row = AsRow(sender);
  if (row == nullptr || row->GetItem() == nullptr) return;
  const POINT at = CursorPoint();
  // The owner must be the foreground window for the popup to close on a click elsewhere.
  SetForegroundWindow(Owner(owner));
  TrackMenu(BuildSongMenu(row->GetItem()), kMenuSong, at, owner);
}

void CMgrSongList::OnBackgroundRightClick(CControlUI* sender, HWND owner) {
  // Only the list's own background control opens this menu.
  if (sender == nullptr || sender != static_cast<CControlUI*>(m_model.GetBackground())) return;
  // A press on the empty list selects nothing, so no row's menu follows the release.
  if (CSongItemDataUI* song = CSongItemDataUI::GetSelected()) song->SetSelected(false);
  if (CGroupItemDataUI* header = CGroupItemDataUI::GetSelected()) header->SetSelected(false);
  m_model.SetContextGroup(nullptr);
  TrackMenu(BuildGroupMenu(nullptr), kMenuGroup, CursorPoint(), owner);
}

void CMgrSongList::OnGroupRightClick(CControlUI* sender, HWND owner) {
  CGroupItemDataUI* header = AsHeader(sender);
  if (header == nullptr || header->GetGroup() == nullptr) return;
  TrackMenu(BuildGroupMenu(header->GetGroup()), kMenuGroup, CursorPoint(), owner);
  m_model.SetContextGroup(header->GetGroup());
}

void CMgrSongList::OnGroupMenuButton(CControlUI* sender, HWND owner) {
  CGroupItemDataUI* header = AsHeader(sender);
  if (header == nullptr || header->GetGroup() == nullptr) return;
  m_model.SetContextGroup(header->GetGroup());
  const RECT button = header->GetMenuButtonRect();
  // The menu opens at the menu button's bottom-left corner, converted from the paint window's
  // client coordinates to screen coordinates.
  POINT at{button.left, button.bottom};
  if (header->GetManager() != nullptr) ClientToScreen(header->GetManager()->GetPaintWindow(), &at);
  TrackMenu(BuildGroupMenu(header->GetGroup()), kMenuGroup, at, owner);
}

// Returns the loaded bar, or null. TrackMenu shows its first submenu and destroys the bar
// afterwards.
HMENU CMgrSongList::BuildGroupMenu(CSongGroup* group) {
  HMENU bar = LoadMenuW(nullptr, MAKEINTRESOURCEW(kMenuGroup));
  HMENU menu = bar != nullptr ? GetSubMenu(bar, 0) : nullptr;
  if (menu == nullptr) return bar;
  if (group == nullptr) {
    // The background's menu: "新建列表" alone.
    for (int i = 0; i < 5; ++i) RemoveMenu(menu, 1, MF_BYPOSITION);
  } else {
    // The default group can be neither renamed nor deleted. Clearing is enabled only while a group
    // holds songs.
    if (group->GetKey() == kDefaultGroupKey) {
      EnableMenuItem(menu, kCmdRenameGroup, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
      EnableMenuItem(menu, kCmdDeleteGroup, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
    }
    EnableMenuItem(
        menu, kCmdClearGroup,
        MF_BYCOMMAND | (group->GetSongCount() > 0 ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
  }
  MakeOwnerDrawn(menu);
  return bar;
}

// Returns null for a song the model no longer contains.
HMENU CMgrSongList::BuildSongMenu(CSongListItem* entry) {
  if (entry == nullptr || !m_model.Contains(entry)) return nullptr;
  const SongItemInfo& song = entry->GetInfo();
  const bool queued = m_pHost != nullptr && m_pHost->IsSongQueuedForDownload(song.GetDataKey());
  HMENU bar = LoadMenuW(nullptr, MAKEINTRESOURCEW(kMenuSong));
  HMENU menu = bar != nullptr ? GetSubMenu(bar, 0) : nullptr;
  if (menu == nullptr) return bar;
  m_songItems.clear();
  m_moveToItems.clear();
  // A move-to submenu appears only when another group exists and the song is not downloading. It
  // is inserted at position 2.
  if (m_model.GetGroupCount() > 1 && !song.IsDownloading()) {
    std::map<UINT, CSongGroup*>& moveTo = m_model.GetMoveToMap();
    moveTo.clear();
    HMENU sub = CreatePopupMenu();
    HDC hdc = GetDC(nullptr);
    HFONT font = CreateMenuFont();
    HGDIOBJ old = SelectObject(hdc, font);
    m_moveToItems.reserve(m_model.GetGroupCount());
    for (int i = 0; i < m_model.GetGroupCount(); ++i) {
      CSongGroup* target = m_model.GetGroupAt(i);
      if (target == entry->GetGroup()) continue;
      // Ids follow group positions and skip the song's own group. For example, with three groups
      // and the song in group 1, the ids are kMoveToFirstId and kMoveToFirstId + 2.
      const UINT id = kMoveToFirstId + static_cast<UINT>(i);
      AppendMenuW(sub, MF_STRING, id, target->GetName().c_str());
      moveTo[id] = target;
      SIZE size{0, 0};
      GetTextExtentPoint32W(hdc, target->GetName().c_str(),
                            static_cast<int>(target->GetName().size()), &size);
      // Width is the name's text extent in the menu font plus 30. The second value is the entry's
      // own index in m_moveToItems.
      m_moveToItems.push_back({size.cx + 30, static_cast<int>(m_moveToItems.size())});
    }
    SelectObject(hdc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, hdc);
    MakeOwnerDrawn(sub, &m_moveToItems);
    InsertMenuW(menu, 2, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"移动到");
  }
  // Download is offered only when the song is not downloading, not queued and has no local file.
  // Opening its folder, removing it with its file, and renaming all need the file.
  const bool hasFile = NSFileHelper::IsFileExist(song.LocalFilePath) != FALSE;
  const UINT off = MF_BYCOMMAND | MF_DISABLED | MF_GRAYED;
  EnableMenuItem(menu, kCmdDownloadSong,
                 song.IsDownloading() || queued || hasFile ? off : MF_BYCOMMAND | MF_ENABLED);
  for (UINT id : {kCmdOpenSongFolder, kCmdRemoveSongWithFile, kCmdRenameSong})
    EnableMenuItem(menu, id, hasFile ? MF_BYCOMMAND | MF_ENABLED : off);
  const int count = GetMenuItemCount(menu);
  // Every item of the song menu gets a width of 120.
  for (int i = 0; i < count; ++i) m_songItems.push_back({120, i});
  MakeOwnerDrawn(menu, &m_songItems);
  return bar;
}

// A zero lParam carries no structure and is ignored.
void CMgrSongList::OnMenuMeasureItem(WPARAM wParam, LPARAM lParam) {
  if (lParam != 0)
    m_menus.MeasureItem(static_cast<UINT>(wParam), *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
}

void CMgrSongList::OnMenuDrawItem(WPARAM wParam, LPARAM lParam) {
  if (lParam != 0)
    m_menus.DrawItem(static_cast<UINT>(wParam), *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
}

// Returns false for ids it does not know, so the caller can route them elsewhere. The context song
// is read once, before any branch runs.
bool CMgrSongList::OnMenuCommand(UINT id, HWND owner) {
  CSongListItem* context = GetContextSong();
  switch (id) {
    case kCmdNewGroup:
      NewGroup();
      return true;
    case kCmdRenameGroup:
      RenameContextGroup();
      return true;
    case kCmdDeleteGroup:
      DeleteContextGroup(owner);
      return true;
    case kCmdAddFilesToGroup:
      AddLocalFilesToContextGroup(owner);
      return true;
    case kCmdAddFolderToGroup:
      AddLocalFolderToContextGroup();
      return true;
    case kCmdAddFilesToCurrent:
      AddLocalFilesToCurrentGroup(owner);
      return true;
    case kCmdAddFolderToCurrent:
      AddLocalFolderToCurrentGroup();
      return true;
    case kCmdClearGroup:
      ClearContextGroup(owner);
      return true;
    case kCmdPlaySong:
      if (context != nullptr) PlaySong(context, true);
      return true;
    case kCmdDownloadSong:
      if (context != nullptr && m_pHost != nullptr) m_pHost->StartSongDownload(context->GetInfo());
      return true;
    case kCmdRenameSong:
      RenameContextSong();
      return true;
    case kCmdOpenSongFolder:
      // The exact path as one quoted argument; the file manager opens its folder. A quote in
      // the path would end the argument early and name another folder, so such a path is not
      // opened.
      if (context != nullptr && context->GetInfo().LocalFilePath.find(L'"') == std::wstring::npos) {
        const std::wstring select = L"/select,\"" + context->GetInfo().LocalFilePath + L"\"";
        ShellExecuteW(nullptr, L"open", L"Explorer.exe", select.c_str(), nullptr, SW_SHOW);
      }
      return true;
    case kCmdRemoveSong:
      RemoveContextSong();
      return true;
    case kCmdRemoveSongWithFile:
      RemoveContextSongWithFile(owner);
      return true;
    default:
      // Any id held in the move-to map came from the submenu BuildSongMenu built.
      if (m_model.GetMoveToMap().count(id) == 0) return false;
      MoveContextSongToGroup(id);
      return true;
  }
}

void CMgrSongList::OnGroupExpandClick(CControlUI* sender) {
  CGroupItemDataUI* header = AsHeader(sender);
  CSongGroup* group = header != nullptr ? header->GetGroup() : nullptr;
  if (group == nullptr) return;
  // The press ("itemclick") opened or closed the list already; the click's release leaves it
  // the only open one and brings it into view.
  for (int i = 0; i < m_model.GetGroupCount(); ++i)
    if (m_model.GetGroupAt(i) != group) m_model.GetGroupAt(i)->SetOpen(false);
  // A click that closed the group queues no scroll.
  if (!group->IsOpen()) return;
  m_model.SetPendingScroll(header);
  if (m_pHost != nullptr) m_pHost->SelectSongListTab();
}

// A press outside an active rename box commits the rename. A press outside the search bar hides
// it.
void CMgrSongList::OnMouseDown(POINT screenPoint, DuiLib::CPaintManagerUI* manager, HWND owner) {
  CGroupItemDataUI* header = CGroupItemDataUI::GetRenaming();
  CSongItemDataUI* row = CSongItemDataUI::GetRenaming();
  if ((header != nullptr && header->IsClickOutsideRename(screenPoint, manager)) ||
      (row != nullptr && row->IsClickOutsideRename(screenPoint, manager)))
    CommitRename(nullptr, owner);
  if (m_searchBar.IsClickOutside(screenPoint, manager)) m_searchBar.Hide();
}

bool CMgrSongList::OnSearchCloseClick(CControlUI* sender) {
  if (!m_searchBar.IsCloseButton(sender)) return false;
  m_searchBar.Hide();
  return true;
}

// Returns false when the sender is not a search result, so the caller can handle it.
bool CMgrSongList::OnSearchResultClick(CControlUI* sender) {
  CSongListItem* entry = m_searchBar.EntryOfResult(sender);
  if (entry == nullptr) return false;
  // The panel is emptied by Hide: the entry is taken first.
  if (m_model.Contains(entry)) {
    m_model.ExpandGroup(entry->GetGroup(), true);
    SelectSong(entry, true);
  }
  m_searchBar.Hide();
  return true;
}

// These three handlers react only to the search bar's own edit.
void CMgrSongList::OnSearchTextChanged(CControlUI* sender) {
  if (m_searchBar.IsEdit(sender)) m_searchBar.OnTextChanged(m_model);
}

void CMgrSongList::OnSearchEditFocus(CControlUI* sender) {
  if (m_searchBar.IsEdit(sender)) m_searchBar.OnEditFocus();
}

void CMgrSongList::OnSearchEditBlur(CControlUI* sender) {
  if (m_searchBar.IsEdit(sender)) m_searchBar.OnEditBlur();
}

// Returns null when there is no target or BuildLocalSongRecord refuses the file.
CSongListItem* CMgrSongList::AddLocalFile(const std::wstring& path, CSongGroup* target) {
  SongItemInfo song;
  if (target == nullptr || !BuildLocalSongRecord(path, target->GetKey(), m_pHost, song))
    return nullptr;
  return AddSong(song);
}

// Uses the context group, or the current group when there is none.
void CMgrSongList::AddLocalFilesToContextGroup(HWND owner) {
  AddLocalFiles(owner, ContextOrCurrentGroup());
}

void CMgrSongList::AddLocalFolderToContextGroup() { AddLocalFolder(ContextOrCurrentGroup()); }

void CMgrSongList::AddLocalFiles(HWND owner, CSongGroup* target) {
  if (target == nullptr) return;
  std::vector<std::wstring> chosen = ChooseAudioFiles(Owner(owner));
  if (chosen.empty()) return;
  // The target is opened before import so that the added rows show.
  m_model.ExpandGroup(target, true);
  ImportLocal(std::move(chosen), false, target);
}

// A cancelled folder browser returns an empty path, and nothing is imported.
void CMgrSongList::AddLocalFolder(CSongGroup* target) {
  if (target == nullptr) return;
  const std::wstring folder = NSFileHelper::BrowseForFolder(L"", kBrowseNewStyle, nullptr);
  if (folder.empty()) return;
  ImportLocal({folder}, true, target);
}

// Dropped files always go to the current group.
void CMgrSongList::AddDroppedFiles(const std::vector<std::wstring>& paths) {
  ImportLocal(paths, false, GetCurrentGroup());
}

void CMgrSongList::ImportLocal(std::vector<std::wstring> paths, bool scanFolders,
                               CSongGroup* target) {
  if (target == nullptr) return;
  CLocalSongImport::Job job;
  job.paths = std::move(paths);
  job.scanFolders = scanFolders;
  // The job carries the group's key rather than a pointer to it.
  job.groupKey = target->GetKey();
  m_import.Start(std::move(job));
}

void CMgrSongList::OnImported(const CLocalSongImport::Job& job,
                              const std::vector<SongItemInfo>& songs, bool last) {
  // Empty batches are skipped, except the last one, which still comes through so the job's
  // bookkeeping is cleared.
  if (songs.empty() && !last) return;
  // The rows reach the file from the database's own thread, whose sync to disk never holds up
  // the window, and show once it holds them. Lists deleted meanwhile take nothing.
  const size_t id = job.id;
  m_model.AddSongsWhenWritten(songs, [this, id, last](CSongListItem* first, DWORD notSaved) {
    // Only the first song the job stores is opened and selected.
    if (first != nullptr && m_selectedJobs.insert(id).second) {
      m_model.ExpandGroup(first->GetGroup(), true);
      SelectSong(first, true);
    }
    // Once for the files the user added, however many of their rows fail.
    if (notSaved != 0 && m_toldJobs.insert(id).second) ShowListNotSaved(Owner(nullptr), notSaved);
    // After the last batch the job's id leaves both sets, so they hold only jobs still running.
    if (last) {
      m_selectedJobs.erase(id);
      m_toldJobs.erase(id);
    }
  });
}

// The file goes to the recording group. A null group from GetOrCreateGroup gives null, through
// AddLocalFile's check.
CSongListItem* CMgrSongList::AddRecording(const std::wstring& path) {
  CSongGroup* target = GetOrCreateGroup(kRecordingGroupName);
  return AddLocalFile(path, target);
}
