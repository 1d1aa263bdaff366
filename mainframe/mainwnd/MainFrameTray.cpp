// The live state on the tray icon and the live badge.
#include "MainFrameWnd.h"
#include "win32/Gdi.h"
#include "win32/Resource.h"

namespace {

constexpr WORD kIconIdle = 152;
constexpr WORD kIconLive = 160;

}  // namespace

void CMainFrameWnd::OnLiveStarted() {
  m_trayIcon.Modify(LoadIconW(nullptr, MAKEINTRESOURCEW(kIconLive)), L"您正在Corvane网直播…", -1);
  m_mgrMyVideo.ShowLiveBadge(true);
}

void CMainFrameWnd::OnLiveStopped() {
  m_trayIcon.Modify(LoadIconW(nullptr, MAKEINTRESOURCEW(kIconIdle)), L"Corvane Tembra", -1);
  m_mgrMyVideo.ShowLiveBadge(false);
}
