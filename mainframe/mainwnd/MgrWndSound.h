#pragma once
// The sound-effect pad window. Until the pad lands it never shows.
#include "MgrPageBase.h"

class CMgrWndSound : public CMgrPageBase {
 public:
  using CMgrPageBase::CMgrPageBase;
  // Shows the pad when hidden, hides it when shown.
  void TogglePad(DuiLib::INotifyUI* notifier) {}
  void ShowPad(DuiLib::INotifyUI* notifier) {}
  void HidePad() {}
};
