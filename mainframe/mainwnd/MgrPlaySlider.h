#pragma once
// The play-position slider "sliderPlay". Until it lands it follows nothing.
#include "MgrPageBase.h"

class CMgrPlaySlider : public CMgrPageBase {
 public:
  using CMgrPageBase::CMgrPageBase;
  void InitData() {}
  void SetRange(int seconds) {}
  // A press on the slider stops it following the play position until the release.
  void OnLButtonDown(POINT clientPoint) {}
  void OnLButtonUp() {}
  // False while a press on the slider holds it.
  bool IsFollowingPosition() const { return true; }
};
