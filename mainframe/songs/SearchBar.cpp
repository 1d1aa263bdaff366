/*
 * Builds the search box and its button into the layout's "horSearchBar" container, then passes the
 * main window's questions and the service's suggestions on to the box. Create must run first:
 * until the box has been added, every other method does nothing, or answers 0, empty text or
 * "empty query".
 */
#include "SearchBar.h"

#include "duilib/UIContainer.h"
#include "win32/Input.h"

void CSearchBar::Create(DuiLib::CPaintManagerUI* manager) {
  // No manager, or a layout without a container named "horSearchBar", leaves the bar unbuilt and
  // m_pEdit null.
  if (manager == nullptr) return;
  DuiLib::CControlUI* found = manager->FindControl(L"horSearchBar");
  auto* bar = found != nullptr
                  ? static_cast<DuiLib::CContainerUI*>(found->GetInterface(L"Container"))
                  : nullptr;
  if (bar == nullptr) return;
  CreateEdit(bar);
  CreateButton(bar);
}

void CSearchBar::CreateEdit(DuiLib::CContainerUI* bar) {
  auto* edit = new DuiLib::CEditSearchUI;
  edit->SetFixedWidth(306);
  edit->SetBkColor(0);
  edit->SetTextPadding(RECT{4, 3, 18, 3});
  edit->SetNormalImage(L"file='bk_searchbox.png' source='0,0,306,29'");
  edit->SetHotImage(L"file='bk_searchbox.png' source='0,29,306,58'");
  edit->SetFocusedImage(L"file='bk_searchbox.png' source='0,58,306,87'");
  edit->SetFont(1);
  edit->SetTextColor(0xFFCCCCCC);
  // A box the container refuses is deleted and never kept. The drop-down is made only once the box
  // sits in the bar.
  if (!bar->Add(edit)) {
    delete edit;
    return;
  }
  m_pEdit = edit;
  m_pEdit->CreateDropDown();
}

void CSearchBar::CreateButton(DuiLib::CContainerUI* bar) {
  auto* button = new DuiLib::CButtonUI;
  button->SetName(L"btnSearch");
  button->SetToolTip(L"搜索");
  button->SetFixedWidth(52);
  button->SetNormalImage(L"file='seach_btn_normal.png'");
  button->SetHotImage(L"file='seach_btn_over.png'");
  button->SetPushedImage(L"file='seach_btn_pass.png'");
  // Only the box is kept; the button lives on in the container, or is deleted when the container
  // refuses it.
  if (!bar->Add(button)) delete button;
}

void CSearchBar::OnMouseDown(POINT screenPoint, DuiLib::CPaintManagerUI* manager) {
  if (m_pEdit == nullptr || manager == nullptr || !m_pEdit->IsFocused()) return;
  POINT pt = screenPoint;
  // GetPos is in the window's client coordinates, so the screen point is converted before the hit
  // test.
  ScreenToClient(manager->GetPaintWindow(), &pt);
  const RECT box = m_pEdit->GetPos();
  // A negative GetAsyncKeyState means the left button is down at this moment; passing null to
  // SetFocus leaves no control focused.
  if (!PtInRect(&box, pt) && GetAsyncKeyState(VK_LBUTTON) < 0) manager->SetFocus(nullptr);
}

void CSearchBar::ShowTips(const std::vector<std::wstring>& tips, unsigned query) {
  if (m_pEdit != nullptr) m_pEdit->ShowTips(tips, query);
}

void CSearchBar::ShowTips(const std::vector<std::wstring>& tips) {
  if (m_pEdit != nullptr) m_pEdit->ShowTips(tips);
}

std::wstring CSearchBar::GetSearchText() const {
  return m_pEdit != nullptr ? std::wstring(m_pEdit->GetText()) : std::wstring();
}

// A bar whose box was never made counts as empty.
bool CSearchBar::IsQueryEmpty() const { return m_pEdit == nullptr || m_pEdit->IsQueryEmpty(); }
