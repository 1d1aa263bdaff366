#pragma once
// The picture source page. Until it lands it lists no picture.
#include "MgrPageBase.h"

class CMgrVideoSourcePicturePage : public CMgrPageBase {
 public:
  using CMgrPageBase::CMgrPageBase;
  void LoadPicList() {}
  void AddFiles() {}
  void AddFolder() {}
  void AddMyPictures() {}
  bool IsEmpty() const { return true; }
  const bool& IsPlaying() const { return m_bPlaying; }
  // "optpicsrc_singlesel": selects the item and, unless Ctrl is held, clears the others.
  void OnItemSingleSelect(DuiLib::TNotifyUI& msg) {}
  void OnItemSelectChanged(DuiLib::TNotifyUI& msg) {}
  void OnItemDblClick(DuiLib::TNotifyUI& msg) {}
  void Play(const int& first) {}
  void StopPlay() {}
  void DeleteSelected() {}
  void RemoveAll() {}

 private:
  bool m_bPlaying = false;
};
