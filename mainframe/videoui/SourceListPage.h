#pragma once
// What the media-file and picture pages share: the listed paths with one tile each in a tile
// container, the key set refusing a path already taken, the selection of tile options, the
// no-items tip, the file dialog and the folder scan.
#include <set>
#include <string>
#include <vector>

#include "MgrPageBase.h"
#include "SetCheckUniqueKey.h"

// The file name: the path after its last separator.
std::wstring FileNameOfPath(const std::wstring& path);
// A name longer than `limit` characters shown as its first 9 and "..".
std::wstring ShortTileCaption(const std::wstring& name, size_t limit);
// The files of a folder (not its subfolders) whose extension ("." and on) matches one of
// `extensions` without regard to case, in enumeration order, each under its own name.
std::vector<std::wstring> ScanSourceFolder(const std::wstring& folder,
                                           const std::vector<std::wstring>& extensions);

class CSourceListPage : public CMgrPageBase {
 public:
  bool IsEmpty() const { return m_paths.empty(); }
  const std::vector<std::wstring>& GetPaths() const { return m_paths; }

  void OnItemSelectChanged(DuiLib::TNotifyUI& msg);
  // Without Ctrl the selection becomes the clicked option alone; with Ctrl it is added.
  void OnItemSingleSelect(DuiLib::TNotifyUI& msg);
  void SelectOnly(DuiLib::COptionUI* clicked, bool addToSelection);
  // Writes the list file again when its last save failed (the program ends).
  void SaveUnsavedList();

 protected:
  CSourceListPage(HWND* ownerWindow, VideoSource** videoSource, const wchar_t* listName,
                  const wchar_t* tipName);

  DuiLib::CContainerUI* GetTileList() const;
  // The index of the tile holding the option in the tile list; -1 when it is not there.
  int TileIndexOf(DuiLib::CControlUI* option) const;
  DuiLib::COptionUI* OptionAt(int index) const;
  // The visibility of the no-items tip, set only when it changes.
  void ShowTip(bool show);
  // Forgets every path and tile and shows the tip.
  void ClearList();
  // Takes the path for the key set, then checks that it is an existing file: false when the
  // path is taken or no file; the refused path stays taken until the list is cleared.
  bool TakeNewFile(const std::wstring& path);
  void RemoveAt(int index);
  // Writes the list file anew. When it cannot be written the old one is kept, the user is told
  // in the owner window, and the tiles stay: the next save writes them all.
  void SaveList(const std::wstring& fileName);
  bool ReadList(const std::wstring& fileName, std::vector<std::wstring>& paths) const;

  std::vector<std::wstring> m_paths;
  bool m_bTipShown = true;
  CSetCheckUniqueKey m_keys;
  std::set<DuiLib::COptionUI*> m_selection;

 private:
  // The tiles' paths into the list file; false when it cannot be written.
  bool WriteList(const std::wstring& fileName) const;

  const wchar_t* m_listName;
  const wchar_t* m_tipName;
  // The list file whose last save failed: it lacks what the tiles show. Empty when saved.
  std::wstring m_unsavedFile;
};
