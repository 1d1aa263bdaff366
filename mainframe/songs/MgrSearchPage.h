#pragma once
// The online search page and its right-tab manager. Until the search page lands they hold no
// controls.
#include <string>
#include <vector>

#include "MgrPageBase.h"
#include "OnlineRequests.h"

class CMgrRightTabs : public CMgrPageBase {
 public:
  using CMgrPageBase::CMgrPageBase;
};

class CMgrSearchPage : public CMgrPageBase {
 public:
  CMgrSearchPage(HWND* ownerWindow, VideoSource** videoSource)
      : CMgrPageBase(ownerWindow, videoSource), m_mgrRightTabs(ownerWindow, videoSource) {}
  void Init() {}
  // Asks for the next page when the result list is scrolled to its end.
  void LoadNextPageAtEnd() {}
  void SelectRightTab(const int& index) {}
  void ShowResultMenu(DuiLib::TNotifyUI& msg) {}
  void SelectSingleResult(DuiLib::TNotifyUI& msg) {}
  // "optsrch_songsel": toggles that row's check.
  void UpdateRowSelection(DuiLib::TNotifyUI& msg) {}
  // The result a row shows; null for any other control.
  const SearchResultInfo* GetResultOfRow(DuiLib::CControlUI* sender) { return nullptr; }
  CMgrRightTabs& GetRightTabs() { return m_mgrRightTabs; }
  // A new search's rows replace the page; a further page's rows follow them.
  void ShowFirstPage(const std::vector<SearchResultInfo>& rows, bool hasMore) {
    m_results = rows;
    m_bHasMore = hasMore;
  }
  void AppendPage(const std::vector<SearchResultInfo>& rows, bool hasMore) {
    m_results.insert(m_results.end(), rows.begin(), rows.end());
    m_bHasMore = hasMore;
  }
  const std::vector<SearchResultInfo>& GetResults() const { return m_results; }
  bool HasMore() const { return m_bHasMore; }
  // The checked rows, in page order.
  std::vector<SearchResultInfo> GetSelectedResults() const { return {}; }
  std::wstring GetMenuSinger() const { return {}; }
  std::wstring GetMenuSongName() const { return {}; }

 private:
  CMgrRightTabs m_mgrRightTabs;
  std::vector<SearchResultInfo> m_results;
  bool m_bHasMore = false;
};
