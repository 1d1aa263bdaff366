#pragma once
// The banner of "btnAdvertisement": two pictures in turn every 5 seconds, a dot per picture that
// selects it when the pointer reaches it, and the shown picture's page opened on a click.
#include <string>

#include "duilib/UIlib.h"

namespace DuiLib {

// A banner's dot: the pointer moving over it, or a button released inside it, asks for its
// banner with the notification "adv_switch".
class CAdvertisementSwitcherUI : public COptionUI {
 public:
  void DoEvent(TEventUI& event) override;
};

}  // namespace DuiLib

struct BannerItem {
  std::wstring image;
  std::wstring link;
  DuiLib::CAdvertisementSwitcherUI* switcher = nullptr;
};

class CMgrAdvertisement {
 public:
  static constexpr UINT kTimerAdvert = 1008;
  static constexpr UINT kAdvertPeriodMs = 5000;

  CMgrAdvertisement();
  // Only the records go: the dots belong to the layout.
  ~CMgrAdvertisement();
  // Finds the banner button; without it the banner stays off (no timer, no dots).
  void Init(DuiLib::CPaintManagerUI* manager);
  // The rotation timer of the banner button: the other picture. False for other controls.
  bool OnTimer(DuiLib::CControlUI* control);
  // "adv_switch" from one of the dots: that dot's picture.
  void OnSwitch(DuiLib::CControlUI* sender);
  // A click on the banner opens the shown picture's page. False for other controls.
  bool OnClick(DuiLib::CControlUI* control);

  int GetCurrent() const { return m_nCurrent; }
  const BannerItem& GetBanner(int index) const { return m_banners[index]; }

 private:
  void CreateSwitchers();
  void ShowBanner();

  DuiLib::CButtonUI* m_pButton = nullptr;
  DuiLib::CPaintManagerUI* m_pManager = nullptr;
  BannerItem m_banners[2];
  int m_nCurrent = 0;
};
