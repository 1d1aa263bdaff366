/*
 * The song-list background button tells the manager about a right-button press and then lets its
 * base class handle the event as usual. The picture control changes pictures on a manager timer.
 * That timer runs only while the control is visible and has frames. Showing, hiding, replacing the
 * frames and destruction each start or stop the timer.
 */
#include "DuiSmallControls.h"

namespace DuiLib {

void CButtonSonglistBk::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_RBUTTONDOWN && m_pManager != nullptr)
    m_pManager->SendNotify(this, L"songlistbk_rbtn");
  CButtonUI::DoEvent(event);
}

CControlGifUI::~CControlGifUI() {
  if (m_pManager != nullptr) m_pManager->KillTimer(this);
}

void CControlGifUI::SetFrameImages(const std::vector<std::wstring>& frames, UINT intervalMs) {
  m_frames = frames;
  m_nextFrame = 0;
  m_intervalMs = intervalMs;
  if (m_frames.empty()) {
    SetBkImage(L"");
    if (m_pManager != nullptr) m_pManager->KillTimer(this, kFrameTimerId);
    return;
  }
  ShowNextFrame();
  if (IsVisible()) StartTimer();
}

void CControlGifUI::SetVisible(bool visible) {
  CControlUI::SetVisible(visible);
  if (visible)
    StartTimer();
  else if (m_pManager != nullptr)
    m_pManager->KillTimer(this);
}

void CControlGifUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_TIMER && event.wParam == kFrameTimerId) {
    if (IsVisible())
      ShowNextFrame();
    else if (m_pManager != nullptr)
      m_pManager->KillTimer(this, kFrameTimerId);
    return;
  }
  CControlUI::DoEvent(event);
}

void CControlGifUI::ShowNextFrame() {
  if (m_frames.empty()) return;
  SetBkImage(m_frames[m_nextFrame].c_str());
  // Wraps to the first picture after the last: with three frames the index goes 0, 1, 2, 0.
  m_nextFrame = (m_nextFrame + 1) % m_frames.size();
}

void CControlGifUI::StartTimer() {
  if (m_pManager != nullptr && !m_frames.empty())
    m_pManager->SetTimer(this, kFrameTimerId, m_intervalMs);
}

}  // namespace DuiLib
