/*
 * Gives the song list momentum wheel scrolling: each notch sets a signed speed, and a 50 ms timer
 * then moves the scroll position by a share of that speed that shrinks with the square of the
 * ticks left. Scrolling stops at either end of the range or when the step truncates to zero. The
 * file also maps rows to nodes, opens a header's list, builds its own row elements and finds a
 * control's list.
 */
#include "SongList.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "SongGroup.h"
#include "SongItemInfo.h"
#include "SongListControls.h"

namespace DuiLib {

namespace {

constexpr int kMaxWheelSpeed = 100;

// The speed scaled by the square of the share of ticks left, truncated toward zero: 10 of 20 ticks
// left at speed 40 gives 0.25 × 40 = 10; a total of 0 gives 0.
int Momentum(unsigned remaining, unsigned total, int speed) {
  if (total == 0) return 0;
  const double share = static_cast<double>(remaining) / total;
  return static_cast<int>(std::trunc(share * share * speed));
}

}  // namespace

void CSongList::DoEvent(TEventUI& event) {
  // A list that takes no mouse input hands mouse events to its parent, or to the plain layout when
  // it has none.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent != nullptr)
      m_pParent->DoEvent(event);
    else
      CVerticalLayoutUI::DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_SCROLLWHEEL) {
    // The wheel is taken here, not by the base list, so each notch feeds the momentum.
    OnWheel(LOWORD(event.wParam) == SB_LINEUP);
    return;
  }
  if (event.Type == UIEVENT_TIMER && event.wParam == kWheelTimerId) {
    OnWheelTimer();
    return;
  }
  CListUI::DoEvent(event);
}

void CSongList::OnWheel(bool up) {
  const int momentum = Momentum(m_uWheelRemaining, m_uWheelTotal, m_nWheelSpeed);
  // The new speed keeps what is left of the old momentum and adds 8 in the same direction, or 12
  // when the old speed ran the other way; a first upward notch gives 8, then 5 × trunc(√8) = 10
  // ticks.
  if (up)
    m_nWheelSpeed = m_nWheelSpeed < 0 ? momentum + 12 : momentum + 8;
  else
    m_nWheelSpeed = m_nWheelSpeed > 0 ? momentum - 12 : momentum - 8;
  m_nWheelSpeed = std::clamp(m_nWheelSpeed, -kMaxWheelSpeed, kMaxWheelSpeed);
  m_uWheelTotal = 5 * static_cast<unsigned>(std::trunc(std::sqrt(std::abs(m_nWheelSpeed))));
  m_uWheelRemaining = m_uWheelTotal;
  if (m_pManager != nullptr) m_pManager->SetTimer(this, kWheelTimerId, kWheelTimerMs);
}

void CSongList::OnWheelTimer() {
  if (m_uWheelRemaining > 0) {
    --m_uWheelRemaining;
    const int step = Momentum(m_uWheelRemaining, m_uWheelTotal, m_nWheelSpeed);
    SIZE pos = GetScrollPos();
    const SIZE range = GetScrollRange();
    // Up steps are positive and lower cy; scrolling stops at the top (cy 0), at the bottom (cy at
    // its range), or when the step truncates to 0, as speed 8 does with 3 of 10 ticks left.
    if ((step > 0 && pos.cy != 0) || (step < 0 && pos.cy < range.cy)) {
      pos.cy -= step;
      SetScrollPos(pos);
      return;
    }
  }
  StopWheel();
}

void CSongList::StopWheel() {
  m_nWheelSpeed = 0;
  m_uWheelTotal = 0;
  m_uWheelRemaining = 0;
  if (m_pManager != nullptr) m_pManager->KillTimer(this, kWheelTimerId);
}

std::optional<CSongList::Node> CSongList::NodeOfRow(CControlUI* row) {
  if (auto* header = dynamic_cast<CGroupItemDataUI*>(row)) {
    CSongGroup* group = header->GetGroup();
    return Node{true, header->IsOpen(), group != nullptr ? group->GetName() : L"", row};
  }
  if (auto* song = dynamic_cast<CSongItemDataUI*>(row)) {
    CSongListItem* entry = song->GetItem();
    return Node{false, false, entry != nullptr ? entry->GetInfo().NameInList : L"", row};
  }
  return std::nullopt;
}

CControlUI* CSongList::GetSelectedRow() {
  if (CSongItemDataUI* song = CSongItemDataUI::GetSelected()) return song;
  return CGroupItemDataUI::GetSelected();
}

void CSongList::SetNodeExpanded(const Node& node, bool expanded) {
  auto* header = dynamic_cast<CGroupItemDataUI*>(node.row);
  if (header == nullptr || header->GetGroup() == nullptr) return;
  CSongGroup* group = header->GetGroup();
  if (group->IsOpen() != expanded) group->SetOpen(expanded);
}

CControlUI* CSongList::CreateControl(const wchar_t* className) {
  if (className != nullptr && wcscasecmp(className, L"MySongListContainerElement") == 0)
    return new CMySongListContainerElementUI();
  return nullptr;
}

void CMySongListContainerElementUI::DoEvent(TEventUI& event) {
  CListContainerElementUI::DoEvent(event);
  if (m_pManager == nullptr) return;
  if (event.Type == UIEVENT_MOUSEENTER)
    m_pManager->SendNotify(this, L"itementer");
  else if (event.Type == UIEVENT_MOUSELEAVE)
    m_pManager->SendNotify(this, L"itemleave");
}

CSongList* FindOwnerSongList(CControlUI* control) {
  // The search starts at the parent, so a song list passed in is not returned for itself.
  for (CControlUI* c = control != nullptr ? control->GetParent() : nullptr; c != nullptr;
       c = c->GetParent())
    if (auto* list = dynamic_cast<CSongList*>(c)) return list;
  return nullptr;
}

}  // namespace DuiLib
