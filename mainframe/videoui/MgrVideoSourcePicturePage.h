#pragma once
// The picture source page. Until it lands it lists no picture.
#include "MgrPageBase.h"

class CMgrVideoSourcePicturePage : public CMgrPageBase {
 public:
  using CMgrPageBase::CMgrPageBase;
  void LoadPicList() {}
};
