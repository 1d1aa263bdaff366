#include "WholeVerticalLayout.h"

#include <cwchar>

#include "duilib/UIList.h"

const wchar_t* CWholeVerticalLayout::GetClass() const { return L"WholeVerticalLayoutUI"; }

void CWholeVerticalLayout::DoEvent(DuiLib::TEventUI& event) {
  DuiLib::CControlUI* sender = event.pSender;
  if (sender != nullptr && std::wcscmp(sender->GetName(), L"hotSongFloatPanel") == 0) {
    if (event.Type == DuiLib::UIEVENT_MOUSELEAVE) {
      sender->SetVisible(false);
    } else if (event.Type == DuiLib::UIEVENT_BUTTONDOWN) {
      // The panel covers its row: a press on it selects the row below.
      sender->SetVisible(false);
      auto* row = reinterpret_cast<DuiLib::CControlUI*>(sender->GetTag());
      auto* item = row != nullptr
                       ? static_cast<DuiLib::IListItemUI*>(row->GetInterface(L"ListItem"))
                       : nullptr;
      if (item != nullptr) item->Select(true);
    }
  }
  CVerticalLayoutUI::DoEvent(event);
}
