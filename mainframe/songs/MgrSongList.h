#pragma once
// The main window's song-list manager: the lists and their rows in "listSongList", songlist.db,
// the find panel, adding local songs, and a queue of files to delete. The main window routes
// the rows' notifications, the menu commands and its hit tests here. UI thread only.
#include <list>
#include <set>
#include <string>
#include <vector>

#include "DuiSmallControls.h"
#include "LocalSongImport.h"
#include "SongGroup.h"
#include "SongItemInfo.h"
#include "SongListHost.h"
#include "SongListMenus.h"
#include "SongListModel.h"
#include "SongListSearchBar.h"
#include "duilib/UIManager.h"

class CMgrSongList {
 public:
  static constexpr int kDefaultGroupKey = 1;
  static constexpr const wchar_t* kRecordingGroupName = L"我的录音";

  explicit CMgrSongList(ISongListHost* host);
  // Finds the list control, opens songlist.db (in the data folder unless a path is given),
  // loads the lists and builds their rows, prepares the find panel.
  void Init(DuiLib::CPaintManagerUI* manager, const std::wstring& databasePath = L"");

  CSongListModel& GetModel() { return m_model; }
  CSongListSearchBar& GetSearchBar() { return m_searchBar; }

  // Look-ups; null when absent.
  CSongListItem* FindSongInGroup(const std::wstring& dataKey, int groupKey) const {
    return m_model.FindSongInGroup(dataKey, groupKey);
  }
  CSongListItem* FindSongByDataKey(const std::wstring& dataKey) const {
    return m_model.FindSongByDataKey(dataKey);
  }
  SongItemInfo* FindSongInfoByDataKey(const std::wstring& dataKey) const;
  CSongGroup* FindGroupByName(const std::wstring& name) const {
    return m_model.FindGroupByName(name);
  }
  CSongGroup* GetGroupByKey(int key) const { return m_model.GetGroupByKey(key); }
  CSongGroup* GetGroupAt(int index) const { return m_model.GetGroupAt(index); }
  int GetGroupCount() const { return m_model.GetGroupCount(); }
  CSongGroup* GetNextGroup(const CSongGroup* group) const { return m_model.GetNextGroup(group); }
  CSongGroup* GetPrevGroup(const CSongGroup* group) const { return m_model.GetPrevGroup(group); }
  // The entry now marked as playing; null when none.
  CSongListItem* GetPlayingSong() const;
  // The entry of the selected row.
  CSongListItem* GetContextSong() const;
  CSongGroup* GetContextGroup() const { return m_model.GetContextGroup(); }
  // The open list; the default list when none is open.
  CSongGroup* GetCurrentGroup() const;
  CSongListItem* GetFirstSong() const { return m_model.GetFirstSong(); }
  CSongListItem* GetRandomSong() { return m_model.GetRandomSong(); }
  int GetDownloadingCount() const { return m_model.GetDownloadingCount(); }

  // Changes.
  CSongListItem* AddSong(const SongItemInfo& song);
  CSongListItem* AddSongOnConnection(const SongItemInfo& song, CppSQLite3DB* connection,
                                     bool openList);
  CSongGroup* GetOrCreateGroup(const std::wstring& name) {
    return GetOrCreateGroupOnConnection(name, nullptr);
  }
  CSongGroup* GetOrCreateGroupOnConnection(const std::wstring& name, CppSQLite3DB* connection);
  void NewGroup();
  void RenameContextGroup();
  void RenameContextSong();
  void CommitRename(DuiLib::CControlUI* sender, HWND owner);
  void DeleteContextGroup(HWND owner);
  void ClearContextGroup(HWND owner);
  // False when the list keeps its songs (the file did not take the change).
  bool ClearGroup(CSongGroup* group);
  void RemoveContextSong();
  void RemoveContextSongWithFile(HWND owner);
  void MoveContextSongToGroup(UINT commandId);
  void UpdateSongInDb(const SongItemInfo& song);
  void OnSongDownloaded(const SongItemInfo& song, const std::wstring& localPath) {
    m_model.OnSongDownloaded(song, localPath);
  }

  // Playing and selecting.
  // flag: true for a user's request, false for the automatic next song.
  void PlaySong(CSongListItem* entry, const bool& flag) { m_model.PlayItem(entry, flag); }
  void SelectSong(CSongListItem* entry, bool makeCurrent);
  void ExpandGroup(CSongGroup* group, bool open) { m_model.ExpandGroup(group, open); }
  void ScrollToPendingGroup() { m_model.ScrollToPending(); }

  // The rows' notifications.
  void OnSongPlayClick(DuiLib::CControlUI* sender);
  void OnSongDeleteClick(DuiLib::CControlUI* sender);
  void OnSongRightClick(DuiLib::CControlUI* sender, HWND owner);
  void OnBackgroundRightClick(DuiLib::CControlUI* sender, HWND owner);
  void OnGroupRightClick(DuiLib::CControlUI* sender, HWND owner);
  void OnGroupMenuButton(DuiLib::CControlUI* sender, HWND owner);
  void OnGroupExpandClick(DuiLib::CControlUI* sender);
  // WM_DRAWITEM and WM_MEASUREITEM of the song-list menus.
  void OnMenuDrawItem(WPARAM wParam, LPARAM lParam);
  void OnMenuMeasureItem(WPARAM wParam, LPARAM lParam);
  // A command of the list, song and add-song menus; false for any other.
  bool OnMenuCommand(UINT id, HWND owner);

  // The menus as they open: the list menu (the background's when group is null) and the song
  // menu. The caller destroys the returned menu bar; the popup to track is its first submenu.
  HMENU BuildGroupMenu(CSongGroup* group);
  HMENU BuildSongMenu(CSongListItem* entry);
  const std::vector<MenuItemData>& GetSongMenuItemData() const { return m_songItems; }
  const std::vector<MenuItemData>& GetMoveToItemData() const { return m_moveToItems; }
  // Every hit test of the window: a click outside an open rename box commits it, a click
  // outside the find panel hides it.
  void OnMouseDown(POINT screenPoint, DuiLib::CPaintManagerUI* manager, HWND owner);

  // The find panel.
  void ToggleSearchBar() { m_searchBar.Toggle(); }
  bool OnSearchCloseClick(DuiLib::CControlUI* sender);
  bool OnSearchResultClick(DuiLib::CControlUI* sender);
  void OnSearchTextChanged(DuiLib::CControlUI* sender);
  void OnSearchEditFocus(DuiLib::CControlUI* sender);
  void OnSearchEditBlur(DuiLib::CControlUI* sender);

  // Local songs.
  void AddLocalFilesToCurrentGroup(HWND owner) { AddLocalFiles(owner, GetCurrentGroup()); }
  void AddLocalFilesToContextGroup(HWND owner);
  void AddLocalFolderToCurrentGroup() { AddLocalFolder(GetCurrentGroup()); }
  void AddLocalFolderToContextGroup();
  // These read the files on a worker; the rows come as the files are read and songlist.db
  // holds them, the first one selected, its list open.
  void AddDroppedFiles(const std::vector<std::wstring>& paths);
  // Local files are being read or still to be added.
  bool IsImporting() const { return m_import.IsBusy() || m_model.HasUnshownSongs(); }
  CSongListItem* AddRecording(const std::wstring& path);

  // Deleted when the next song is played.
  void AddFileToDelete(const std::wstring& path) { m_filesToDelete.push_back(path); }
  const std::vector<std::wstring>& FilesToDelete() const { return m_filesToDelete; }

 private:
  CSongGroup* ContextOrCurrentGroup() const;
  void AddLocalFiles(HWND owner, CSongGroup* target);
  void AddLocalFolder(CSongGroup* target);
  CSongListItem* AddLocalFile(const std::wstring& path, CSongGroup* target);
  void ImportLocal(std::vector<std::wstring> paths, bool scanFolders, CSongGroup* target);
  void OnImported(const CLocalSongImport::Job& job, const std::vector<SongItemInfo>& songs,
                  bool last);
  HWND Owner(HWND given) const;
  void TrackMenu(HMENU bar, UINT active, POINT at, HWND owner);

  ISongListHost* m_pHost;
  CSongListSearchBar m_searchBar;
  CSongListModel m_model;
  DuiLib::CListUI* m_pList = nullptr;
  std::vector<std::wstring> m_filesToDelete;
  CSongListMenus m_menus;
  std::vector<MenuItemData> m_songItems;
  std::vector<MenuItemData> m_moveToItems;
  // Jobs (by id) whose first song is selected already.
  std::set<size_t> m_selectedJobs;
  // Local-file jobs whose user was told that rows could not be saved.
  std::set<size_t> m_toldJobs;
  // Last: it stops delivering before the lists go.
  CLocalSongImport m_import;
};
