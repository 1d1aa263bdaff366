#pragma once
// The main window's owner-drawn popup menus. Until they land no menu shows.
#include "MgrPageBase.h"

class CMgrMenu : public CMgrPageBase {
 public:
  using CMgrPageBase::CMgrPageBase;
  void Init() {}
  void OnDrawItem(WPARAM wParam, LPARAM lParam) {}
  void OnMeasureItem(WPARAM wParam, LPARAM lParam) {}
  void ShowTrayMenu(POINT screenPoint, bool lyricLocked) {}
  // The add-song and main menus at their buttons.
  void ShowAddMenu(DuiLib::CControlUI* button) {}
  void ShowMainMenu(DuiLib::CControlUI* button) {}
};
