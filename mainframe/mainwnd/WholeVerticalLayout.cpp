#include "WholeVerticalLayout.h"

#include <cwchar>

#include "SongList.h"
#include "SongListControls.h"
#include "duilib/UIList.h"
#include "duilib/UIManager.h"

const wchar_t* CWholeVerticalLayout::GetClass() const { return L"WholeVerticalLayoutUI"; }

void CWholeVerticalLayout::DoEvent(DuiLib::TEventUI& event) {
  DuiLib::CControlUI* sender = event.pSender;
  if (sender != nullptr && std::wcscmp(sender->GetName(), L"hotSongFloatPanel") == 0) {
    if (event.Type == DuiLib::UIEVENT_MOUSELEAVE) {
      sender->SetVisible(false);
    } else if (event.Type == DuiLib::UIEVENT_BUTTONDOWN ||
               event.Type == DuiLib::UIEVENT_RBUTTONDOWN) {
      // The panel covers its row: a press on it selects the row below, when that row is still
      // in the song list; a right press's release then opens that row's menu.
      sender->SetVisible(false);
      auto* row = reinterpret_cast<DuiLib::CControlUI*>(sender->GetTag());
      DuiLib::CPaintManagerUI* manager = sender->GetManager();
      auto* list = manager != nullptr
                       ? dynamic_cast<DuiLib::CListUI*>(manager->FindControl(L"listSongList"))
                       : nullptr;
      if (row != nullptr && list != nullptr && list->GetItemIndex(row) >= 0) {
        if (auto* song = dynamic_cast<DuiLib::CSongItemDataUI*>(row)) song->SetSelected(true);
      }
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
