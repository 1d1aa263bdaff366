/*
 * Implements the stutter notice popup. A tip message selects one of four texts, the text is set,
 * and a 1 ms timer raises the window by kSlideStep pixels per tick from height 0 to kFullHeight.
 * At full height the slide timer stops and a two-minute auto-hide timer starts. The close button
 * or that timer kills both timers and hides the window at height 0. PostTip only queues a message,
 * so the slide always starts on the window's own thread.
 */
#include "WndLossTips.h"

#include <algorithm>
#include <cwctype>

#include "DuiHelpers.h"
#include "PopupWindow.h"

using namespace DuiLib;

namespace {

constexpr DWORD kStyle = 0x10CF0000;  // a visible overlapped window
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE | WS_EX_TOPMOST;

// Lengths must match, then each character pair is compared after towlower.
bool EqualsNoCase(const CDuiString& a, const wchar_t* b) {
  const std::wstring_view left(a.c_str()), right(b);
  return left.size() == right.size() &&
         std::equal(left.begin(), left.end(), right.begin(),
                    [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

}  // namespace

const wchar_t* CWndLossTips::TipText(UINT message) {
  switch (message) {
    case kMsgLossTipHd:
      return L"　　检测到您直播时视频非常卡顿。建议您切换至高清模式进行直播，或升级您的网络。";
    case kMsgLossTipNormal:
      return L"　　检测到您直播时视频非常卡顿。强烈建议您切换至普通模式进行直播，或升级您的网络。";
    case kMsgLossTipIsp:
      return L"　　检测到您直播时视频非常卡顿。建议您联系运营商查询网络状况，或升级网络。";
    case kMsgLossTipAudioFailed:
      return L"　　检测到您的音频失效，请重新选择音频设备开播。";
    default:
      return nullptr;
  }
}

CWndLossTips::~CWndLossTips() {
  if (m_hWnd != nullptr && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

BOOL CWndLossTips::Create() {
  // No parent; the window is hidden at height 0 straight away, so it appears only when a tip
  // arrives.
  if (CWindowWnd::Create(nullptr, L"网络提示", kStyle, kExStyle) == nullptr) return FALSE;
  Hide();
  return TRUE;
}

void CWndLossTips::PostTip(UINT message) {
  // A tip sent before Create succeeds is dropped.
  if (m_hWnd != nullptr) PostMessageW(m_hWnd, message, 0, 0);
}

void CWndLossTips::Place(int height) {
  RECT rc{};
  GetWindowRect(m_hWnd, &rc);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  // The owner's monitor, or the nearest one when the owner lies on none.
  GetMonitorInfoW(MonitorFromWindow(GetWindow(m_hWnd, GW_OWNER), MONITOR_DEFAULTTONEAREST), &info);
  // For example, a 1920 x 1040 work area and a window 260 x 100 before the call put it at 1660,
  // 940, and then it takes the new height.
  const RECT& work = info.rcWork;
  // By the work area's size, as the notice always was: the height before this step is used,
  // so the top edge settles once the height stops growing.
  SetWindowPos(m_hWnd, nullptr, (work.right - work.left) - (rc.right - rc.left),
               (work.bottom - work.top) - (rc.bottom - rc.top), kWidth,
               std::min(height, kFullHeight), SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWndLossTips::Hide() {
  Place(0);
  ::ShowWindow(m_hWnd, SW_HIDE);
}

void CWndLossTips::SlideIn(const wchar_t* text) {
  if (m_pTxtTips != nullptr) m_pTxtTips->SetText(text);
  // A new tip during a slide or while shown starts again from height 0; SetTimer with the same id
  // replaces a running slide timer.
  m_nHeight = 0;
  SetTimer(m_hWnd, kTimerSlide, 1, nullptr);
  ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
}

void CWndLossTips::OnSlideStep() {
  Place(m_nHeight);
  // Heights 0, 5, ..., 170 take 35 ticks. The tick that places 170 stops the slide, but the
  // counter still moves on to 175, which Place would clamp to 170.
  if (m_nHeight >= kFullHeight) {
    KillTimer(m_hWnd, kTimerSlide);
    // Killing first restarts the full two minutes if this is reached again.
    KillTimer(m_hWnd, kTimerAutoHide);
    SetTimer(m_hWnd, kTimerAutoHide, kAutoHideMs, nullptr);
  }
  m_nHeight += kSlideStep;
}

void CWndLossTips::Close() {
  KillTimer(m_hWnd, kTimerSlide);
  KillTimer(m_hWnd, kTimerAutoHide);
  Hide();
}

void CWndLossTips::Notify(TNotifyUI& msg) {
  // Only the title bar's close button closes; the type is compared without regard to case.
  if (EqualsNoCase(msg.sType, L"click") && msg.pSender != nullptr &&
      msg.pSender->GetName() == L"btnCancelInTitle")
    Close();
}

LRESULT CWndLossTips::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Tip messages are checked before anything else, so they never reach the layout handling.
  if (const wchar_t* text = TipText(msg); text != nullptr) {
    SlideIn(text);
    return 0;
  }
  switch (msg) {
    case WM_CREATE:
      BuildWindowLayout(m_pm, m_hWnd, L"wnd_loss_tips.xml", this);
      m_pTxtTips = m_pm.FindControl(L"txtTips");
      return 0;
    case WM_SHOWWINDOW:
      // Hide notifications go no further than this handler; showing goes on to the popup handling.
      if (wParam == 0) return 0;
      break;
    case WM_TIMER:
      if (wParam == kTimerSlide) {
        OnSlideStep();
        return 0;
      }
      if (wParam == kTimerAutoHide) {
        Close();
        return 0;
      }
      break;
    default:
      break;
  }
  // Everything else, including creation's follow-up messages and paint, goes through the popup
  // handling.
  return HandlePopupMessage(m_hWnd, m_pm, msg, wParam, lParam);
}
