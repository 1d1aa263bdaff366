/*
 * Runs the two-picture banner on the button found by Init. Init starts the rotation timer, floats
 * one dot per picture over the button's parent and shows the current picture. OnTimer flips to the
 * other picture, OnSwitch jumps to the picture of the dot that sent "adv_switch", and OnClick
 * opens the shown picture's link through the shell. Every change of picture goes through
 * ShowBanner, which sets the button's state images, selects the matching dot and restarts the
 * timer.
 */
#include "MgrAdvertisement.h"

#include "BoboIni.h"
#include "win32/Process.h"

namespace {

constexpr int kDotSize = 8;
constexpr int kDotGap = 14;
constexpr POINT kFirstDot{312, 65};
constexpr SIZE kDotRound{5, 5};
constexpr DWORD kDotColour = 0xFF7C7C7C;
constexpr DWORD kDotSelectedColour = 0xFF98D361;

}  // namespace

namespace DuiLib {

// The notification goes out before the base class handles the event, so the option's own hover and
// selection handling still runs.
void CAdvertisementSwitcherUI::DoEvent(TEventUI& event) {
  const bool over = event.Type == UIEVENT_MOUSEMOVE || event.Type == UIEVENT_MOUSEENTER;
  const bool releasedInside = event.Type == UIEVENT_BUTTONUP && PtInRect(&GetPos(), event.ptMouse);
  if ((over || releasedInside) && GetManager() != nullptr)
    GetManager()->SendNotify(this, L"adv_switch");
  COptionUI::DoEvent(event);
}

}  // namespace DuiLib

// Each link is built by SettingHostUrl from a setting key, its default host and a fixed path.
CMgrAdvertisement::CMgrAdvertisement() {
  m_banners[0].image = L"banner.jpg";
  m_banners[0].link =
      SettingHostUrl(kChatHostKey, kChatHostDefault, L"/vclient/chat/?websiteid=110742");
  m_banners[1].image = L"banner_cvclient.jpg";
  m_banners[1].link = SettingHostUrl(kPlatformHostKey, kPlatformHostDefault, L"/ac/cvPCClient");
}

CMgrAdvertisement::~CMgrAdvertisement() = default;

void CMgrAdvertisement::Init(DuiLib::CPaintManagerUI* manager) {
  m_pManager = manager;
  m_pButton = static_cast<DuiLib::CButtonUI*>(manager->FindControl(L"btnAdvertisement"));
  if (m_pButton == nullptr) return;
  // The timer is set here, before any picture is shown, and ShowBanner below restarts it.
  manager->SetTimer(m_pButton, kTimerAdvert, kAdvertPeriodMs);
  CreateSwitchers();
  ShowBanner();
}

bool CMgrAdvertisement::OnTimer(DuiLib::CControlUI* control) {
  if (control == nullptr || control != m_pButton) return false;
  // With only two pictures, the timer can toggle between index 0 and index 1.
  m_nCurrent = m_nCurrent == 0 ? 1 : 0;
  ShowBanner();
  return true;
}

void CMgrAdvertisement::OnSwitch(DuiLib::CControlUI* sender) {
  for (int i = 0; i < 2; ++i) {
    if (sender != nullptr && sender == m_banners[i].switcher) {
      m_nCurrent = i;
      ShowBanner();
      return;
    }
  }
}

bool CMgrAdvertisement::OnClick(DuiLib::CControlUI* control) {
  if (control == nullptr || control != m_pButton) return false;
  // Failing to open the page is of no consequence to the banner.
  ShellExecuteW(nullptr, L"open", m_banners[m_nCurrent].link.c_str(), nullptr, nullptr, SW_SHOW);
  return true;
}

// Example: a button at left 10, top 20 puts the first dot at 322,85 to 330,93 and the second dot
// 14 pixels further right, at 336,85 to 344,93.
void CMgrAdvertisement::CreateSwitchers() {
  auto* parent = static_cast<DuiLib::CContainerUI*>(m_pButton->GetParent());
  if (parent == nullptr) return;
  const RECT& button = m_pButton->GetPos();
  POINT at{button.left + kFirstDot.x, button.top + kFirstDot.y};
  for (BannerItem& banner : m_banners) {
    auto* dot = new DuiLib::CAdvertisementSwitcherUI();
    parent->Add(dot);
    dot->SetFloat(true);
    dot->SetPos(RECT{at.x, at.y, at.x + kDotSize, at.y + kDotSize});
    dot->SetBorderRound(kDotRound);
    dot->SetBkColor(kDotColour);
    dot->SetHotBkColor(kDotColour);
    dot->SetSelectedBkColor(kDotSelectedColour);
    // Both dots share one group, so selecting one dot clears the other.
    dot->SetGroup(L"Advertisement");
    banner.switcher = dot;
    at.x += kDotGap;
  }
}

void CMgrAdvertisement::ShowBanner() {
  // Any index outside 0 and 1, or a missing button, leaves the banner as it is.
  if (m_nCurrent < 0 || m_nCurrent > 1 || m_pButton == nullptr) return;
  const BannerItem& banner = m_banners[m_nCurrent];
  m_pButton->SetNormalImage(banner.image.c_str());
  m_pButton->SetHotImage(banner.image.c_str());
  m_pButton->SetPushedImage(banner.image.c_str());
  if (banner.switcher != nullptr) banner.switcher->Selected(true);
  // A manual switch gives the chosen picture its full period.
  m_pManager->KillTimer(m_pButton, kTimerAdvert);
  m_pManager->SetTimer(m_pButton, kTimerAdvert, kAdvertPeriodMs);
}
