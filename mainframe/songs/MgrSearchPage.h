#pragma once
// The online search page and its right-tab manager. Until the search page lands they hold no
// controls.
#include "MgrPageBase.h"

// One result of the online search.
struct SearchResultInfo;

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

 private:
  CMgrRightTabs m_mgrRightTabs;
};
