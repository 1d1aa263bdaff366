#pragma once
// The song search box and its button in the main window's top bar, and the main window's
// questions about the box.
#include <string>
#include <vector>

#include "EditSearch.h"
#include "duilib/UIManager.h"

class CSearchBar {
 public:
  // Builds the box and the button into "horSearchBar", when the layout has it.
  void Create(DuiLib::CPaintManagerUI* manager);
  // On every hit test over the caption: a left press outside the focused box takes the focus
  // from every control (the caption never reaches the toolkit as a click).
  void OnMouseDown(POINT screenPoint, DuiLib::CPaintManagerUI* manager);
  // The service's suggestions for the box's query of that number (GetQueryNumber when asked).
  void ShowTips(const std::vector<std::wstring>& tips, unsigned query);
  // Suggestions for the query asked last.
  void ShowTips(const std::vector<std::wstring>& tips);
  unsigned GetQueryNumber() const { return m_pEdit != nullptr ? m_pEdit->GetQueryNumber() : 0; }
  DuiLib::CEditSearchUI* GetEdit() const { return m_pEdit; }
  std::wstring GetSearchText() const;
  // Empty or showing only its placeholder.
  bool IsQueryEmpty() const;

 private:
  void CreateEdit(DuiLib::CContainerUI* bar);
  void CreateButton(DuiLib::CContainerUI* bar);

  DuiLib::CEditSearchUI* m_pEdit = nullptr;
};
