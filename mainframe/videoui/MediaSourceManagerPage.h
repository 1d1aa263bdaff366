#pragma once
// The media-file source page. Until it lands it lists and plays nothing.
#include "MgrPageBase.h"

class CMediaSourceManagerPage : public CMgrPageBase {
 public:
  using CMgrPageBase::CMgrPageBase;
  void LoadMediaList() {}
  void PlayNextMedia() {}
};
