/*
 * Implements one overlay window base and the members built on it. The base builds its layout on
 * WM_CREATE with the notifier that LayoutNotifier returns and drops the non-client frame. It then
 * lets each trait bit it was given act on its one message, before passing the message on to the
 * paint manager and, if that does not take it, to CWindowWnd. The members differ only in class
 * name, layout file and traits. The two button members and the mode switch also swap strip images
 * and tooltips through SetStripButton, and the mode switch handles its own clicks through the
 * panel host.
 */
#include "VideoOverlayWnds.h"

#include "BoboIni.h"
#include "DuiHelpers.h"
#include "PopupWindow.h"
#include "VideoPanelHost.h"
#include "VideoSource.h"
#include "win32/Format.h"
#include "win32/Process.h"

using namespace DuiLib;

namespace {

// Path and query appended to the configured site host to form the help page's address.
constexpr const wchar_t* kHelpPath = L"/index.php?action=noticeView&noticeId=67";

}  // namespace

std::wstring VideoModeHelpUrl() {
  return SettingHostUrl(kSiteHostKey, kSiteHostDefault, kHelpPath);
}

// Keeps the class name and layout as raw pointers, so both must live as long as the window; every
// member here passes string literals.
CVideoOverlayWnd::CVideoOverlayWnd(const wchar_t* className, const wchar_t* layout, unsigned traits,
                                   INotifyUI* notifier)
    : m_className(className), m_layout(layout), m_traits(traits), m_pNotifier(notifier) {}

// The found control is cast to CButtonUI directly, so name must refer to a button in the layout; a
// name the layout lacks leaves everything unchanged.
void CVideoOverlayWnd::SetStripButton(const wchar_t* name, const wchar_t* strip,
                                      const wchar_t* toolTip) {
  auto* button = static_cast<CButtonUI*>(m_pm.FindControl(name));
  if (button == nullptr) return;
  // The strip is 20 pixels wide with three 20-pixel states stacked top to bottom: normal at rows 0
  // to 20, hot at 20 to 40, pushed at 40 to 60.
  button->SetNormalImage(win32::FormatWide(L"file='%s' source='0,0,20,20'", strip).c_str());
  button->SetHotImage(win32::FormatWide(L"file='%s' source='0,20,20,40'", strip).c_str());
  button->SetPushedImage(win32::FormatWide(L"file='%s' source='0,40,20,60'", strip).c_str());
  button->SetToolTip(toolTip);
}

LRESULT CVideoOverlayWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // Building here attaches the paint manager to the new window before any later message reaches
    // it. LayoutNotifier is virtual and is called after construction, so a member's override takes
    // effect.
    case WM_CREATE:
      BuildWindowLayout(m_pm, m_hWnd, m_layout, LayoutNotifier());
      return 0;
    // Returning 0 without default handling leaves the window with no frame: the whole window stays
    // client area, no frame is painted and a caption double click does nothing.
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
    case WM_NCLBUTTONDBLCLK:
      return 0;
    case WM_DESTROY:
      // Only members with kOverlayQuitOnDestroy end their message loop; the break still lets the
      // paint manager and CWindowWnd see the message.
      if (m_traits & kOverlayQuitOnDestroy) PostQuitMessage(0);
      break;
    case WM_SIZE:
      if (m_traits & kOverlayRoundRegion) ApplyRoundRegion(m_hWnd, m_pm);
      break;
    case WM_NCHITTEST:
      // With the trait, HandlePopupMessage answers the hit test and the paint manager never sees
      // it; without it the message falls through to the paint manager.
      if (m_traits & kOverlayHitTest) return HandlePopupMessage(m_hWnd, m_pm, msg, wParam, lParam);
      break;
    case WM_NCACTIVATE:
      if (m_traits & kOverlayActivation)
        return HandlePopupMessage(m_hWnd, m_pm, msg, wParam, lParam);
      break;
    case WM_MOUSELEAVE:
      // Lets the video window run its leave handling again when the pointer leaves a button, so it
      // can recheck the cursor and hide the buttons.
      if (m_traits & kOverlayForwardLeave) ::PostMessageW(GetParent(m_hWnd), WM_MOUSELEAVE, 0, 0);
      break;
    case WM_SHOWWINDOW:
      // wParam 0 means the window is being hidden; that notification then reaches neither the
      // paint manager nor the default handler.
      if ((m_traits & kOverlaySwallowHideShow) && wParam == 0) return 0;
      break;
    default:
      break;
  }
  LRESULT lRes = 0;
  // The paint manager gets the message first; only what it does not consume reaches CWindowWnd's
  // default handling.
  if (m_pm.MessageHandler(msg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

// --- the members: class name, layout and what each handles

namespace {
// Every button overlay answers activation as a popup and ends its message loop when destroyed; the
// shaped ones also get the rounded region and the hit test.
constexpr unsigned kButtonTraits = kOverlayActivation | kOverlayQuitOnDestroy;
constexpr unsigned kShapedTraits = kButtonTraits | kOverlayRoundRegion | kOverlayHitTest;
}  // namespace

CWndBtnEnlargeVideo::CWndBtnEnlargeVideo(INotifyUI* notifier)
    : CVideoOverlayWnd(L"WndBtnEnlargeVideo", L"wnd_btnenlargevideo.xml",
                       kShapedTraits | kOverlayForwardLeave, notifier) {}

// Only the strip and tooltip change; the button keeps its name, so the notifier sees the same
// click name in both states.
void CWndBtnEnlargeVideo::SetEnlarged(bool enlarged) {
  if (enlarged)
    SetStripButton(L"btnEnlargeVideo", L"btn_returnvideo.png", L"还原视频窗口");
  else
    SetStripButton(L"btnEnlargeVideo", L"btn_enlargevideo.png", L"放大视频窗口");
}

// No rounded region and no program hit test, unlike the enlarge button, but it still forwards the
// pointer leaving.
CWndBtnTwoVideo::CWndBtnTwoVideo(INotifyUI* notifier)
    : CVideoOverlayWnd(L"WndBtnTwoVideo", L"wnd_btntwovideo.xml",
                       kButtonTraits | kOverlayForwardLeave, notifier) {}

void CWndBtnTwoVideo::SetTwoVideo(bool twoVideo) {
  if (twoVideo)
    SetStripButton(L"btnTwoVideo", L"btn_modeswitch_one_video.png",
                   L"恢复为单视频（保留主视频内容）");
  else
    SetStripButton(L"btnTwoVideo", L"btn_modeswitch_left_right.png", L"切换为左右屏");
}

// The null notifier is never used for the layout, because the override of LayoutNotifier returns
// this window, which answers its own clicks in Notify.
CWndVideoModeSwitch::CWndVideoModeSwitch(IVideoPanelHost* host)
    : CVideoOverlayWnd(L"WndVideoModeSwitch", L"wnd_videomodeswitch.xml", kOverlayForwardLeave,
                       nullptr),
      m_pHost(host) {}

// The video window hides this switch in mode 0, so leaving the look unchanged for other modes
// shows nothing stale.
void CWndVideoModeSwitch::SetMode(int mode) {
  if (mode == 1)
    SetStripButton(L"btnModeSwitch", L"btn_modeswitch_big_small.png", L"切换为主辅屏");
  else if (mode == 2)
    SetStripButton(L"btnModeSwitch", L"btn_modeswitch_left_right.png", L"切换为左右屏");
}

void CWndVideoModeSwitch::Notify(TNotifyUI& msg) {
  // Only clicks from a known sender act; each is routed by the control's name.
  if (msg.sType != L"click" || msg.pSender == nullptr) return;
  const CDuiString name = msg.pSender->GetName();
  if (name == L"btnVideoSwitch") {
    // With no host or no compositor yet the swap click does nothing.
    VideoSource* source = m_pHost != nullptr ? m_pHost->GetVideoSource() : nullptr;
    if (source != nullptr) source->SwitchSourceWin();
  } else if (name == L"btnModeSwitch") {
    if (m_pHost != nullptr) m_pHost->ToggleTwoVideoMode();
  } else if (name == L"btnHelp") {
    // The address goes to the browser as one argument; a setting that is no web address
    // opens nothing.
    const std::wstring url = VideoModeHelpUrl();
    if (win32::IsWebUrl(url))
      ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
}

CWndOpenCamBtn::CWndOpenCamBtn(INotifyUI* notifier)
    : CVideoOverlayWnd(L"WndOpenCamBtn", L"wnd_opencamerabtn.xml", kShapedTraits, notifier) {}

CWndTipsMainVideo::CWndTipsMainVideo(INotifyUI* notifier)
    : CVideoOverlayWnd(L"WndTipsMainVideo", L"wnd_tipsmainvideo.xml", kShapedTraits, notifier) {}

CWndTipsDefault::CWndTipsDefault(INotifyUI* notifier)
    : CVideoOverlayWnd(L"WndTipsDefault", L"wnd_tipsdefault.xml", kShapedTraits, notifier) {}

// The only member that keeps its hide notification from the paint manager and default handler; it
// has no quit, rounded region or forwarded leave.
CWndEnlargeVideoBlank::CWndEnlargeVideoBlank(INotifyUI* notifier)
    : CVideoOverlayWnd(L"CWndEnlargeVideoBlank", L"wnd_enlargevideoblank.xml",
                       kOverlayActivation | kOverlayHitTest | kOverlaySwallowHideShow, notifier) {}

// Only the rounded region; every other message goes straight to the paint manager and default
// handling.
CWndBroadcastingBtn::CWndBroadcastingBtn(INotifyUI* notifier)
    : CVideoOverlayWnd(L"WndBroadcastingBtn", L"wnd_broadcastingbtn.xml", kOverlayRoundRegion,
                       notifier) {}
