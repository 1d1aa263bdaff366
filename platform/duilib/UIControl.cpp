/*
 * Holds the state every control shares (text, colours, border, images, flags, and its item, float
 * and fixed rectangles) and reports each change to the owning CPaintManagerUI. A change that needs
 * only a repaint invalidates the control's rectangle through Invalidate. A change that affects
 * layout goes through NeedParentUpdate, which marks the parent, or the control itself when it has
 * no parent, and the manager as needing layout. SetPos stores the rectangle the layout gives and
 * clears the pending-update flag. Events the control does not consume in DoEvent are passed on to
 * its parent's DoEvent, and DoPaint draws the layers in a fixed order.
 */
#include "duilib/UIControl.h"

#include <cwchar>

#include "duilib/UIManager.h"
#include "duilib/UIRender.h"

namespace DuiLib {

namespace {
// Only the exact lowercase text "true" counts as true; null, "TRUE" or "1" all give false.
bool ParseBool(const wchar_t* value) {
  return value != nullptr && std::wcscmp(value, L"true") == 0;
}
}  // namespace

CControlUI::CControlUI() = default;

// A control still attached to a manager tells it before going away, so the manager is not left
// holding this pointer.
CControlUI::~CControlUI() {
  if (m_pManager != nullptr) m_pManager->ReapObjects(this);
}

// The previous name is kept and handed to the manager, so the manager can look up the entry filed
// under the old name.
void CControlUI::SetName(const wchar_t* name) {
  const CDuiString old = m_sName;
  m_sName = name;
  if (m_pManager != nullptr) m_pManager->RenameControl(this, old);
}

// Base of the interface query chain: subclasses check their own names first and fall back here,
// and any name this class does not know gives nullptr.
void* CControlUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"Control") == 0) return this;
  return nullptr;
}

bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

// Init runs only when the caller asks for it and a parent exists, so a root control attached
// without a parent is never initialised here.
void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  m_pManager = manager;
  m_pParent = parent;
  if (init && m_pParent != nullptr) Init();
}

// Assigning the same text is a no-op, so repeated identical calls cause no repaint.
void CControlUI::SetText(const wchar_t* text) {
  const CDuiString t(text);
  if (m_sText == t) return;
  m_sText = t;
  Invalidate();
}

void CControlUI::SetBkColor(DWORD color) {
  if (m_dwBackColor == color) return;
  m_dwBackColor = color;
  Invalidate();
}

void CControlUI::SetBkColor2(DWORD color) { Update(m_dwBackColor2, color); }

void CControlUI::SetBkImage(const wchar_t* image) {
  const CDuiString s(image);
  if (m_sBkImage == s) return;
  m_sBkImage = s;
  Invalidate();
}

void CControlUI::SetBorderColor(DWORD color) { Update(m_dwBorderColor, color); }

void CControlUI::SetBorderSize(int size) { Update(m_nBorderSize, size); }

void CControlUI::SetBorderRound(SIZE round) { Update(m_cxyBorderRound, round); }

bool CControlUI::DrawImage(HDC hDC, const wchar_t* image, const wchar_t* modify) {
  return CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcItem, image, modify);
}

// An inverted rectangle is collapsed to zero width or height rather than kept negative; for
// example, left 50 with right 40 becomes right 50.
void CControlUI::SetPos(RECT rc, bool bNeedInvalidate) {
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  RECT old = m_rcItem;
  m_rcItem = rc;
  // For example, a parent at left 100 and rc.left 130 store m_rcFloat.left 30, so the next layout
  // can place the control again from that offset.
  if (m_bFloat && m_pParent != nullptr) {
    // A floating control keeps its place relative to its parent.
    const RECT& parent = m_pParent->GetPos();
    m_rcFloat = RECT{rc.left - parent.left, rc.top - parent.top, rc.right - parent.left,
                     rc.bottom - parent.top};
    m_cxyFixed = SIZE{rc.right - rc.left, rc.bottom - rc.top};
  }
  // Layout has now placed the control, so a later NeedUpdate must actually ask the manager again.
  m_bUpdateNeeded = false;
  // Both the old and the new rectangle are invalidated, so the area the control left is repainted
  // as well as the area it now covers.
  if (bNeedInvalidate && m_pManager != nullptr && IsVisible()) {
    m_pManager->Invalidate(old);
    m_pManager->Invalidate(m_rcItem);
  }
}

void CControlUI::SetPadding(RECT rc) {
  m_rcPadding = rc;
  NeedParentUpdate();
}

// Moves the float rectangle's origin and keeps its current width and height.
void CControlUI::SetFixedXY(SIZE xy) {
  const LONG w = m_rcFloat.right - m_rcFloat.left;
  const LONG h = m_rcFloat.bottom - m_rcFloat.top;
  m_rcFloat = RECT{xy.cx, xy.cy, xy.cx + w, xy.cy + h};
  NeedParentUpdate();
}

// Negative widths are ignored; the float rectangle's right edge follows the new width so both stay
// in step.
void CControlUI::SetFixedWidth(int cx) {
  if (cx < 0) return;
  m_cxyFixed.cx = cx;
  m_rcFloat.right = m_rcFloat.left + cx;
  NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) return;
  m_cxyFixed.cy = cy;
  m_rcFloat.bottom = m_rcFloat.top + cy;
  NeedParentUpdate();
}

void CControlUI::SetMinWidth(int cx) {
  m_cxyMin.cx = cx;
  NeedParentUpdate();
}
void CControlUI::SetMaxWidth(int cx) {
  m_cxyMax.cx = cx;
  NeedParentUpdate();
}
void CControlUI::SetMinHeight(int cy) {
  m_cxyMin.cy = cy;
  NeedParentUpdate();
}
void CControlUI::SetMaxHeight(int cy) {
  m_cxyMax.cy = cy;
  NeedParentUpdate();
}

void CControlUI::SetToolTip(const wchar_t* text) { m_sToolTip = text; }

// The visibility that IsVisible reports is compared before and after, so a layout is requested
// only when that visibility really changes.
void CControlUI::SetVisible(bool visible) {
  if (m_bVisible == visible) return;
  const bool wasVisible = IsVisible();
  m_bVisible = visible;
  // A focused control that is hidden gives its focus up through the manager, so keyboard input
  // does not go to something unseen.
  if (m_bFocused && !visible && m_pManager != nullptr) m_pManager->SetFocus(nullptr);
  if (IsVisible() != wasVisible) NeedParentUpdate();
}

// Unlike SetVisible, this requests neither layout nor repaint; it only stores the flag and drops
// focus on hiding.
void CControlUI::SetInternVisible(bool visible) {
  m_bInternVisible = visible;
  if (!visible && m_bFocused && m_pManager != nullptr) m_pManager->SetFocus(nullptr);
}

void CControlUI::SetEnabled(bool enabled) {
  if (m_bEnabled == enabled) return;
  m_bEnabled = enabled;
  Invalidate();
}

void CControlUI::SetMouseEnabled(bool enabled) { m_bMouseEnabled = enabled; }

void CControlUI::SetFocus() {
  if (m_pManager != nullptr) m_pManager->SetFocus(this);
}

void CControlUI::SetFloat(bool floating) {
  if (m_bFloat == floating) return;
  m_bFloat = floating;
  NeedParentUpdate();
}

// Each filter flag can reject this control before the callback runs; the callback's return value
// is the result.
CControlUI* CControlUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
  if ((flags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
  if ((flags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
  // With UIFIND_HITTEST the data pointer must point to a POINT, and a control with mouse input
  // disabled never matches a hit test.
  if ((flags & UIFIND_HITTEST) != 0 &&
      (!m_bMouseEnabled || !PtInRect(&m_rcItem, *static_cast<POINT*>(data))))
    return nullptr;
  return proc(this, data);
}

// Hidden or unattached controls skip repainting entirely.
void CControlUI::Invalidate() {
  if (!IsVisible() || m_pManager == nullptr) return;
  RECT rc = m_rcItem;
  m_pManager->Invalidate(rc);
}

void CControlUI::NeedUpdate() {
  // Asked already and not laid out since: its place is invalidated (a list of thousands of
  // rows shown or hidden asks once, not once per row).
  if (m_bUpdateNeeded && m_pManager != nullptr && m_pManager->IsUpdateNeeded()) return;
  m_bUpdateNeeded = true;
  if (m_pManager != nullptr) {
    m_pManager->NeedUpdate();
    RECT rc = m_rcItem;
    m_pManager->Invalidate(rc);
  }
}

// A size or position change affects the parent's arrangement, so the parent is the one re-laid
// out; without a parent the control marks itself.
void CControlUI::NeedParentUpdate() {
  if (m_pParent != nullptr) {
    m_pParent->NeedUpdate();
  } else {
    NeedUpdate();
  }
  if (m_pManager != nullptr) m_pManager->NeedUpdate();
}

void CControlUI::Init() { DoInit(); }

// Returns true for mouse enter and leave so the caller can stop handling the event; the hot bit is
// only set while enabled but is always cleared on leave.
bool CControlUI::TrackHot(const TEventUI& event, UINT& state) {
  if (event.Type == UIEVENT_MOUSEENTER) {
    if (IsEnabled()) Update(state, state | UISTATE_HOT);
    return true;
  }
  if (event.Type == UIEVENT_MOUSELEAVE) {
    Update(state, state & ~UISTATE_HOT);
    return true;
  }
  return false;
}

void CControlUI::Event(TEventUI& event) { DoEvent(event); }

void CControlUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    // Cursor requests end here and are never forwarded to the parent.
    case UIEVENT_SETCURSOR:
      return;
    case UIEVENT_SETFOCUS:
      m_bFocused = true;
      Invalidate();
      return;
    case UIEVENT_KILLFOCUS:
      m_bFocused = false;
      Invalidate();
      return;
    case UIEVENT_TIMER:
      if (m_pManager != nullptr) m_pManager->SendNotify(this, L"timer", event.wParam, event.lParam);
      return;
    // The context menu is consumed only when the control uses menus; otherwise it falls through to
    // the parent.
    case UIEVENT_CONTEXTMENU:
      if (m_bMenuUsed && m_pManager != nullptr) {
        m_pManager->SendNotify(this, L"menu", event.wParam, event.lParam);
        return;
      }
      break;
    default:
      break;
  }
  // What a control does not handle goes on to its parent.
  if (m_pParent != nullptr) m_pParent->DoEvent(event);
}

void CControlUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const std::wstring n(name);
  // For example, "10,20,110,50" stores that float rectangle and a fixed size of 100 by 30.
  if (n == L"pos") {
    const RECT rc = ParseRect(value);
    m_rcFloat = rc;
    m_cxyFixed = SIZE{rc.right - rc.left, rc.bottom - rc.top};
    NeedParentUpdate();
  } else if (n == L"padding") {
    SetPadding(ParseRect(value));
  } else if (n == L"bkcolor" || n == L"bkcolor1") {
    SetBkColor(ParseColor(value));
  } else if (n == L"bkcolor2") {
    SetBkColor2(ParseColor(value));
  } else if (n == L"bordercolor") {
    SetBorderColor(ParseColor(value));
  } else if (n == L"bordersize") {
    SetBorderSize(static_cast<int>(std::wcstol(value, nullptr, 10)));
  } else if (n == L"borderround") {
    SetBorderRound(ParseSize(value));
  } else if (n == L"bkimage") {
    SetBkImage(value);
  } else if (n == L"width") {
    SetFixedWidth(static_cast<int>(std::wcstol(value, nullptr, 10)));
  } else if (n == L"height") {
    SetFixedHeight(static_cast<int>(std::wcstol(value, nullptr, 10)));
  } else if (n == L"minwidth") {
    SetMinWidth(static_cast<int>(std::wcstol(value, nullptr, 10)));
  } else if (n == L"minheight") {
    SetMinHeight(static_cast<int>(std::wcstol(value, nullptr, 10)));
  } else if (n == L"maxwidth") {
    SetMaxWidth(static_cast<int>(std::wcstol(value, nullptr, 10)));
  } else if (n == L"maxheight") {
    SetMaxHeight(static_cast<int>(std::wcstol(value, nullptr, 10)));
  } else if (n == L"name") {
    SetName(value);
  } else if (n == L"text") {
    SetText(value);
  } else if (n == L"tooltip") {
    SetToolTip(value);
  } else if (n == L"userdata") {
    SetUserData(value);
  } else if (n == L"enabled") {
    SetEnabled(ParseBool(value));
  } else if (n == L"mouse") {
    SetMouseEnabled(ParseBool(value));
  } else if (n == L"visible") {
    SetVisible(ParseBool(value));
  } else if (n == L"float") {
    SetFloat(ParseBool(value));
  } else if (n == L"menu") {
    SetContextMenuUsed(ParseBool(value));
  }
}

// Accepts pairs such as width="40" height='20', each passed to SetAttribute in order; a malformed
// pair stops parsing, and the pairs before it stay applied.
void CControlUI::ApplyAttributeList(const wchar_t* list) {
  if (list == nullptr) return;
  const wchar_t* p = list;
  while (*p != 0) {
    while (*p == L' ' || *p == L'\t' || *p == L'\n' || *p == L'\r') ++p;
    std::wstring name;
    while (*p != 0 && *p != L'=' && *p != L' ') name += *p++;
    while (*p == L' ') ++p;
    // A name with no '=' after it ends the list.
    if (*p != L'=') return;
    ++p;
    while (*p == L' ') ++p;
    const wchar_t quote = *p;
    // Only single or double quotes may delimit a value, and the closing quote must match the
    // opening one.
    if (quote != L'"' && quote != L'\'') return;
    ++p;
    std::wstring value;
    while (*p != 0 && *p != quote) value += *p++;
    if (*p != quote) return;
    ++p;
    SetAttribute(name.c_str(), value.c_str());
  }
}

// The available size is ignored; the fixed size from the width, height or pos attributes is the
// estimate.
SIZE CControlUI::EstimateSize(SIZE) { return m_cxyFixed; }

// Nothing is drawn unless the paint rectangle overlaps the control; layers drawn later cover
// earlier ones, so the border ends on top.
void CControlUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  RECT rc;
  if (!IntersectRect(&rc, &rcPaint, &m_rcItem)) return;
  PaintBkColor(hDC);
  PaintBkImage(hDC);
  PaintStatusImage(hDC);
  PaintText(hDC);
  PaintBorder(hDC);
}

void CControlUI::PaintBkColor(HDC hDC) {
  // A colour of 0 means no background fill.
  if (m_dwBackColor == 0) return;
  // If either corner radius is positive, the fill is drawn as a rounded rectangle.
  if (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0) {
    CRenderEngine::DrawRoundRect(hDC, m_rcItem, 0, m_cxyBorderRound.cx, m_cxyBorderRound.cy,
                                 m_dwBackColor);
    return;
  }
  CRenderEngine::DrawColor(hDC, m_rcItem, m_dwBackColor);
}

void CControlUI::PaintBkImage(HDC hDC) {
  if (m_sBkImage.IsEmpty()) return;
  DrawImage(hDC, m_sBkImage.c_str());
}

void CControlUI::PaintBorder(HDC hDC) {
  // A border needs both a positive size and a non-zero colour.
  if (m_nBorderSize <= 0 || m_dwBorderColor == 0) return;
  if (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0) {
    CRenderEngine::DrawRoundRect(hDC, m_rcItem, m_nBorderSize, m_cxyBorderRound.cx,
                                 m_cxyBorderRound.cy, m_dwBorderColor);
  } else {
    CRenderEngine::DrawRect(hDC, m_rcItem, m_nBorderSize, m_dwBorderColor);
  }
}

}  // namespace DuiLib
