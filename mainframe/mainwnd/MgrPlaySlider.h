#pragma once
// The play-position slider "sliderPlay". While the user presses it, play-position updates
// leave it alone, so a drag is not pulled back.
#include "MgrPageBase.h"

class CMgrPlaySlider : public CMgrPageBase {
 public:
  using CMgrPageBase::CMgrPageBase;
  void InitData();
  // Shown only while following and only inside the slider's range.
  void SetPos(const int& value);
  void SetRange(const int& minimum, const int& maximum);
  int GetPos() const;
  // Every press and release of the main window, wherever it lands.
  void OnLButtonDown(POINT clientPoint);
  void OnLButtonUp() { m_bFollow = true; }
  bool IsFollowingPosition() const { return m_bFollow; }

 private:
  DuiLib::CSliderUI* m_pSlider = nullptr;
  bool m_bFollow = true;
};
