/*
 * Implements the list and combo controls and the rows they hold. A CListUI keeps a header and a
 * scrolling body as its only two container children and sends row inserts, removals and lookups to
 * the body. Rows (CListRowUI over a control or a container) learn their owner through SetOwner and
 * their position through SetIndex, which the owners' Reindex keeps current. A row that becomes
 * selected calls back into the owner's SelectItem; the owner sets m_iCurSel before selecting the
 * row, so that callback finds the index already current and returns at once. The combo keeps its
 * rows as its own children, lends them to a popup CComboWnd while it is open, and takes them back
 * in DropClosed.
 */
#include "duilib/UIList.h"

#include <algorithm>
#include <cwchar>
#include <unordered_set>

#include "duilib/UIBase.h"
#include "duilib/UIManager.h"
#include "duilib/UIRender.h"

namespace DuiLib {

namespace {
// Only the exact lowercase word counts; "True", "1" or a null value give false.
bool IsTrue(const wchar_t* v) { return v != nullptr && std::wcscmp(v, L"true") == 0; }
// Strict bounds: the two marker values themselves are not mouse events.
bool IsMouseEvent(int type) { return type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND; }

// A control that does not answer to "ListItem" gives null, so callers treat it as a plain child
// that needs no owner or index.
IListItemUI* AsItem(CControlUI* c) {
  return c != nullptr ? static_cast<IListItemUI*>(c->GetInterface(L"ListItem")) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- header

void* CListHeaderItemUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"ListHeaderItem") == 0) return this;
  return CLabelUI::GetInterface(name);
}

void* CListHeaderUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"ListHeader") == 0) return this;
  return CHorizontalLayoutUI::GetInterface(name);
}

// Width is left at 0 for the parent layout to decide; a fixed height wins, otherwise the tallest
// item sets it, with at least 20 (items of heights 14 and 16 give 20, items of 24 give 24).
SIZE CListHeaderUI::EstimateSize(SIZE available) {
  SIZE sz{0, m_cxyFixed.cy};
  if (sz.cy == 0) {
    for (CControlUI* c : m_items) sz.cy = std::max(sz.cy, c->EstimateSize(available).cy);
    sz.cy = std::max<LONG>(sz.cy, 20);
  }
  return sz;
}

// ---------------------------------------------------------------- list

void CListBodyUI::DoEvent(TEventUI& event) {
  // The wheel scrolls the body itself; every other event goes to the owning list, so key and click
  // handling lives in one place.
  if (event.Type == UIEVENT_SCROLLWHEEL) {
    CVerticalLayoutUI::DoEvent(event);
    return;
  }
  if (m_pOwner != nullptr)
    m_pOwner->DoEvent(event);
  else
    CVerticalLayoutUI::DoEvent(event);
}

// The header takes slot 0 and the body slot 1; AddAt relies on this order when it swaps in another
// header.
CListUI::CListUI() : m_pHeader(new CListHeaderUI), m_pList(new CListBodyUI(this)) {
  CContainerUI::AddAt(m_pHeader, 0);
  CContainerUI::AddAt(m_pList, 1);
  // Hidden until it holds at least one header item.
  m_pHeader->SetVisible(false);
}

void* CListUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"List") == 0) return this;
  // Both names give the IListOwnerUI view that rows keep as their owner.
  if (std::wcscmp(name, L"IList") == 0 || std::wcscmp(name, L"IListOwner") == 0)
    return static_cast<IListOwnerUI*>(this);
  return CVerticalLayoutUI::GetInterface(name);
}

CControlUI* CListUI::GetItemAt(int index) const { return m_pList->GetItemAt(index); }
int CListUI::GetItemIndex(CControlUI* control) const { return m_pList->GetItemIndex(control); }
int CListUI::GetCount() const { return m_pList->GetCount(); }

// The old index is read before the move; reindexing from the lower of the two positions covers
// both moving up and moving down.
bool CListUI::SetItemIndex(CControlUI* control, int index) {
  const int old = m_pList->GetItemIndex(control);
  if (!m_pList->SetItemIndex(control, index)) return false;
  Reindex(std::min(old, index));
  return true;
}

bool CListUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

// A header, a header item and an ordinary row each take their own path; only ordinary rows go to
// the body and are bound by index.
bool CListUI::AddAt(CControlUI* control, int index) {
  if (control == nullptr) return false;
  if (control->GetInterface(L"ListHeader") != nullptr) {
    // The supplied header replaces the built-in one only while the built-in one is still empty,
    // and it goes into slot 0 in its place.
    if (m_pHeader != control && m_pHeader->GetCount() == 0) {
      CContainerUI::Remove(m_pHeader);
      m_pHeader = static_cast<CListHeaderUI*>(control);
      CContainerUI::AddAt(m_pHeader, 0);
    }
    // A header with no items stays hidden.
    m_pHeader->SetVisible(m_pHeader->GetCount() > 0);
    return true;
  }
  // Header items always go to the current header, whatever index was given, and make it visible.
  if (control->GetInterface(L"ListHeaderItem") != nullptr) {
    const bool ok = m_pHeader->Add(control);
    m_pHeader->SetVisible(true);
    return ok;
  }
  // Inserting at GetCount() appends; any index past that is refused.
  if (index < 0 || index > GetCount()) return false;
  IListItemUI* item = AsItem(control);
  // The owner is set before the insert, so the row already has its owner when the body takes it.
  if (item != nullptr) item->SetOwner(this);
  if (!m_pList->AddAt(control, index)) return false;
  // The count of list rows lets Reindex skip its walk when the body holds only plain controls.
  if (item != nullptr) ++m_nIndexedItems;
  // Rows from the insert point onward have moved by one; in a list of five rows, an insert at 2
  // renumbers positions 2 to 5.
  Reindex(index);
  if (m_iCurSel >= index && index < GetCount() - 1) ++m_iCurSel;
  return true;
}

// Same as AddAt for a batch, but header controls get no special handling here.
bool CListUI::AddItemsAt(int index, const std::vector<CControlUI*>& controls) {
  if (index < 0 || index > GetCount()) return false;
  int indexed = 0;
  for (CControlUI* control : controls) {
    // Each list row gets its owner before the batch goes in, and the rows are counted at the same
    // time.
    if (IListItemUI* item = AsItem(control)) {
      item->SetOwner(this);
      ++indexed;
    }
  }
  // The selection shifts by however many controls the body really added, which is measured from
  // the count before the insert.
  const int before = GetCount();
  if (!m_pList->AddItemsAt(index, controls)) return false;
  m_nIndexedItems += indexed;
  Reindex(index);
  // With the selection at 4 and three controls inserted at 2, the selection becomes 7.
  if (m_iCurSel >= index) m_iCurSel += GetCount() - before;
  return true;
}

// An unknown control (index below 0) is refused without touching the body.
bool CListUI::Remove(CControlUI* control) {
  const int index = GetItemIndex(control);
  return index >= 0 && RemoveAt(index);
}

bool CListUI::RemoveAt(int index) {
  // Checked before the removal, while the control can still be reached by its index.
  const bool indexed = AsItem(GetItemAt(index)) != nullptr;
  if (!m_pList->RemoveAt(index)) return false;
  if (indexed) --m_nIndexedItems;
  Reindex(index);
  // Removing the selected row leaves nothing selected; removing a row above it moves the selection
  // up, so selection 4 with row 1 removed becomes 3.
  if (index == m_iCurSel) {
    m_iCurSel = -1;
  } else if (index < m_iCurSel) {
    --m_iCurSel;
  }
  return true;
}

// Returns how many controls the body removed; the selection is followed by control, not by number.
int CListUI::RemoveItems(const std::vector<CControlUI*>& controls) {
  // Kept as a pointer so that the selection can be found again after the positions shift.
  CControlUI* selected = GetItemAt(m_iCurSel);
  // Indexes change from the first removed item on.
  const std::unordered_set<CControlUI*> doomed(controls.begin(), controls.end());
  int first = GetCount();
  int indexed = 0;
  // Finds the lowest position among the doomed controls, so Reindex starts there, and counts the
  // list rows among them before they disappear.
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* control = GetItemAt(i);
    if (doomed.count(control) == 0) continue;
    first = std::min(first, i);
    if (AsItem(control) != nullptr) ++indexed;
  }
  // Nothing removed means no counts, indexes or selection to adjust.
  const int removed = m_pList->RemoveItems(controls);
  if (removed == 0) return 0;
  m_nIndexedItems -= indexed;
  Reindex(first);
  // The selected control is looked up again at its new position.
  if (selected != nullptr) m_iCurSel = m_pList->GetItemIndex(selected);
  return removed;
}

// The counters are reset before the body empties, so nothing reads a stale selection while the
// rows go.
void CListUI::RemoveAll() {
  m_iCurSel = -1;
  m_nIndexedItems = 0;
  m_pList->RemoveAll();
}

// Sets each list row's index to its position from `from` onward; a negative start is clamped to 0.
void CListUI::Reindex(int from) {
  // No list rows means no indexes to keep, so the walk is skipped.
  if (m_nIndexedItems <= 0) return;
  for (int i = std::max(0, from); i < GetCount(); ++i)
    if (IListItemUI* item = AsItem(GetItemAt(i))) item->SetIndex(i);
}

// Returns true only when the requested row ends up selected (or was already selected); the old
// selection is cleared in any case before the new row is checked.
bool CListUI::SelectItem(int index, bool takeFocus) {
  if (index == m_iCurSel) return true;
  const int old = m_iCurSel;
  // The old row is deselected and m_iCurSel cleared first, so a negative index simply clears the
  // selection.
  if (m_iCurSel >= 0) {
    if (IListItemUI* item = AsItem(GetItemAt(m_iCurSel))) item->Select(false);
    m_iCurSel = -1;
  }
  if (index < 0) return false;
  CControlUI* control = GetItemAt(index);
  IListItemUI* item = AsItem(control);
  // Hidden, disabled or non-row controls cannot be selected; an index past the end gives a null
  // control and is refused here.
  if (item == nullptr || !control->IsVisible() || !control->IsEnabled()) return false;
  // Set before the row's Select, whose callback into this method then returns at the equality
  // check instead of recursing.
  m_iCurSel = index;
  // A row that refuses (it is disabled) leaves nothing selected.
  if (!item->Select(true)) {
    m_iCurSel = -1;
    return false;
  }
  EnsureVisible(index);
  if (takeFocus) control->SetFocus();
  // The notification carries the new index in wParam and the previous one in lParam.
  if (m_pManager != nullptr) m_pManager->SendNotify(this, L"itemselect", m_iCurSel, old);
  return true;
}

SIZE CListUI::GetScrollPos() const { return m_pList->GetScrollPos(); }
SIZE CListUI::GetScrollRange() const { return m_pList->GetScrollRange(); }
void CListUI::SetScrollPos(SIZE pos) { m_pList->SetScrollPos(pos); }
void CListUI::EnableScrollBar(bool vertical, bool horizontal) {
  m_pList->EnableScrollBar(vertical, horizontal);
}

// Scrolls the body by the smallest amount that shows the row: with the body top at 100 and the row
// top at 80, the scroll position goes up by 20.
void CListUI::EnsureVisible(int index) {
  CControlUI* control = GetItemAt(index);
  if (control == nullptr) return;
  const RECT& item = control->GetPos();
  const RECT& body = m_pList->GetPos();
  SIZE pos = m_pList->GetScrollPos();
  // A row taller than the body is aligned to its top, since the top test comes first.
  if (item.top < body.top)
    pos.cy -= body.top - item.top;
  else if (item.bottom > body.bottom)
    pos.cy += item.bottom - body.bottom;
  else
    return;
  m_pList->SetScrollPos(pos);
}

void CListUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CVerticalLayoutUI::SetPos(rc, bNeedInvalidate);
}

void CListUI::DoEvent(TEventUI& event) {
  // Mouse events on a list that ignores the mouse skip the list's own handling.
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    CVerticalLayoutUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_KEYDOWN:
      // Up from no selection (-1) or from row 0 goes to row 0.
      if (event.chKey == VK_UP) {
        SelectItem(std::max(0, m_iCurSel - 1), true);
        return;
      }
      if (event.chKey == VK_DOWN) {
        // Down from no selection goes to row 0 and stops at the last row.
        SelectItem(std::min(GetCount() - 1, m_iCurSel + 1), true);
        return;
      }
      break;
    case UIEVENT_SCROLLWHEEL:
      // Without a vertical scroll bar the wheel falls through to the base handling.
      if (m_pList->GetVerticalScrollBar() != nullptr) {
        if (event.wParam == SB_LINEUP)
          m_pList->LineUp();
        else
          m_pList->LineDown();
        return;
      }
      break;
    default:
      break;
  }
  CVerticalLayoutUI::DoEvent(event);
}

void CListUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const std::wstring n(name);
  if (n == L"header") {
    // Any value other than "hidden" shows the header, even when it holds no items.
    m_pHeader->SetVisible(std::wcscmp(value, L"hidden") != 0);
  } else if (n == L"vscrollbar") {
    m_pList->EnableScrollBar(IsTrue(value));
  } else if (n == L"itemfont") {
    m_ListInfo.nFont = static_cast<int>(std::wcstol(value, nullptr, 10));
  } else if (n == L"itemalign") {
    const std::wstring v(value);
    // The three horizontal alignment bits are cleared first; "left" or any unknown value leaves
    // them clear, and DT_LEFT is 0, so that means left.
    m_ListInfo.uTextStyle &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
    if (v == L"center") m_ListInfo.uTextStyle |= DT_CENTER;
    if (v == L"right") m_ListInfo.uTextStyle |= DT_RIGHT;
  } else if (n == L"itemendellipsis") {
    // The flag is only ever set here; "false" does not clear one already set.
    if (IsTrue(value)) m_ListInfo.uTextStyle |= DT_END_ELLIPSIS;
  } else if (n == L"itemtextpadding") {
    m_ListInfo.rcTextPadding = ParseRect(value);
  } else if (n == L"itemtextcolor") {
    m_ListInfo.dwTextColor = ParseColor(value);
  } else if (n == L"itembkcolor") {
    m_ListInfo.dwBkColor = ParseColor(value);
  } else if (n == L"itembkimage") {
    m_ListInfo.sBkImage = value;
  } else if (n == L"itemselectedtextcolor") {
    m_ListInfo.dwSelectedTextColor = ParseColor(value);
  } else if (n == L"itemselectedbkcolor") {
    m_ListInfo.dwSelectedBkColor = ParseColor(value);
  } else if (n == L"itemselectedimage") {
    m_ListInfo.sSelectedImage = value;
  } else if (n == L"itemhottextcolor") {
    m_ListInfo.dwHotTextColor = ParseColor(value);
  } else if (n == L"itemhotbkcolor") {
    m_ListInfo.dwHotBkColor = ParseColor(value);
  } else if (n == L"itemhotimage") {
    m_ListInfo.sHotImage = value;
  } else if (n == L"itemdisabledtextcolor") {
    m_ListInfo.dwDisabledTextColor = ParseColor(value);
  } else if (n == L"itemlinecolor") {
    m_ListInfo.dwLineColor = ParseColor(value);
  } else {
    CVerticalLayoutUI::SetAttribute(name, value);
  }
}

// ---------------------------------------------------------------- rows

template <typename Base>
void* CListRowUI<Base>::GetInterface(const wchar_t* name) {
  // Answers with the IListItemUI view, which is what AsItem casts to.
  if (std::wcscmp(name, L"ListItem") == 0) return static_cast<IListItemUI*>(this);
  return Base::GetInterface(name);
}

// The owner is stored through its IListOwnerUI view; a control without that interface leaves the
// row with no owner.
template <typename Base>
void CListRowUI<Base>::SetOwner(CControlUI* owner) {
  m_pOwner =
      owner != nullptr ? static_cast<IListOwnerUI*>(owner->GetInterface(L"IListOwner")) : nullptr;
}

// Returns false only for a disabled row; selecting an already selected row succeeds without
// calling the owner.
template <typename Base>
bool CListRowUI<Base>::Select(bool select) {
  if (!this->IsEnabled()) return false;
  if (select == m_bSelected) return true;
  m_bSelected = select;
  // Selecting through the row tells the owner, so a click has the same effect as the owner's
  // SelectItem; deselecting does not call back.
  if (select && m_pOwner != nullptr) m_pOwner->SelectItem(m_iIndex);
  this->Invalidate();
  return true;
}

// The "itemactivate" notification is sent only when the base activation succeeds.
template <typename Base>
bool CListRowUI<Base>::Activate() {
  if (!CControlUI::Activate()) return false;
  if (this->m_pManager != nullptr) this->m_pManager->SendNotify(this, L"itemactivate");
  return true;
}

// A selected row that becomes hidden gives up the selection, so the owner never keeps a hidden row
// selected.
template <typename Base>
void CListRowUI<Base>::SetVisible(bool visible) {
  Base::SetVisible(visible);
  // m_bSelected is cleared before the owner is called, so the owner's Select(false) on this row
  // does nothing.
  if (!this->IsVisible() && m_bSelected) {
    m_bSelected = false;
    if (m_pOwner != nullptr) m_pOwner->SelectItem(-1);
  }
}

template <typename Base>
void CListRowUI<Base>::DoEvent(TEventUI& event) {
  // A row that ignores the mouse passes mouse events to its owner, so clicks reach the list rather
  // than being lost.
  if (!this->IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pOwner != nullptr)
      m_pOwner->DoEvent(event);
    else
      Base::DoEvent(event);
    return;
  }
  // TrackHot handles hot-state tracking; when it reports the event as taken, nothing else runs.
  if (this->TrackHot(event, m_uButtonState)) return;
  switch (event.Type) {
    // A double click or Enter activates; the plain press before it has already selected the row.
    case UIEVENT_DBLCLICK:
      if (this->IsEnabled()) Activate();
      return;
    case UIEVENT_KEYDOWN:
      if (this->IsEnabled() && event.chKey == VK_RETURN) {
        Activate();
        return;
      }
      break;
    // The right button selects too, so a context menu opens on the row it applies to.
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
      if (this->IsEnabled()) {
        if (this->m_pManager != nullptr) this->m_pManager->SendNotify(this, L"itemclick");
        Select(true);
        this->Invalidate();
      }
      return;
    // Swallowed here so they do not reach the owner.
    case UIEVENT_BUTTONUP:
    case UIEVENT_MOUSEMOVE:
      return;
    case UIEVENT_TIMER:
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
      Base::DoEvent(event);
      return;
    case UIEVENT_CONTEXTMENU:
      if (this->IsContextMenuUsed()) {
        Base::DoEvent(event);
        return;
      }
      break;
    default:
      break;
  }
  // Everything not handled above (arrow keys included) goes to the owner, which is how keyboard
  // navigation works while a row has focus.
  if (m_pOwner != nullptr)
    m_pOwner->DoEvent(event);
  else
    Base::DoEvent(event);
}

// Selected wins over hot, and hot counts only while enabled; a colour of 0 or an empty image
// string is not drawn.
template <typename Base>
void CListRowUI<Base>::PaintRowState(HDC hDC) {
  TListInfoUI* info = m_pOwner != nullptr ? m_pOwner->GetListInfo() : nullptr;
  if (info == nullptr) return;
  const RECT& rc = this->m_rcItem;
  DWORD color = info->dwBkColor;
  const CDuiString* image = &info->sBkImage;
  if (m_bSelected) {
    color = info->dwSelectedBkColor;
    image = &info->sSelectedImage;
  } else if ((m_uButtonState & UISTATE_HOT) && this->IsEnabled()) {
    color = info->dwHotBkColor;
    image = &info->sHotImage;
  }
  if (color != 0) CRenderEngine::DrawColor(hDC, rc, color);
  if (!image->IsEmpty()) CRenderEngine::DrawImageString(hDC, this->m_pManager, rc, rc, *image);
  // The separator is the row's last pixel line.
  if (info->dwLineColor != 0)
    CRenderEngine::DrawColor(hDC, RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom},
                             info->dwLineColor);
}

// Explicit instantiations for the two bases that the element classes below derive from.
template class CListRowUI<CControlUI>;
template class CListRowUI<CContainerUI>;

void* CListElementUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"ListElement") == 0) return this;
  return CListRowUI<CControlUI>::GetInterface(name);
}

void* CListLabelElementUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"ListLabelElement") == 0) return this;
  return CListElementUI::GetInterface(name);
}

// A fixed height, or no manager to measure with, gives the fixed size unchanged.
SIZE CListLabelElementUI::EstimateSize(SIZE) {
  if (m_cxyFixed.cy != 0 || m_pManager == nullptr) return m_cxyFixed;
  // The height of "Wg" in the item font plus 8; with 16-pixel text the row is 24 high.
  const int font = m_pOwner != nullptr ? m_pOwner->GetListInfo()->nFont : -1;
  return SIZE{m_cxyFixed.cx,
              CRenderEngine::GetTextSize(nullptr, m_pManager, L"Wg", font, DT_SINGLELINE).cy + 8};
}

void CListLabelElementUI::PaintText(HDC hDC) {
  if (m_sText.IsEmpty() || m_pOwner == nullptr) return;
  TListInfoUI* info = m_pOwner->GetListInfo();
  DWORD color = info->dwTextColor;
  if (m_bSelected)
    color = info->dwSelectedTextColor;
  else if (m_uButtonState & UISTATE_HOT)
    color = info->dwHotTextColor;
  // Disabled overrides selected and hot.
  if (!IsEnabled()) color = info->dwDisabledTextColor;
  // The owner's text padding shrinks the row rectangle on each side before drawing.
  RECT rc = m_rcItem;
  rc.left += info->rcTextPadding.left;
  rc.right -= info->rcTextPadding.right;
  rc.top += info->rcTextPadding.top;
  rc.bottom -= info->rcTextPadding.bottom;
  CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, color, info->nFont,
                          info->uTextStyle | DT_SINGLELINE);
}

void* CListContainerElementUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"ListContainerElement") == 0) return this;
  return CListRowUI<CContainerUI>::GetInterface(name);
}

void CListContainerElementUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  RECT rc;
  // Rows outside the dirty rectangle are skipped; otherwise the state background goes under the
  // children.
  if (!IntersectRect(&rc, &rcPaint, &m_rcItem)) return;
  PaintRowState(hDC);
  CContainerUI::DoPaint(hDC, rcPaint);
}

// ---------------------------------------------------------------- combo

// The drop-down window: the combo's rows move into its list while it is open.
class CComboWnd : public CWindowWnd, public INotifyUI {
 public:
  explicit CComboWnd(CComboUI* owner) : m_pOwner(owner) {}
  // Places the popup just below the combo in screen coordinates, sized to its visible rows.
  void Open() {
    CPaintManagerUI* pm = m_pOwner->GetManager();
    HWND parent = pm != nullptr ? pm->GetPaintWindow() : nullptr;
    RECT rc = m_pOwner->GetPos();
    POINT pt{rc.left, rc.bottom};
    if (parent != nullptr) ClientToScreen(parent, &pt);
    // Starts at 2, matching the one-pixel inset above and below the rows set in WM_CREATE.
    int height = 2;
    for (int i = 0; i < m_pOwner->GetCount(); ++i) {
      CControlUI* c = m_pOwner->GetItemAt(i);
      if (!c->IsVisible()) continue;
      // Each visible row counts at least 20; rows estimating 18 and 24 add 20 and 24.
      height += std::max<LONG>(c->EstimateSize(SIZE{0, 0}).cy, 20);
    }
    const SIZE box = m_pOwner->GetDropBoxSize();
    // A drop box height of 0 or less means 150; the popup never grows past that limit, and the
    // layout's scroll bar handles the rest.
    height = std::min<int>(height, box.cy > 0 ? box.cy : 150);
    const int width = box.cx > 0 ? box.cx : rc.right - rc.left;
    // A drop box width of 0 or less gives the combo's own width.
    Create(parent, nullptr, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, pt.x, pt.y, width, height);
    // Active, so that a click anywhere else (which takes the activation) closes it.
    ShowWindow(true, true);
  }
  void Notify(TNotifyUI&) override {}

 protected:
  const wchar_t* GetWindowClassName() const override { return L"ComboWnd"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // The popup gets its own paint manager that shares the combo's resources.
    if (msg == WM_CREATE) {
      m_pm.Init(m_hWnd);
      m_pm.UseParentResource(m_pOwner->GetManager());
      m_pLayout = new CVerticalLayoutUI;
      // The layout does not own the rows it borrows, which still belong to the combo.
      m_pLayout->SetAutoDestroy(false);
      m_pLayout->SetBkColor(0xFFFFFFFF);
      m_pLayout->SetBorderColor(0xFF85E4FF);
      m_pLayout->SetBorderSize(1);
      m_pLayout->SetInset(RECT{1, 1, 1, 1});
      m_pLayout->EnableScrollBar(true);
      m_pm.AttachDialog(m_pLayout);
      // The combo's rows move into the popup's layout while it is open.
      for (int i = 0; i < m_pOwner->GetCount(); ++i) m_pLayout->Add(m_pOwner->GetItemAt(i));
      m_pm.AddNotifier(this);
      return 0;
    }
    // Losing activation closes the popup, but the message still reaches the handlers below.
    if (msg == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) {
      PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    } else if (msg == WM_KEYDOWN && wParam == VK_ESCAPE) {
      PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
      return 0;
    } else if (msg == WM_LBUTTONUP) {
      // A click on a row ends the choice, also on the row already chosen (which selects
      // nothing new); the scroll bar only scrolls.
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      CControlUI* control = m_pm.FindControl(pt);
      // Clicks on the scroll bar keep the popup open.
      if (control != nullptr && std::wcscmp(control->GetClass(), L"ScrollBarUI") != 0)
        PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    } else if (msg == WM_DESTROY) {
      // The rows go home now: the object itself may outlive the window for a while.
      m_pLayout->RemoveAll();
      // The combo is told once the rows are out of the popup's layout, so it can give them back
      // their manager.
      m_pOwner->DropClosed();
    }
    LRESULT lRes = 0;
    if (m_pm.MessageHandler(msg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
  }
  // The popup object deletes itself after its last message; the combo only drops its pointer in
  // DropClosed.
  void OnFinalMessage(HWND) override { delete this; }

 private:
  CComboUI* m_pOwner;
  CPaintManagerUI m_pm;
  CVerticalLayoutUI* m_pLayout = nullptr;
};

// Combo text is single-line, vertically centred and padded 4 pixels left and right unless
// attributes change it.
CComboUI::CComboUI() {
  m_ListInfo.uTextStyle = DT_VCENTER | DT_SINGLELINE | DT_LEFT;
  m_ListInfo.rcTextPadding = RECT{4, 0, 4, 0};
}

// m_pWindow is cleared before the popup is destroyed, so nothing reaches the popup through this
// combo while it goes.
CComboUI::~CComboUI() {
  if (m_pWindow != nullptr) {
    CComboWnd* w = m_pWindow;
    m_pWindow = nullptr;
    m_bAutoDestroy = true;
    DestroyWindow(w->GetHWND());
  }
}

void* CComboUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"Combo") == 0) return this;
  if (std::wcscmp(name, L"IListOwner") == 0) return static_cast<IListOwnerUI*>(this);
  return CContainerUI::GetInterface(name);
}

// Empty text when nothing is selected.
CDuiString CComboUI::GetText() const {
  CControlUI* c = GetItemAt(m_iCurSel);
  return c != nullptr ? c->GetText() : CDuiString();
}

// Unlike the list, every call walks the rows, since the combo keeps no count of list rows.
void CComboUI::Reindex(int from) {
  for (int i = std::max(0, from); i < GetCount(); ++i)
    if (IListItemUI* item = AsItem(GetItemAt(i))) item->SetIndex(i);
}

// Any selection change closes an open popup first.
bool CComboUI::SelectItem(int index, bool takeFocus) {
  if (m_pWindow != nullptr) m_pWindow->Close();
  if (index == m_iCurSel) return true;
  const int old = m_iCurSel;
  if (m_iCurSel >= 0) {
    if (IListItemUI* item = AsItem(GetItemAt(m_iCurSel))) item->Select(false);
    m_iCurSel = -1;
  }
  // An index past the end is clamped to the last row: 9 in a combo of 4 rows selects row 3.
  if (index < 0 || GetCount() == 0) return false;
  index = std::min(index, GetCount() - 1);
  CControlUI* control = GetItemAt(index);
  IListItemUI* item = AsItem(control);
  if (item == nullptr || !control->IsEnabled()) return false;
  // Set before the row's Select so that its callback returns at the equality check; the result of
  // Select is not checked here.
  m_iCurSel = index;
  item->Select(true);
  (void)takeFocus;
  Invalidate();
  if (m_pManager != nullptr) m_pManager->SendNotify(this, L"itemselect", m_iCurSel, old);
  return true;
}

bool CComboUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

// The owner is set before the insert, and rows after the insert point are renumbered.
bool CComboUI::AddAt(CControlUI* control, int index) {
  if (IListItemUI* item = AsItem(control)) item->SetOwner(this);
  if (!CContainerUI::AddAt(control, index)) return false;
  Reindex(index);
  if (m_iCurSel >= index && index < GetCount() - 1) ++m_iCurSel;
  return true;
}

bool CComboUI::Remove(CControlUI* control) {
  const int index = GetItemIndex(control);
  return index >= 0 && RemoveAt(index);
}

// The selection is adjusted as in the list: the removed selection becomes -1, and rows below it
// shift up by one.
bool CComboUI::RemoveAt(int index) {
  if (!CContainerUI::RemoveAt(index)) return false;
  Reindex(index);
  if (index == m_iCurSel)
    m_iCurSel = -1;
  else if (index < m_iCurSel)
    --m_iCurSel;
  return true;
}

void CComboUI::RemoveAll() {
  // The popup is closed first so that no rows remain in its layout when the combo empties.
  CloseDropDown();
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
}

// Opens the popup and sends "dropdown"; a second activation while open does nothing more.
bool CComboUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (m_pWindow != nullptr) return true;
  m_pWindow = new CComboWnd(this);
  m_pWindow->Open();
  if (m_pManager != nullptr) m_pManager->SendNotify(this, L"dropdown");
  Invalidate();
  return true;
}

void CComboUI::CloseDropDown() {
  if (m_pWindow != nullptr) DestroyWindow(m_pWindow->GetHWND());
}

// Called from the popup's WM_DESTROY; each row is given the combo's manager and the combo as
// parent again.
void CComboUI::DropClosed() {
  m_pWindow = nullptr;
  // The rows come home.
  for (CControlUI* c : m_items) c->SetManager(m_pManager, this, false);
  Invalidate();
}

// The container's layout of children is skipped; the rows are placed only while they sit in the
// popup.
void CComboUI::SetPos(RECT rc, bool bNeedInvalidate) { CControlUI::SetPos(rc, bNeedInvalidate); }

// Hit tests stop at the combo itself, so clicks never land on its rows; other searches, such as by
// name, still reach them.
CControlUI* CComboUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
  if ((flags & UIFIND_HITTEST) != 0) return CControlUI::FindControl(proc, data, flags);
  return CContainerUI::FindControl(proc, data, flags);
}

// Pressing opens the popup; arrows and the wheel change the selection directly, without opening
// it.
void CComboUI::DoEvent(TEventUI& event) {
  if (TrackHot(event, m_uButtonState)) return;
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) {
        Activate();
        // The pushed state is set after Activate, so the popup already exists when the combo
        // repaints as pushed.
        m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
      }
      return;
    case UIEVENT_BUTTONUP:
      m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
      Invalidate();
      return;
    case UIEVENT_MOUSEMOVE:
      return;
    case UIEVENT_KEYDOWN:
      // From no selection, both Up and Down select row 0.
      if (event.chKey == VK_UP) {
        SelectItem(std::max(0, m_iCurSel - 1));
        return;
      }
      if (event.chKey == VK_DOWN) {
        SelectItem(std::min(GetCount() - 1, m_iCurSel + 1));
        return;
      }
      break;
    case UIEVENT_SCROLLWHEEL:
      // The wheel does nothing on a disabled or empty combo but is never passed on.
      if (IsEnabled() && GetCount() > 0) {
        SelectItem(event.wParam == SB_LINEUP ? std::max(0, m_iCurSel - 1)
                                             : std::min(GetCount() - 1, m_iCurSel + 1));
      }
      return;
    default:
      break;
  }
  CControlUI::DoEvent(event);
}

void CComboUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const std::wstring n(name);
  if (n == L"normalimage") {
    m_sNormalImage = value;
  } else if (n == L"hotimage") {
    m_sHotImage = value;
  } else if (n == L"pushedimage") {
    m_sPushedImage = value;
  } else if (n == L"textpadding") {
    m_rcTextPadding = ParseRect(value);
  } else if (n == L"dropboxsize") {
    m_szDropBox = ParseSize(value);
  } else if (n == L"itemtextcolor") {
    m_ListInfo.dwTextColor = ParseColor(value);
  } else if (n == L"itemfont") {
    m_ListInfo.nFont = static_cast<int>(std::wcstol(value, nullptr, 10));
  } else if (n == L"itemselectedbkcolor") {
    m_ListInfo.dwSelectedBkColor = ParseColor(value);
  } else if (n == L"itemhotbkcolor") {
    m_ListInfo.dwHotBkColor = ParseColor(value);
  } else if (n == L"itemtextpadding") {
    m_ListInfo.rcTextPadding = ParseRect(value);
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

// Background, then the state image, then the selected row's text, then the border.
void CComboUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  RECT rc;
  if (!IntersectRect(&rc, &rcPaint, &m_rcItem)) return;
  PaintBkColor(hDC);
  PaintBkImage(hDC);
  const CDuiString* image = &m_sNormalImage;
  // Pushed wins over hot; a state without its own image falls back to the normal one.
  if ((m_uButtonState & UISTATE_PUSHED) && !m_sPushedImage.IsEmpty())
    image = &m_sPushedImage;
  else if ((m_uButtonState & UISTATE_HOT) && !m_sHotImage.IsEmpty())
    image = &m_sHotImage;
  if (!image->IsEmpty()) DrawImage(hDC, *image);
  const CDuiString text = GetText();
  if (!text.IsEmpty()) {
    RECT rcText = m_rcItem;
    rcText.left += m_rcTextPadding.left;
    rcText.right -= m_rcTextPadding.right;
    rcText.top += m_rcTextPadding.top;
    rcText.bottom -= m_rcTextPadding.bottom;
    CRenderEngine::DrawText(hDC, m_pManager, rcText, text,
                            IsEnabled() ? m_ListInfo.dwTextColor : m_ListInfo.dwDisabledTextColor,
                            m_ListInfo.nFont, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  }
  PaintBorder(hDC);
}

}  // namespace DuiLib
