#pragma once
// The banner rotation of "btnAdvertisement". Until the banner lands it shows nothing.
#include "duilib/UIManager.h"

class CMgrAdvertisement {
 public:
  void Init(DuiLib::CPaintManagerUI* manager) {}
};
