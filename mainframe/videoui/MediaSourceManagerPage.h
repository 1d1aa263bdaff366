#pragma once
// The media-file source page. Until it lands it lists and plays nothing.
#include "MgrPageBase.h"

class CMediaSourceManagerPage : public CMgrPageBase {
 public:
  using CMgrPageBase::CMgrPageBase;
  void LoadMediaList() {}
  void PlayNextMedia() {}
  void AddFiles() {}
  void AddFolder() {}
  void AddMyVideos() {}
  bool IsEmpty() const { return true; }
  void OnItemSingleSelect(DuiLib::TNotifyUI& msg) {}
  void OnItemSelectChanged(DuiLib::TNotifyUI& msg) {}
  // False when the file cannot play.
  bool OnItemDblClick(DuiLib::TNotifyUI& msg) { return false; }
  bool PlaySelectedMedia() { return false; }
  void DeleteSelected(bool& playingRemoved) { playingRemoved = false; }
  void RemoveAll() {}
};
