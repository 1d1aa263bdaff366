#pragma once
// The main window's song-list manager: the lists, their rows in "listSongList", songlist.db and
// a queue of files to delete. Until the song lists land it holds no list and no song.
#include <string>
#include <vector>

#include "SongItemInfo.h"
#include "duilib/UIManager.h"

class CMgrMyVideo;

// One song of a list.
class CSongListItem {
 public:
  const SongItemInfo& GetSongInfo() const { return m_info; }
  void SetPlaying(const bool& playing) {}

 private:
  SongItemInfo m_info;
};

class CMgrSongList {
 public:
  explicit CMgrSongList(CMgrMyVideo* myVideo) {}
  void Init(DuiLib::CPaintManagerUI* manager) {}
  // The entry now marked as playing; null when none.
  CSongListItem* GetPlayingSong() { return nullptr; }
  // Deleted when the next song is played.
  void AddFileToDelete(const std::wstring& path) { m_filesToDelete.push_back(path); }
  const std::vector<std::wstring>& FilesToDelete() const { return m_filesToDelete; }
  void ScrollToPendingGroup() {}
  void OnMouseDown(POINT screenPoint, DuiLib::CPaintManagerUI* manager, HWND owner) {}
  void OnDrawItem(WPARAM wParam, LPARAM lParam) {}
  void OnMeasureItem(WPARAM wParam, LPARAM lParam) {}
  // The program's own notifications of the rows, the list background and the find panel.
  void CommitRename(DuiLib::CControlUI* sender, HWND owner) {}
  void OnSongPlayClick(DuiLib::CControlUI* sender) {}
  void OnSongDeleteClick(DuiLib::CControlUI* sender) {}
  void OnSongRightClick(DuiLib::CControlUI* sender, HWND owner) {}
  void OnBackgroundRightClick(DuiLib::CControlUI* sender, HWND owner) {}
  void OnGroupRightClick(DuiLib::CControlUI* sender, HWND owner) {}
  void OnGroupMenuClick(DuiLib::CControlUI* sender, HWND owner) {}
  void OnGroupExpandClick(DuiLib::CControlUI* sender) {}
  void OnSearchTextChanged(DuiLib::CControlUI* sender) {}
  void OnSearchEditFocus(DuiLib::CControlUI* sender) {}
  void OnSearchEditBlur(DuiLib::CControlUI* sender) {}
  // True when the sender was the find panel's.
  bool OnSearchCloseClick(DuiLib::CControlUI* sender) { return false; }
  bool OnSearchResultClick(DuiLib::CControlUI* sender) { return false; }
  void ToggleSearchBar() {}
  void SelectSong(CSongListItem* entry, bool makeCurrent) {}
  // flag: true for a user's request, false for the automatic next song.
  void PlaySong(CSongListItem* entry, const bool& flag) {}
  // A command of the list, song and add-song menus; false for any other.
  bool OnMenuCommand(UINT id, HWND owner) { return false; }

 private:
  std::vector<std::wstring> m_filesToDelete;
};
