/*
 * Implements the stock controls on top of CControlUI. Labels lay out and draw text, and buttons
 * track hot, pushed and captured states. Options add a selection kept exclusive within a named
 * group that the paint manager holds, and progress bars and sliders map a clamped value onto a
 * fore image and a thumb. Each GetInterface answers its own name and otherwise defers to its base,
 * so a check box also answers "Option", "Button" and "Label"; SetAttribute chains the same way,
 * each class taking its own names and passing the rest down.
 */
#include "duilib/UICommonControls.h"

#include <algorithm>
#include <cwchar>

#include "duilib/UIManager.h"
#include "duilib/UIRender.h"

namespace DuiLib {

namespace {
// Only the exact lowercase "true" counts; "TRUE", "1" and null are all false.
bool IsTrue(const wchar_t* v) { return v != nullptr && std::wcscmp(v, L"true") == 0; }
// Parses the leading decimal digits with no check: "12px" gives 12 and "abc" gives 0.
int ToInt(const wchar_t* v) { return static_cast<int>(std::wcstol(v, nullptr, 10)); }
bool IsMouseEvent(int type) { return type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND; }
}  // namespace

// ---------------------------------------------------------------- CLabelUI

void* CLabelUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"Label") == 0) return this;
  return CControlUI::GetInterface(name);
}

void CLabelUI::SetTextStyle(UINT style) { Update(m_uTextStyle, style); }

void CLabelUI::SetTextColor(DWORD color) { Update(m_dwTextColor, color); }

void CLabelUI::SetDisabledTextColor(DWORD color) { Update(m_dwDisabledTextColor, color); }

void CLabelUI::SetFont(int index) { Update(m_iFont, index); }

void CLabelUI::SetTextPadding(RECT rc) { Update(m_rcTextPadding, rc); }

// Starts from the fixed size; with auto width on, the width becomes the text's single-line width
// plus the horizontal padding.
SIZE CLabelUI::EstimateSize(SIZE available) {
  SIZE sz = m_cxyFixed;
  if (m_bAutoCalcWidth && m_pManager != nullptr) {
    const SIZE text =
        CRenderEngine::GetTextSize(nullptr, m_pManager, m_sText, m_iFont, DT_SINGLELINE);
    sz.cx = text.cx + m_rcTextPadding.left + m_rcTextPadding.right;
  }
  if (sz.cy == 0 && m_pManager != nullptr) {
    // A line of the font with a little room, or with its padding where that is more.
    const int room = std::max<int>(4, m_rcTextPadding.top + m_rcTextPadding.bottom);
    sz.cy =
        CRenderEngine::GetTextSize(nullptr, m_pManager, L"Wg", m_iFont, DT_SINGLELINE).cy + room;
  }
  (void)available;
  return sz;
}

void CLabelUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const std::wstring n(name);
  if (n == L"align") {
    const std::wstring v(value);
    // Each keyword is a substring test, made in this order, so in "left right" the later right
    // wins, and "vcenter" also matches "center" and sets horizontal centring; align never sets
    // DT_VCENTER.
    if (v.find(L"left") != std::wstring::npos) {
      m_uTextStyle &= ~(DT_CENTER | DT_RIGHT);
      m_uTextStyle |= DT_LEFT;
    }
    if (v.find(L"center") != std::wstring::npos) {
      m_uTextStyle &= ~(DT_LEFT | DT_RIGHT);
      m_uTextStyle |= DT_CENTER;
    }
    if (v.find(L"right") != std::wstring::npos) {
      m_uTextStyle &= ~(DT_LEFT | DT_CENTER);
      m_uTextStyle |= DT_RIGHT;
    }
    if (v.find(L"top") != std::wstring::npos) {
      m_uTextStyle &= ~(DT_BOTTOM | DT_VCENTER);
      m_uTextStyle |= DT_TOP;
    }
    if (v.find(L"bottom") != std::wstring::npos) {
      m_uTextStyle &= ~(DT_TOP | DT_VCENTER);
      m_uTextStyle |= DT_BOTTOM;
    }
    Invalidate();
  } else if (n == L"valign") {
    const std::wstring v(value);
    // All three vertical flags are cleared first, so an unknown value leaves none of them set.
    m_uTextStyle &= ~(DT_TOP | DT_VCENTER | DT_BOTTOM);
    if (v == L"top") m_uTextStyle |= DT_TOP;
    if (v == L"vcenter" || v == L"center") m_uTextStyle |= DT_VCENTER;
    if (v == L"bottom") m_uTextStyle |= DT_BOTTOM;
    Invalidate();
  } else if (n == L"endellipsis") {
    if (IsTrue(value))
      m_uTextStyle |= DT_END_ELLIPSIS;
    else
      m_uTextStyle &= ~DT_END_ELLIPSIS;
  } else if (n == L"wordbreak" || n == L"multiline") {
    // Word break and single line are kept exclusive: turning one on turns the other off.
    if (IsTrue(value)) {
      m_uTextStyle &= ~DT_SINGLELINE;
      m_uTextStyle |= DT_WORDBREAK;
    } else {
      m_uTextStyle &= ~DT_WORDBREAK;
      m_uTextStyle |= DT_SINGLELINE;
    }
  } else if (n == L"font") {
    SetFont(ToInt(value));
  } else if (n == L"textcolor") {
    SetTextColor(ParseColor(value));
  } else if (n == L"disabledtextcolor") {
    SetDisabledTextColor(ParseColor(value));
  } else if (n == L"textpadding") {
    SetTextPadding(ParseRect(value));
  } else if (n == L"showhtml") {
    SetShowHtml(IsTrue(value));
  } else if (n == L"autocalcwidth") {
    m_bAutoCalcWidth = IsTrue(value);
    NeedParentUpdate();
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

void CLabelUI::PaintText(HDC hDC) {
  if (m_sText.IsEmpty()) return;
  DWORD color = m_dwTextColor;
  // A colour of 0 means unset and takes the manager's default.
  if (color == 0 && m_pManager != nullptr) color = m_pManager->GetDefaultFontColor();
  // A disabled label uses only the disabled colour, or its default, whatever its normal colour is.
  if (!IsEnabled()) {
    color = m_dwDisabledTextColor;
    if (color == 0 && m_pManager != nullptr) color = m_pManager->GetDefaultDisabledColor();
  }
  RECT rc = m_rcItem;
  rc.left += m_rcTextPadding.left;
  rc.right -= m_rcTextPadding.right;
  rc.top += m_rcTextPadding.top;
  rc.bottom -= m_rcTextPadding.bottom;
  CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, color, m_iFont, m_uTextStyle);
}

// ---------------------------------------------------------------- CTextUI

void* CTextUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"Text") == 0) return this;
  return CLabelUI::GetInterface(name);
}

UINT CTextUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

void CTextUI::DoEvent(TEventUI& event) { CLabelUI::DoEvent(event); }

// ---------------------------------------------------------------- CButtonUI

void* CButtonUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"Button") == 0) return this;
  return CLabelUI::GetInterface(name);
}

// A button is always a tab stop, even when disabled; the cursor flag needs it enabled.
UINT CButtonUI::GetControlFlags() const {
  return (IsEnabled() ? UIFLAG_SETCURSOR : 0) | UIFLAG_TABSTOP;
}

bool CButtonUI::Activate() {
  // When the base refuses, no "click" is sent and callers such as COptionUI::Activate see false.
  if (!CControlUI::Activate()) return false;
  if (m_pManager != nullptr) m_pManager->SendNotify(this, L"click");
  return true;
}

void CButtonUI::SetEnabled(bool enabled) {
  CControlUI::SetEnabled(enabled);
  // Clearing the state drops hot, pushed and captured, so a disabled button is not left drawn
  // pressed and holds no capture.
  if (!IsEnabled()) m_uButtonState = 0;
}

void CButtonUI::DoEvent(TEventUI& event) {
  // With the mouse turned off, mouse events go to the parent, or to the label's handling when
  // there is no parent.
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pParent != nullptr)
      m_pParent->DoEvent(event);
    else
      CLabelUI::DoEvent(event);
    return;
  }
  // When TrackHot takes the event, nothing below sees it.
  if (TrackHot(event, m_uButtonState)) return;
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
      CLabelUI::DoEvent(event);
      Invalidate();
      return;
    case UIEVENT_KEYDOWN:
      // Space or Return activates the button; other keys fall through to the label.
      if (event.chKey == VK_SPACE || event.chKey == VK_RETURN) {
        Activate();
        return;
      }
      break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (PtInRect(&m_rcItem, event.ptMouse) && IsEnabled()) {
        // A press inside an enabled button captures it; whether it clicks is decided on release.
        m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      if (m_uButtonState & UISTATE_CAPTURED) {
        // While captured, the pushed look follows the pointer in and out of the button, showing
        // whether a release would click.
        if (PtInRect(&m_rcItem, event.ptMouse))
          m_uButtonState |= UISTATE_PUSHED;
        else
          m_uButtonState &= ~UISTATE_PUSHED;
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      if (m_uButtonState & UISTATE_CAPTURED) {
        m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        Invalidate();
        // Release clears both flags and clicks only inside: a press, a drag out and a release give
        // no click.
        if (PtInRect(&m_rcItem, event.ptMouse)) Activate();
      }
      return;
    case UIEVENT_SETCURSOR:
      // Cursor events stop here, without the label's handling.
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CButtonUI::SetNormalImage(const wchar_t* image) { Update(m_sNormalImage, image); }
void CButtonUI::SetHotImage(const wchar_t* image) { Update(m_sHotImage, image); }
void CButtonUI::SetPushedImage(const wchar_t* image) { Update(m_sPushedImage, image); }
void CButtonUI::SetFocusedImage(const wchar_t* image) { Update(m_sFocusedImage, image); }
void CButtonUI::SetDisabledImage(const wchar_t* image) { Update(m_sDisabledImage, image); }

void CButtonUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const std::wstring n(name);
  if (n == L"normalimage") {
    SetNormalImage(value);
  } else if (n == L"hotimage") {
    SetHotImage(value);
  } else if (n == L"pushedimage") {
    SetPushedImage(value);
  } else if (n == L"focusedimage") {
    SetFocusedImage(value);
  } else if (n == L"disabledimage") {
    SetDisabledImage(value);
  } else if (n == L"hottextcolor") {
    SetHotTextColor(ParseColor(value));
  } else if (n == L"pushedtextcolor") {
    SetPushedTextColor(ParseColor(value));
  } else if (n == L"hotbkcolor") {
    SetHotBkColor(ParseColor(value));
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

void CButtonUI::PaintText(HDC hDC) {
  // The state colour stands in for the text colour for this paint only; pushed wins over hot, and
  // 0 means none is set.
  const DWORD saved = m_dwTextColor;
  if ((m_uButtonState & UISTATE_PUSHED) && m_dwPushedTextColor != 0)
    m_dwTextColor = m_dwPushedTextColor;
  else if ((m_uButtonState & UISTATE_HOT) && m_dwHotTextColor != 0)
    m_dwTextColor = m_dwHotTextColor;
  CLabelUI::PaintText(hDC);
  m_dwTextColor = saved;
}

void CButtonUI::PaintStatusImage(HDC hDC) {
  // One state image is tried, in the order disabled, pushed, hot, focused; when it is empty or
  // DrawImage returns false, the normal image is drawn instead. The hot background goes down
  // before the hot image.
  if (!IsEnabled()) {
    if (!m_sDisabledImage.IsEmpty() && DrawImage(hDC, m_sDisabledImage)) return;
  } else if (m_uButtonState & UISTATE_PUSHED) {
    if (!m_sPushedImage.IsEmpty() && DrawImage(hDC, m_sPushedImage)) return;
  } else if (m_uButtonState & UISTATE_HOT) {
    if (m_dwHotBkColor != 0) CRenderEngine::DrawColor(hDC, m_rcItem, m_dwHotBkColor);
    if (!m_sHotImage.IsEmpty() && DrawImage(hDC, m_sHotImage)) return;
  } else if (IsFocused()) {
    if (!m_sFocusedImage.IsEmpty() && DrawImage(hDC, m_sFocusedImage)) return;
  }
  if (!m_sNormalImage.IsEmpty()) DrawImage(hDC, m_sNormalImage);
}

// ---------------------------------------------------------------- COptionUI

COptionUI::~COptionUI() {
  // Leaves its group so that the manager keeps no pointer to a destroyed option.
  if (!m_sGroupName.IsEmpty() && m_pManager != nullptr)
    m_pManager->RemoveOptionGroup(m_sGroupName, this);
}

void* COptionUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"Option") == 0) return this;
  return CButtonUI::GetInterface(name);
}

void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  CButtonUI::SetManager(manager, parent, init);
  // Joins its group once a manager is attached, because a group set while no manager was there was
  // not joined at that time.
  if (!m_sGroupName.IsEmpty() && m_pManager != nullptr)
    m_pManager->AddOptionGroup(m_sGroupName, this);
}

void COptionUI::SetGroup(const wchar_t* group) {
  const CDuiString g(group);
  // The same group needs nothing; otherwise the option leaves the old group before it joins the
  // new one.
  if (g == m_sGroupName) return;
  if (!m_sGroupName.IsEmpty() && m_pManager != nullptr)
    m_pManager->RemoveOptionGroup(m_sGroupName, this);
  m_sGroupName = g;
  if (!m_sGroupName.IsEmpty() && m_pManager != nullptr)
    m_pManager->AddOptionGroup(m_sGroupName, this);
  Selected(m_bSelected);
}

void COptionUI::Selected(bool selected) {
  if (m_bSelected == selected) return;
  m_bSelected = selected;
  if (m_pManager != nullptr) {
    // Only a grouped option with a manager clears the others; without a manager the state changes
    // but nothing is notified.
    if (m_bSelected && !m_sGroupName.IsEmpty()) {
      // The option that loses the selection is told first.
      std::vector<CControlUI*>* group = m_pManager->GetOptionGroup(m_sGroupName);
      if (group != nullptr) {
        // Walks a copy, so that handlers of the notifications sent inside the loop may change the
        // group.
        const auto members = *group;
        for (CControlUI* c : members) {
          auto* other = static_cast<COptionUI*>(c->GetInterface(L"Option"));
          // Group members that are not options are skipped.
          if (other != nullptr && other != this && other->IsSelected()) other->Selected(false);
        }
      }
    }
    m_pManager->SendNotify(this, L"selectchanged");
  }
  Invalidate();
}

bool COptionUI::Activate() {
  // "click" comes before the state changes: handlers still see the old state.
  if (!CButtonUI::Activate()) return false;
  // A grouped option only ever selects on click, so clicking the selected one keeps it; an
  // ungrouped option toggles.
  if (!m_sGroupName.IsEmpty())
    Selected(true);
  else
    Selected(!m_bSelected);
  return true;
}

void COptionUI::SetEnabled(bool enabled) { CButtonUI::SetEnabled(enabled); }

void COptionUI::SetSelectedImage(const wchar_t* image) { Update(m_sSelectedImage, image); }

void COptionUI::SetSelectedHotImage(const wchar_t* image) { Update(m_sSelectedHotImage, image); }

void COptionUI::SetForeImage(const wchar_t* image) { Update(m_sForeImage, image); }

void COptionUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const std::wstring n(name);
  if (n == L"group") {
    SetGroup(value);
  } else if (n == L"selected") {
    Selected(IsTrue(value));
  } else if (n == L"selectedimage") {
    SetSelectedImage(value);
  } else if (n == L"selectedhotimage") {
    SetSelectedHotImage(value);
  } else if (n == L"selectedtextcolor") {
    SetSelectedTextColor(ParseColor(value));
  } else if (n == L"selectedbkcolor") {
    SetSelectedBkColor(ParseColor(value));
  } else if (n == L"foreimage") {
    SetForeImage(value);
  } else {
    CButtonUI::SetAttribute(name, value);
  }
}

void COptionUI::PaintStatusImage(HDC hDC) {
  // Selected drawing is the background colour, then the selected hot image while hot, else the
  // selected image, else the button's state images.
  if (m_bSelected) {
    if (m_dwSelectedBkColor != 0) CRenderEngine::DrawColor(hDC, m_rcItem, m_dwSelectedBkColor);
    bool drawn = false;
    if ((m_uButtonState & UISTATE_HOT) && !m_sSelectedHotImage.IsEmpty())
      drawn = DrawImage(hDC, m_sSelectedHotImage);
    if (!drawn && !m_sSelectedImage.IsEmpty()) drawn = DrawImage(hDC, m_sSelectedImage);
    if (!drawn) {
      // The hot colour is an unselected option's: over the selected colour it would hide the
      // ground the selected text colour is chosen for.
      const DWORD hot = m_dwHotBkColor;
      if (m_dwSelectedBkColor != 0) m_dwHotBkColor = 0;
      CButtonUI::PaintStatusImage(hDC);
      m_dwHotBkColor = hot;
    }
  } else {
    CButtonUI::PaintStatusImage(hDC);
  }
  // The fore image is drawn on top of every state.
  if (!m_sForeImage.IsEmpty()) DrawImage(hDC, m_sForeImage);
}

void COptionUI::PaintText(HDC hDC) {
  // The selected text colour goes straight to the label's painting, which passes over the button's
  // hot and pushed colours.
  if (m_bSelected && m_dwSelectedTextColor != 0) {
    const DWORD saved = m_dwTextColor;
    m_dwTextColor = m_dwSelectedTextColor;
    CLabelUI::PaintText(hDC);
    m_dwTextColor = saved;
    return;
  }
  CButtonUI::PaintText(hDC);
}

void* CCheckBoxUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"CheckBox") == 0) return this;
  return COptionUI::GetInterface(name);
}

// ---------------------------------------------------------------- CProgressUI

void* CProgressUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"Progress") == 0) return this;
  return CLabelUI::GetInterface(name);
}

void CProgressUI::SetHorizontal(bool horizontal) { Update(m_bHorizontal, horizontal); }

void CProgressUI::SetMinValue(int min) { Update(m_nMin, min); }

void CProgressUI::SetMaxValue(int max) { Update(m_nMax, max); }

void CProgressUI::SetValue(int value) {
  // Clamps into [min, max], so with 0 and 100 a value of 150 becomes 100; an unchanged value skips
  // the repaint.
  value = std::max(m_nMin, std::min(value, m_nMax));
  if (value == m_nValue) return;
  m_nValue = value;
  Invalidate();
}

void CProgressUI::SetForeImage(const wchar_t* image) { Update(m_sForeImage, image); }

void CProgressUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const std::wstring n(name);
  if (n == L"foreimage") {
    SetForeImage(value);
  } else if (n == L"hor") {
    SetHorizontal(IsTrue(value));
  } else if (n == L"min") {
    SetMinValue(ToInt(value));
  } else if (n == L"max") {
    SetMaxValue(ToInt(value));
  } else if (n == L"value") {
    SetValue(ToInt(value));
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

void CProgressUI::PaintStatusImage(HDC hDC) {
  // Draws the fore image clipped to the filled share, given as a dest in coordinates relative to
  // the control.
  if (m_nMax <= m_nMin || m_sForeImage.IsEmpty()) return;
  RECT rc{0, 0, GetWidth(), GetHeight()};
  const int span = m_nMax - m_nMin;
  if (m_bHorizontal) {
    // Horizontal bars fill from the left, so width 200, range 0 to 100 and value 25 give right 50;
    // vertical bars fill from the bottom, so height 100 and value 25 give top 75.
    rc.right = (m_nValue - m_nMin) * GetWidth() / span;
  } else {
    rc.top = GetHeight() - (m_nValue - m_nMin) * GetHeight() / span;
  }
  // At the minimum the rect is empty and nothing is drawn.
  if (rc.right <= rc.left || rc.bottom <= rc.top) return;
  wchar_t modify[64];
  std::swprintf(modify, 64, L"dest='%ld,%ld,%ld,%ld'", static_cast<long>(rc.left),
                static_cast<long>(rc.top), static_cast<long>(rc.right),
                static_cast<long>(rc.bottom));
  DrawImage(hDC, m_sForeImage, modify);
}

// ---------------------------------------------------------------- CSliderUI

void* CSliderUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"Slider") == 0) return this;
  return CProgressUI::GetInterface(name);
}

UINT CSliderUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

void CSliderUI::SetEnabled(bool enabled) {
  CProgressUI::SetEnabled(enabled);
  // Dropping hot and captured ends any drag when the slider is disabled.
  if (!IsEnabled()) m_uButtonState = 0;
}

RECT CSliderUI::GetThumbRect() const {
  // The thumb travels the item's size less its own; span is at least 1 so the division never
  // divides by zero.
  const int span = std::max(1, m_nMax - m_nMin);
  if (m_bHorizontal) {
    const int left = m_rcItem.left +
                     (m_nValue - m_nMin) * (m_rcItem.right - m_rcItem.left - m_szThumb.cx) / span;
    const int top = (m_rcItem.bottom + m_rcItem.top - m_szThumb.cy) / 2;
    return RECT{left, top, left + m_szThumb.cx, top + m_szThumb.cy};
  }
  const int top = m_rcItem.bottom - m_szThumb.cy -
                  (m_nValue - m_nMin) * (m_rcItem.bottom - m_rcItem.top - m_szThumb.cy) / span;
  const int left = (m_rcItem.right + m_rcItem.left - m_szThumb.cx) / 2;
  return RECT{left, top, left + m_szThumb.cx, top + m_szThumb.cy};
}

// Undoes GetThumbRect, taking the pointer as the thumb's centre: with that example, x 115 gives
// 115 - 10 - 5 = 100, and 100 × 100 / 200 = 50. The result is clamped, and a track with no room
// gives the minimum.
int CSliderUI::ValueAt(POINT pt) const {
  const int span = m_nMax - m_nMin;
  if (m_bHorizontal) {
    const int track = m_rcItem.right - m_rcItem.left - m_szThumb.cx;
    if (track <= 0) return m_nMin;
    const int x = pt.x - m_rcItem.left - m_szThumb.cx / 2;
    return std::max(m_nMin, std::min(m_nMax, m_nMin + x * span / track));
  }
  const int track = m_rcItem.bottom - m_rcItem.top - m_szThumb.cy;
  if (track <= 0) return m_nMin;
  // Vertical values grow upward, measured from the bottom.
  const int y = m_rcItem.bottom - m_szThumb.cy / 2 - pt.y;
  return std::max(m_nMin, std::min(m_nMax, m_nMin + y * span / track));
}

void CSliderUI::SetThumbImage(const wchar_t* image) { Update(m_sThumbImage, image); }
void CSliderUI::SetThumbHotImage(const wchar_t* image) { Update(m_sThumbHotImage, image); }
void CSliderUI::SetThumbPushedImage(const wchar_t* image) { Update(m_sThumbPushedImage, image); }

void CSliderUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    CProgressUI::DoEvent(event);
    return;
  }
  if (TrackHot(event, m_uButtonState)) return;
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (IsEnabled() && PtInRect(&m_rcItem, event.ptMouse)) {
        m_uButtonState |= UISTATE_CAPTURED;
        const RECT thumb = GetThumbRect();
        // A press on the track jumps the value there; a press on the thumb keeps the value and
        // starts a drag.
        if (!PtInRect(&thumb, event.ptMouse)) m_nValue = ValueAt(event.ptMouse);
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      if (m_uButtonState & UISTATE_CAPTURED) {
        // Dragging writes the value directly, already clamped by ValueAt, and sends
        // "vl_sld_changing" on each move; only the release sends "valuechanged".
        m_nValue = ValueAt(event.ptMouse);
        if (m_pManager != nullptr) m_pManager->SendNotify(this, L"vl_sld_changing");
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      if (m_uButtonState & UISTATE_CAPTURED) {
        m_uButtonState &= ~UISTATE_CAPTURED;
        m_nValue = ValueAt(event.ptMouse);
        if (m_pManager != nullptr) m_pManager->SendNotify(this, L"valuechanged");
        Invalidate();
      }
      return;
    case UIEVENT_SCROLLWHEEL:
      if (IsEnabled()) {
        // SB_LINEUP steps up and anything else steps down; SetValue clamps, and "valuechanged" is
        // sent even when clamping left the value unchanged.
        SetValue(m_nValue + (event.wParam == SB_LINEUP ? m_nStep : -m_nStep));
        if (m_pManager != nullptr) m_pManager->SendNotify(this, L"valuechanged");
      }
      return;
    default:
      CProgressUI::DoEvent(event);
  }
}

void CSliderUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const std::wstring n(name);
  if (n == L"thumbimage") {
    SetThumbImage(value);
  } else if (n == L"thumbhotimage") {
    SetThumbHotImage(value);
  } else if (n == L"thumbpushedimage") {
    SetThumbPushedImage(value);
  } else if (n == L"thumbsize") {
    SetThumbSize(ParseSize(value));
  } else if (n == L"step") {
    SetChangeStep(ToInt(value));
  } else {
    CProgressUI::SetAttribute(name, value);
  }
}

void CSliderUI::PaintStatusImage(HDC hDC) {
  CProgressUI::PaintStatusImage(hDC);
  // The thumb rect is made relative to the item for its dest, as the progress image's is.
  const RECT thumb = GetThumbRect();
  const RECT rel{thumb.left - m_rcItem.left, thumb.top - m_rcItem.top, thumb.right - m_rcItem.left,
                 thumb.bottom - m_rcItem.top};
  wchar_t modify[64];
  std::swprintf(modify, 64, L"dest='%ld,%ld,%ld,%ld'", static_cast<long>(rel.left),
                static_cast<long>(rel.top), static_cast<long>(rel.right),
                static_cast<long>(rel.bottom));
  // The thumb image is picked by state, pushed while captured, then hot, then normal, each falling
  // back when it is empty or not drawn.
  if ((m_uButtonState & UISTATE_CAPTURED) && !m_sThumbPushedImage.IsEmpty() &&
      DrawImage(hDC, m_sThumbPushedImage, modify))
    return;
  if ((m_uButtonState & UISTATE_HOT) && !m_sThumbHotImage.IsEmpty() &&
      DrawImage(hDC, m_sThumbHotImage, modify))
    return;
  if (!m_sThumbImage.IsEmpty()) DrawImage(hDC, m_sThumbImage, modify);
}

// ---------------------------------------------------------------- small ones

void* CGifAnimUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"GifAnim") == 0) return this;
  return CControlUI::GetInterface(name);
}

void* CActiveXUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"ActiveX") == 0) return this;
  return CControlUI::GetInterface(name);
}

void CActiveXUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  // Both names fill m_sClsid, so whichever comes last wins.
  if (std::wcscmp(name, L"clsid") == 0 || std::wcscmp(name, L"modulename") == 0)
    m_sClsid = value;
  else
    CControlUI::SetAttribute(name, value);
}

}  // namespace DuiLib
