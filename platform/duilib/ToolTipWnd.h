#pragma once
// The small window that shows a control's tooltip near the mouse. The pointer goes through it.
#include "duilib/UIBase.h"
#include "duilib/UICommonControls.h"
#include "duilib/UIManager.h"

namespace DuiLib::internal {

class ToolTipWnd : public CWindowWnd {
 public:
  explicit ToolTipWnd(CPaintManagerUI* owner) : m_pOwner(owner) {}
  ~ToolTipWnd() override;
  // Shows the text with its top-left corner at the screen point, without taking the focus.
  void Show(const wchar_t* text, POINT screenPt);
  void Hide();

 protected:
  const wchar_t* GetWindowClassName() const override { return L"DuiToolTip"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  CPaintManagerUI* m_pOwner;
  CPaintManagerUI m_pm;
  CLabelUI* m_pLabel = nullptr;
};

}  // namespace DuiLib::internal
