#pragma once
// The main program's message box: the shared box with the popups' colour skin on its close
// button.
#include "PopupWindow.h"
#include "WndPopupBase.h"

class VLMessageBoxDialog : public CMessageBoxBase, public CWndPopupBase {
 public:
  VLMessageBoxDialog() : CWndPopupBase(&m_pm) {}

 protected:
  void OnLayoutAttached() override { InitSkin(L"xbtn"); }
};
