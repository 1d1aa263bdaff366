#pragma once
// The online search page: the result rows of the answered pages, the loading or end row after
// them, the checked rows and the result menu; the right-tab manager that shows it; and the
// row's selectable background.
#include <set>
#include <string>
#include <vector>

#include "MgrPageBase.h"
#include "OnlineRequests.h"

namespace DuiLib {

// A plain click checks the row alone ("optsrch_songsel_single"); only a click in the check box
// at the row's left toggles it. A double click reports "optsrch_dblclick".
class COptionUISongInfo : public COptionUI {
 public:
  const wchar_t* GetClass() const override { return L"OptionUISongInfo"; }
  void DoEvent(TEventUI& event) override;
  RECT GetCheckArea() const;
};

}  // namespace DuiLib

class CMgrRightTabs : public CMgrPageBase {
 public:
  using CMgrPageBase::CMgrPageBase;
  void Init();
  void SelectItem(int index);
  bool IsSearchTabCurrent() const { return m_bSearchTab; }

 private:
  DuiLib::CTabLayoutUI* m_pTabs = nullptr;
  bool m_bSearchTab = false;
};

class CMgrSearchPage : public CMgrPageBase {
 public:
  static constexpr int kSearchTab = 4;

  CMgrSearchPage(HWND* ownerWindow, VideoSource** videoSource)
      : CMgrPageBase(ownerWindow, videoSource), m_mgrRightTabs(ownerWindow, videoSource) {}
  void Init();
  void SetTabsPaintManager(DuiLib::CPaintManagerUI* manager) {
    m_mgrRightTabs.SetPaintManager(manager);
  }
  CMgrRightTabs& GetRightTabs() { return m_mgrRightTabs; }
  void SelectRightTab(const int& index);

  // A new search's rows replace the page (and show its tab); a further page's rows follow.
  void ShowFirstPage(const std::vector<SearchResultInfo>& rows, bool hasMore);
  void AppendPage(const std::vector<SearchResultInfo>& rows, bool hasMore);
  const std::vector<SearchResultInfo>& GetResults() const { return m_results; }
  bool HasMore() const { return m_bHasMore; }

  // Posts the command for more (code 20) while the list is scrolled to its end.
  void CheckLoadMore();
  // The result a row shows; null for any other control.
  const SearchResultInfo* GetResultOfRow(DuiLib::CControlUI* control);
  int GetRowIndex(DuiLib::CControlUI* control);
  // The checked rows, in page order.
  std::vector<SearchResultInfo> GetSelectedResults() const;
  std::wstring GetMenuSinger() const { return m_menuSinger; }
  std::wstring GetMenuSongName() const { return m_menuSongName; }

  // The menu opened (null for a control without a result).
  DuiLib::CMenuWnd* ShowResultMenu(DuiLib::TNotifyUI& msg);
  void SelectSingleResult(DuiLib::TNotifyUI& msg);
  // "selectchanged" of a row's option: its pictures and the checked set follow.
  void UpdateRowSelection(DuiLib::TNotifyUI& msg);

  // At most 38 bytes of code page 936, cut on a character, then "...".
  static std::wstring ShortenName(const std::wstring& name);
  // The heat bar's level, 0 to 4.
  static int HeatBarLevel(int heat);
  // "%.02lfM" of the 320 kbit/s size when there is one, else the standard size.
  static std::wstring SizeText(const SearchResultInfo& result);

 private:
  void AppendRows(int firstIndex, const std::vector<SearchResultInfo>& rows, bool hasMore);
  void AddResultRow(int index, const SearchResultInfo& result);
  void AddStatusRow(bool loading);
  void ForgetRows();

  CMgrRightTabs m_mgrRightTabs;
  std::vector<SearchResultInfo> m_results;
  bool m_bHasMore = false;
  std::wstring m_menuSinger;
  std::wstring m_menuSongName;
  DuiLib::CListUI* m_pList = nullptr;
  std::set<DuiLib::COptionUISongInfo*> m_checked;
};
