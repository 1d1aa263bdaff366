#pragma once
// The picture source page: one tile per picture in "layoutImageList", the list kept in
// piclist.txt and handed to the video source's slide show. Pictures over 5120 pixels on a side
// are refused. UI thread only.
#include <string>

#include "SourceListPage.h"

class CMgrVideoSourcePicturePage : public CSourceListPage {
 public:
  CMgrVideoSourcePicturePage(HWND* ownerWindow, VideoSource** videoSource);
  ~CMgrVideoSourcePicturePage() override;

  void AddFiles();
  void AddMyPictures();
  void AddFolder();
  void AddPicture(const std::wstring& path, bool& tooBig);
  bool LoadPicList();
  void SavePicList();
  void DeleteSelected();
  void DeleteAll();
  // The main window's name for DeleteAll.
  void RemoveAll() { DeleteAll(); }
  void Clear();
  void Play(const int& index);
  void StopPlay();
  void OnItemDblClick(DuiLib::TNotifyUI& msg);
  const bool& IsPlaying() const { return m_bPlaying; }
  static bool GetPicSize(const std::wstring& path, int& width, int& height);
  // A dialog's or a folder's pictures: each added, the list saved once, and one message when
  // some were refused as too big.
  void AddBatch(const std::vector<std::wstring>& paths);

 private:
  void AddChosenFiles(const std::wstring& initialFolder);
  void UpdatePlayButton();

  bool m_bPlaying = false;
};
