#pragma once
// The online search page and its right-tab manager. Until the search page lands they hold no
// controls.
#include "MgrPageBase.h"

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
  CMgrRightTabs& GetRightTabs() { return m_mgrRightTabs; }

 private:
  CMgrRightTabs m_mgrRightTabs;
};
