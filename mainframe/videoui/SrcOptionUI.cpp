/*
 * Makes clicks report instead of toggle. Space and Return are dropped, and a captured button
 * release sends the single-click notification and clears the pushed state. A double click notifies
 * before base handling.
 */
#include "SrcOptionUI.h"

namespace DuiLib {

void CSrcOptionBaseUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_KEYDOWN && (event.chKey == VK_SPACE || event.chKey == VK_RETURN))
    return;
  if (event.Type == UIEVENT_BUTTONUP && (m_uButtonState & UISTATE_CAPTURED) != 0) {
    if (m_pManager != nullptr) m_pManager->SendNotify(this, m_singleClick);
    m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_DBLCLICK && m_pManager != nullptr)
    m_pManager->SendNotify(this, m_doubleClick);
  COptionUI::DoEvent(event);
}

}  // namespace DuiLib
