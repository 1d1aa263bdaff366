/*
 * Implements a self-drawn text edit and its multi-line rich-edit variant on top of CLabelUI. The
 * caret and the selection anchor are character indices into m_sText, and the selection is the
 * range between them. Typing, Backspace and Delete all go through InsertText, which replaces the
 * selection and keeps the text within m_uMaxChar. TextChanged then repaints the control and
 * notifies the window. Painting draws a state image, the possibly masked text, and for single-line
 * edits a caret line.
 */
#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "duilib/UICommonControls.h"
#include "duilib/UIManager.h"
#include "duilib/UIRender.h"

namespace DuiLib {

namespace {
bool IsTrue(const wchar_t* v) { return v != nullptr && std::wcscmp(v, L"true") == 0; }
// The rich edit's change notice to its window.
constexpr UINT kMsgRichEditChanged = 7365;
}  // namespace

// Defaults: single-line, vertically centred text with a small inner padding and a white
// background.
CEditUI::CEditUI() {
  m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
  m_rcTextPadding = RECT{4, 3, 4, 3};
  m_dwBackColor = 0xFFFFFFFF;
}

void* CEditUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"Edit") == 0) return this;
  return CLabelUI::GetInterface(name);
}

// A disabled edit reports no flags; Return is asked for only in multi-line mode.
UINT CEditUI::GetControlFlags() const {
  if (!IsEnabled()) return 0;
  return UIFLAG_SETCURSOR | UIFLAG_TABSTOP | (m_bMultiLine ? UIFLAG_WANTRETURN : 0);
}

// Disabling clears the hot state, so the hot image is not left showing.
void CEditUI::SetEnabled(bool enabled) {
  CControlUI::SetEnabled(enabled);
  if (!IsEnabled()) m_uButtonState = 0;
}

// Setting text programmatically moves the caret to the end and sends no "textchanged" notice; only
// the rich-edit class posts its change message.
void CEditUI::SetText(const wchar_t* text) {
  std::wstring t = text != nullptr ? text : L"";
  // Text longer than the limit is cut, so a limit of 5 turns "abcdefg" into "abcde".
  if (t.size() > m_uMaxChar) t.resize(m_uMaxChar);
  const bool changed = t != m_sText;
  m_sText = t;
  m_nCaret = m_nSelStart = static_cast<int>(m_sText.size());
  Invalidate();
  if (changed && std::wcscmp(GetClass(), L"RichEditUI") == 0 && m_pManager != nullptr &&
      m_pManager->GetPaintWindow() != nullptr)
    PostMessageW(m_pManager->GetPaintWindow(), kMsgRichEditChanged, 0, 0);
}

// An end below zero or past the text selects up to the end; the start is clamped into the text.
void CEditUI::SetSel(long start, long end) {
  const long len = static_cast<long>(m_sText.size());
  if (end < 0 || end > len) end = len;
  start = std::max(0L, std::min(start, len));
  m_nSelStart = static_cast<int>(start);
  m_nCaret = static_cast<int>(end);
  Invalidate();
}

void CEditUI::SetSelAll() { SetSel(0, -1); }

// Replaces the range between caret and anchor; returns false when nothing changes.
bool CEditUI::InsertText(const std::wstring& text) {
  const int from = std::min(m_nSelStart, m_nCaret);
  const int to = std::max(m_nSelStart, m_nCaret);
  // For example, 8 characters with 2 selected keep 6; with a limit of 10 there is room for 4, so
  // pasting "abcdef" inserts "abcd".
  const size_t kept = m_sText.size() - static_cast<size_t>(to - from);
  // A full edit with nothing selected refuses new text, but a selection may still be replaced.
  if (kept >= m_uMaxChar && !text.empty()) {
    if (from == to) return false;
  }
  std::wstring piece = text;
  const size_t room = m_uMaxChar > kept ? m_uMaxChar - kept : 0;
  if (piece.size() > room) piece.resize(room);
  // An empty insert with no selection would change nothing, so it is reported as no edit.
  if (piece.empty() && from == to) return false;
  m_sText.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), piece);
  // The caret lands after the inserted piece, with the selection collapsed.
  m_nCaret = m_nSelStart = from + static_cast<int>(piece.size());
  TextChanged();
  return true;
}

// Every user edit comes through here and sends "textchanged"; the rich-edit class also posts its
// change message to the window.
void CEditUI::TextChanged() {
  Invalidate();
  if (m_pManager == nullptr) return;
  m_pManager->SendNotify(this, L"textchanged");
  if (std::wcscmp(GetClass(), L"RichEditUI") == 0 && m_pManager->GetPaintWindow() != nullptr)
    PostMessageW(m_pManager->GetPaintWindow(), kMsgRichEditChanged, 0, 0);
}

void CEditUI::DoEvent(TEventUI& event) {
  // With mouse input off, mouse events bypass the edit's own handling and go to the label.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    CLabelUI::DoEvent(event);
    return;
  }
  // Hover enter and leave only update the hot bit and stop here.
  if (TrackHot(event, m_uButtonState)) return;
  const int len = static_cast<int>(m_sText.size());
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      return;
    case UIEVENT_SETFOCUS:
      m_bFocused = true;
      m_nCaret = m_nSelStart = len;
      Invalidate();
      return;
    case UIEVENT_KILLFOCUS:
      m_bFocused = false;
      m_nSelStart = m_nCaret;
      Invalidate();
      return;
    // A click puts the caret at the end of the text instead of under the pointer.
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) {
        m_nCaret = m_nSelStart = len;
        Invalidate();
      }
      return;
    case UIEVENT_DBLCLICK:
      if (IsEnabled()) SetSelAll();
      return;
    case UIEVENT_BUTTONUP:
      return;
    case UIEVENT_KEYDOWN:
      if (!IsEnabled()) return;
      // Arrow keys, Home and End collapse the selection onto the new caret position.
      switch (event.chKey) {
        case VK_LEFT:
          m_nCaret = m_nSelStart = std::max(0, m_nCaret - 1);
          break;
        case VK_RIGHT:
          m_nCaret = m_nSelStart = std::min(len, m_nCaret + 1);
          break;
        case VK_HOME:
          m_nCaret = m_nSelStart = 0;
          break;
        case VK_END:
          m_nCaret = m_nSelStart = len;
          break;
        case VK_DELETE:
          if (!m_bReadOnly) {
            // With no selection, Delete first widens the range by one character to the right, and
            // the empty insert then removes it.
            if (m_nCaret == m_nSelStart && m_nCaret < len) ++m_nCaret;
            InsertText(L"");
          }
          break;
        // Other keys are left for the character event and cause no repaint here.
        default:
          return;
      }
      Invalidate();
      return;
    case UIEVENT_CHAR: {
      if (!IsEnabled() || m_bReadOnly) return;
      const wchar_t c = event.chKey;
      if (c == VK_BACK) {
        // Backspace works the same way to the left: the anchor moves back one, and the empty
        // insert removes that character.
        if (m_nCaret == m_nSelStart && m_nCaret > 0) --m_nSelStart;
        InsertText(L"");
        return;
      }
      if (c == VK_RETURN) {
        if (m_bMultiLine)
          InsertText(L"\n");
        else if (m_pManager != nullptr)
          m_pManager->SendNotify(this, L"return");
        return;
      }
      // Control characters other than Backspace and Return are dropped.
      if (c < 0x20) return;
      if (m_bNumberOnly && !(c >= L'0' && c <= L'9')) return;
      InsertText(std::wstring(1, c));
      return;
    }
    default:
      CLabelUI::DoEvent(event);
  }
}

void CEditUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const std::wstring n(name);
  if (n == L"readonly") {
    SetReadOnly(IsTrue(value));
  } else if (n == L"numberonly") {
    SetNumberOnly(IsTrue(value));
  } else if (n == L"password") {
    SetPasswordMode(IsTrue(value));
  } else if (n == L"maxchar") {
    SetMaxChar(static_cast<UINT>(std::wcstoul(value, nullptr, 10)));
  } else if (n == L"normalimage") {
    SetNormalImage(value);
  } else if (n == L"hotimage") {
    SetHotImage(value);
  } else if (n == L"focusedimage") {
    SetFocusedImage(value);
  } else if (n == L"disabledimage") {
    SetDisabledImage(value);
  } else if (n == L"nativebkcolor") {
    SetNativeEditBkColor(ParseColor(value));
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

// The state image is chosen in the order disabled, focused, hot; if that image is empty or fails
// to draw, the normal image is drawn instead.
void CEditUI::PaintStatusImage(HDC hDC) {
  if (!IsEnabled()) {
    if (!m_sDisabledImage.IsEmpty() && DrawImage(hDC, m_sDisabledImage)) return;
  } else if (IsFocused()) {
    if (!m_sFocusedImage.IsEmpty() && DrawImage(hDC, m_sFocusedImage)) return;
  } else if (m_uButtonState & UISTATE_HOT) {
    if (!m_sHotImage.IsEmpty() && DrawImage(hDC, m_sHotImage)) return;
  }
  if (!m_sNormalImage.IsEmpty()) DrawImage(hDC, m_sNormalImage);
}

// The text is drawn inside the item rectangle shrunk by the text padding.
void CEditUI::PaintText(HDC hDC) {
  std::wstring shown = m_sText;
  // Password mode draws one mask character for each real character, so the caret measurement below
  // uses the masked width.
  if (m_bPasswordMode) shown.assign(m_sText.size(), m_cPasswordChar);
  // The control's own colour wins, then the manager's default, then opaque black; a disabled edit
  // always uses the manager's disabled colour.
  DWORD color = m_dwTextColor != 0
                    ? m_dwTextColor
                    : (m_pManager != nullptr ? m_pManager->GetDefaultFontColor() : 0xFF000000);
  if (!IsEnabled() && m_pManager != nullptr) color = m_pManager->GetDefaultDisabledColor();
  RECT rc = m_rcItem;
  rc.left += m_rcTextPadding.left;
  rc.right -= m_rcTextPadding.right;
  rc.top += m_rcTextPadding.top;
  rc.bottom -= m_rcTextPadding.bottom;
  if (!shown.empty())
    CRenderEngine::DrawText(hDC, m_pManager, rc, shown.c_str(), color, m_iFont, m_uTextStyle);
  if (IsFocused() && !m_bMultiLine) {
    // The caret: a thin line after the text before it.
    const std::wstring before = shown.substr(0, static_cast<size_t>(m_nCaret));
    const SIZE sz =
        CRenderEngine::GetTextSize(hDC, m_pManager, before.c_str(), m_iFont, DT_SINGLELINE);
    const SIZE line = CRenderEngine::GetTextSize(hDC, m_pManager, L"Wg", m_iFont, DT_SINGLELINE);
    // The caret stays inside the padded area even when the text is wider than the edit.
    const int x = std::min<int>(rc.left + sz.cx, rc.right - 1);
    // The caret is as tall as a line of "Wg" and is centred vertically in the padded area.
    const int top = (rc.top + rc.bottom - line.cy) / 2;
    CRenderEngine::DrawColor(hDC, RECT{x, top, x + 1, top + line.cy}, color | 0xFF000000u);
  }
}

// A rich edit is multi-line, wraps words, starts at the top left and allows 30000 characters by
// default.
CRichEditUI::CRichEditUI() {
  m_bMultiLine = true;
  m_uTextStyle = DT_WORDBREAK | DT_TOP | DT_LEFT;
  m_uMaxChar = 30000;
}

void* CRichEditUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"RichEdit") == 0) return this;
  return CEditUI::GetInterface(name);
}

void CRichEditUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const std::wstring n(name);
  // The multiline flag is stored here and also passed to the edit's attribute handling.
  if (n == L"multiline") {
    m_bMultiLine = IsTrue(value);
    CEditUI::SetAttribute(name, value);
  } else if (n == L"limittext") {
    SetLimitText(static_cast<int>(std::wcstol(value, nullptr, 10)));
  } else {
    CEditUI::SetAttribute(name, value);
  }
}

}  // namespace DuiLib
