#pragma once
// The find panel below the song list: typing lists, above the panel, the entries of every list
// whose file name holds the text (case-blind); a click on one opens its list and selects it.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "duilib/UIlib.h"

class CSongListModel;
class CSongListItem;

class CSongListSearchBar {
 public:
  static constexpr int kMaxResultButtons = 14;
  static constexpr int kResultHeight = 24;
  static constexpr int kResultWidth = 330;

  void Init(DuiLib::CPaintManagerUI* manager);
  void Show();
  void Hide();
  bool IsShown() const;
  void Toggle();
  bool IsCloseButton(const DuiLib::CControlUI* sender) const;
  bool IsEdit(const DuiLib::CControlUI* sender) const;
  // The entry behind a result button; null for any other control.
  CSongListItem* EntryOfResult(const DuiLib::CControlUI* sender) const;
  void OnTextChanged(const CSongListModel& model);
  void OnEditFocus();
  void OnEditBlur();
  // A button is down outside the panel (and outside its results while they show).
  bool IsClickOutside(POINT screenPoint, DuiLib::CPaintManagerUI* manager) const;

  const std::vector<CSongListItem*>& GetMatches() const { return m_matches; }
  DuiLib::CVerticalLayoutUI* GetResultPanel() const { return m_pResults; }

 private:
  void ClearResults();
  void ShowResults();
  // While the panel shows, the song list ends where the panel begins, so it hides no row.
  void LeaveRoomForPanel(bool room);

  std::map<const DuiLib::CControlUI*, CSongListItem*> m_resultMap;
  std::vector<CSongListItem*> m_matches;
  DuiLib::CControlUI* m_pPanel = nullptr;
  DuiLib::CButtonUI* m_pClose = nullptr;
  DuiLib::CEditUI* m_pEdit = nullptr;
  DuiLib::CVerticalLayoutUI* m_pResults = nullptr;
  DuiLib::CControlUI* m_pToggle = nullptr;
  DuiLib::CControlUI* m_pList = nullptr;
  // The controls shortened for the panel, with their own heights.
  std::vector<std::pair<DuiLib::CControlUI*, int>> m_shortened;
};
