#pragma once
// The media-file source page: one tile per video file in "layoutMediaList", the list kept in
// medialist.txt, and the file at the play index playing as the video source. UI thread only.
#include <string>
#include <vector>

#include "SourceListPage.h"

class CMediaSourceManagerPage : public CSourceListPage {
 public:
  CMediaSourceManagerPage(HWND* ownerWindow, VideoSource** videoSource);
  ~CMediaSourceManagerPage() override;

  void AddFiles();
  void AddMyVideos();
  void AddFolder();
  void AddMediaFile(const std::wstring& path);
  bool LoadMediaList();
  void SaveMediaList();
  void DeleteSelected(bool& removedPlaying);
  void DeleteAll();
  // The main window's name for DeleteAll.
  void RemoveAll() { DeleteAll(); }
  void Clear();
  bool PlaySelectedMedia();
  bool PlayNextMedia();
  void StopPlay();
  // False when the clicked file could not start.
  bool OnItemDblClick(DuiLib::TNotifyUI& msg);
  bool& IsPlaying() { return m_bPlaying; }
  int GetPlayIndex() const { return m_nPlayIndex; }
  std::wstring ChooseAudioOutputDevice() const;

 private:
  void AddChosenFiles(const std::wstring& initialFolder);
  bool StartAt(int index);
  void MarkTile(int index, bool playing);

  bool m_bPlaying = false;
  int m_nPlayIndex = -1;
  HWND m_hNotify = nullptr;
};

// The renderer the media graph gets: the device at `index` of the engine's output list
// (listResult 0 when the list was read), preferring its DirectSound twin unless
// directSoundFirst is "0".
std::wstring ChooseAudioDeviceFromList(long listResult, const std::vector<std::wstring>& devices,
                                       int index, const std::wstring& directSoundFirst);
