#pragma once
// The volume and pitch buttons with their slider popups. Until they land no control is added.
#include "duilib/UIManager.h"

struct SliderPopupLayout {
  RECT button;
  const wchar_t* tooltip;
  const wchar_t* normalImage;
  const wchar_t* hotImage;
  const wchar_t* pushedImage;
  RECT panel;
  const wchar_t* panelImage;
  RECT slider;  // inside the panel
  const wchar_t* foreImage;
  int minimum;
  int maximum;
  int value;
};

class CMgrSlider {
 public:
  virtual ~CMgrSlider() = default;
  void Create(DuiLib::CPaintManagerUI* manager, const SliderPopupLayout& layout) {}
  void OnMouseMove(POINT screenPoint, DuiLib::CPaintManagerUI* manager) {}
  // True when the click was on its own button.
  bool OnClickNotify(DuiLib::TNotifyUI& msg) { return false; }
};

class CMgrVolumeCtrller : public CMgrSlider {};
class CMgrPitchCtrller : public CMgrSlider {};
