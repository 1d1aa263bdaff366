#pragma once
// The banner rotation of "btnAdvertisement". Until the banner lands it shows nothing.
#include "duilib/UIManager.h"

class CMgrAdvertisement {
 public:
  void Init(DuiLib::CPaintManagerUI* manager) {}
  void OnTimer(DuiLib::TNotifyUI& msg) {}
  void OnSwitch(DuiLib::TNotifyUI& msg) {}
  // True when the banner was clicked (its link opens).
  bool OnClick(DuiLib::TNotifyUI& msg) { return false; }
};
