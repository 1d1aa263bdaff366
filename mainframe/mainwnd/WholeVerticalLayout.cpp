#include "WholeVerticalLayout.h"

#include <cwchar>

#include "SongList.h"
#include "SongListControls.h"
#include "duilib/UIList.h"
#include "duilib/UIManager.h"

const wchar_t* CWholeVerticalLayout::GetClass() const { return L"WholeVerticalLayoutUI"; }

namespace {

// The row the float panel covers, while it is still in the song list.
DuiLib::CControlUI* CoveredRow(DuiLib::CControlUI* panel) {
  auto* row = reinterpret_cast<DuiLib::CControlUI*>(panel->GetTag());
  DuiLib::CPaintManagerUI* manager = panel->GetManager();
  auto* list = manager != nullptr
                   ? dynamic_cast<DuiLib::CListUI*>(manager->FindControl(L"listSongList"))
                   : nullptr;
  return row != nullptr && list != nullptr && list->GetItemIndex(row) >= 0 ? row : nullptr;
}

// Hands an event of the panel on to its row, as if the row had been under the pointer.
void PassToRow(DuiLib::CControlUI* row, const DuiLib::TEventUI& event, int type) {
  DuiLib::TEventUI passed = event;
  passed.Type = type;
  passed.pSender = row;
  row->Event(passed);
}

}  // namespace

void CWholeVerticalLayout::DoEvent(DuiLib::TEventUI& event) {
  DuiLib::CControlUI* sender = event.pSender;
  if (sender != nullptr && std::wcscmp(sender->GetName(), L"hotSongFloatPanel") == 0) {
    if (event.Type == DuiLib::UIEVENT_MOUSELEAVE) {
      sender->SetVisible(false);
    } else if (event.Type == DuiLib::UIEVENT_MOUSEENTER) {
      // Entered from its row, whose leaving hid it a moment ago: it still covers that row.
      if (CoveredRow(sender) != nullptr) sender->SetVisible(true);
    } else if (event.Type == DuiLib::UIEVENT_BUTTONDOWN ||
               event.Type == DuiLib::UIEVENT_RBUTTONDOWN) {
      // The panel covers its row: a press on it selects the row below, when that row is still
      // in the song list; a right press's release then opens that row's menu. A left press goes
      // on to the row, whose play and delete buttons the panel lies over, and so do the moves
      // and the release of that press.
      sender->SetVisible(false);
      if (DuiLib::CControlUI* row = CoveredRow(sender)) {
        if (auto* song = dynamic_cast<DuiLib::CSongItemDataUI*>(row)) song->SetSelected(true);
        if (event.Type == DuiLib::UIEVENT_BUTTONDOWN) {
          m_pPressedRow = row;
          PassToRow(row, event, DuiLib::UIEVENT_MOUSEENTER);
          PassToRow(row, event, DuiLib::UIEVENT_BUTTONDOWN);
        }
      }
    } else if (event.Type == DuiLib::UIEVENT_MOUSEMOVE || event.Type == DuiLib::UIEVENT_BUTTONUP) {
      DuiLib::CControlUI* row = m_pPressedRow;
      if (event.Type == DuiLib::UIEVENT_BUTTONUP) m_pPressedRow = nullptr;
      if (row != nullptr && row == CoveredRow(sender)) PassToRow(row, event, event.Type);
    } else if (event.Type == DuiLib::UIEVENT_SCROLLWHEEL) {
      // The wheel scrolls the song list under the panel, which then covers its row no more.
      sender->SetVisible(false);
      DuiLib::CPaintManagerUI* manager = sender->GetManager();
      if (auto* list = manager != nullptr
                           ? dynamic_cast<DuiLib::CSongList*>(manager->FindControl(L"listSongList"))
                           : nullptr) {
        list->DoEvent(event);
        return;
      }
    }
  }
  CVerticalLayoutUI::DoEvent(event);
}
