#pragma once
// The main layout's root container "whole" (and the hot-song float panel): a vertical layout
// whose events the main window watches.
#include "duilib/UIContainer.h"

class CWholeVerticalLayout : public DuiLib::CVerticalLayoutUI {
 public:
  const wchar_t* GetClass() const override;
  // The hot-song float panel stays while the mouse comes onto it from its row, hides when the
  // mouse leaves it, passes a press to its row and the wheel to the song list.
  void DoEvent(DuiLib::TEventUI& event) override;

 private:
  // The row a left press on the panel went on to, until its release.
  DuiLib::CControlUI* m_pPressedRow = nullptr;
};
