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
  // A control the window shows over the foot of the song page, or none: the panel stands above
  // it and the list ends above them both.
  void SetFootCover(const DuiLib::CControlUI* cover);

  const std::vector<CSongListItem*>& GetMatches() const { return m_matches; }
  DuiLib::CVerticalLayoutUI* GetResultPanel() const { return m_pResults; }

 private:
  void ClearResults();
  void ShowResults();
  void PlaceResults();
  // The panel above what covers the foot; the song list ending above the panel while it shows,
  // else above what covers the foot, so it hides no row.
  void Arrange();

  std::map<const DuiLib::CControlUI*, CSongListItem*> m_resultMap;
  std::vector<CSongListItem*> m_matches;
  DuiLib::CControlUI* m_pPanel = nullptr;
  DuiLib::CButtonUI* m_pClose = nullptr;
  DuiLib::CEditUI* m_pEdit = nullptr;
  DuiLib::CVerticalLayoutUI* m_pResults = nullptr;
  DuiLib::CControlUI* m_pToggle = nullptr;
  DuiLib::CControlUI* m_pList = nullptr;
  // The panel's place in its parent as the layout has it.
  RECT m_rcPanel{};
  const DuiLib::CControlUI* m_pFootCover = nullptr;
  // The controls shortened for the panel, with their own heights.
  std::vector<std::pair<DuiLib::CControlUI*, int>> m_shortened;
};
