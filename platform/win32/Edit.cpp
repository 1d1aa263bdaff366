// The "Edit" window class: a one-line text field with a caret, a selection, a length limit,
// margins and horizontal scrolling, drawn by itself.
#include "win32/Edit.h"

#include <algorithm>
#include <cwctype>

#include "WindowInternal.h"
#include "win32/Gdi.h"
#include "win32/Input.h"

namespace win32::detail {
namespace {

// The window property that holds each edit's EditState pointer.
const wchar_t kStateProp[] = L"win32.EditState";
constexpr size_t kDefaultLimit = 0x7FFFFFFE;
constexpr COLORREF kSelectionColor = 0x00D77800;  // BGR of the usual highlight blue

// Per-window state, created on the first message and deleted at WM_NCDESTROY.
struct EditState {
  // Maximum length in characters; ReplaceSelection cuts insertions to fit it.
  size_t limit = kDefaultLimit;
  size_t anchor = 0;  // the fixed end of the selection
  size_t caret = 0;   // the moving end, where the caret stands
  // Set by every change through ReplaceSelection, cleared by WM_SETTEXT, and set directly by
  // EM_SETMODIFY.
  bool modified = false;
  // Null means the stock default GUI font, as chosen by FontOf.
  HFONT font = nullptr;
  // Pixel gaps left and right of the text, set by EM_SETMARGINS.
  int leftMargin = 0;
  int rightMargin = 0;
  int scroll = 0;  // pixels of the text hidden left of the field
};

// Creates the state lazily, so every message except WM_NCDESTROY can rely on it.
EditState& State(HWND hwnd) {
  auto* state = static_cast<EditState*>(GetPropW(hwnd, kStateProp));
  if (state == nullptr) {
    state = new EditState;
    SetPropW(hwnd, kStateProp, state);
  }
  return *state;
}

// The text lives in the window's title, read and written under the shared windows lock.
std::wstring Text(HWND hwnd) {
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd);
  return w != nullptr ? w->title : std::wstring();
}

void StoreText(HWND hwnd, const std::wstring& text) {
  std::lock_guard lock(WindowsMutex());
  if (Window* w = FindWindowLocked(hwnd)) w->title = text;
}

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

// Reports to the parent as WM_COMMAND with the control id in the low word and the code in the high
// word; an edit without a parent reports nothing.
void Notify(HWND hwnd, WORD code) {
  HWND parent = GetParent(hwnd);
  if (parent == nullptr) return;
  const auto id = static_cast<WORD>(GetWindowLongPtrW(hwnd, GWLP_ID));
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
}

// Tells the parent of a change the edit made: first that it is about to show, then that it did.
void Changed(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, TRUE);
  Notify(hwnd, EN_UPDATE);
  Notify(hwnd, EN_CHANGE);
}

// Puts `piece` in place of the selection, cut to the limit; false when nothing changed.
bool ReplaceSelection(HWND hwnd, EditState& s, std::wstring piece) {
  // Example: with text "hello", selection 1..3 and a limit of 6, kept is 3 and room is 3, so
  // "abcd" is cut to "abc". The text becomes "habclo" and the caret lands at 4.
  std::wstring text = Text(hwnd);
  const size_t from = std::min(s.anchor, s.caret), to = std::max(s.anchor, s.caret);
  const size_t kept = text.size() - (to - from);
  const size_t room = s.limit > kept ? s.limit - kept : 0;
  if (piece.size() > room) piece.resize(room);
  // An empty replacement over an empty selection changes nothing and sends no notices.
  if (piece.empty() && from == to) return false;
  text.replace(from, to - from, piece);
  StoreText(hwnd, text);
  s.anchor = s.caret = from + piece.size();
  s.modified = true;
  Changed(hwnd);
  return true;
}

// Control characters below 0x20 and DEL are rejected; with ES_NUMBER only digits pass.
bool AcceptsChar(HWND hwnd, wchar_t c) {
  if (c < 0x20 || c == 0x7F) return false;
  return !(Style(hwnd) & ES_NUMBER) || (c >= L'0' && c <= L'9');
}

HFONT FontOf(const EditState& s) {
  return s.font != nullptr ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

int TextWidth(HDC hdc, const std::wstring& text, size_t count) {
  SIZE size{0, 0};
  if (count > 0) GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(count), &size);
  return size.cx;
}

// The character position nearest to x (client pixels).
size_t PositionAt(HWND hwnd, EditState& s, int x) {
  const std::wstring text = Text(hwnd);
  HDC hdc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(hdc, FontOf(s));
  // Target is measured in text pixels, undoing the margin and the scroll.
  const int target = x - s.leftMargin + s.scroll;
  size_t best = 0;
  int previous = 0;
  for (size_t i = 1; i <= text.size(); ++i) {
    const int width = TextWidth(hdc, text, i);
    // Stops at the first character whose midpoint lies past the target. With prefix widths 7 and
    // 14 for "ab", x 10 gives position 2, while x 9 gives 1.
    if (target < (previous + width) / 2) break;
    best = i;
    previous = width;
  }
  SelectObject(hdc, old);
  ReleaseDC(hwnd, hdc);
  return best;
}

// Without extend the selection collapses to the new caret position.
void MoveCaret(HWND hwnd, EditState& s, size_t to, bool extend) {
  s.caret = to;
  if (!extend) s.anchor = to;
  InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT OnKeyDown(HWND hwnd, EditState& s, WPARAM vk) {
  const size_t length = Text(hwnd).size();
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const size_t from = std::min(s.anchor, s.caret), to = std::max(s.anchor, s.caret);
  switch (vk) {
    case VK_UP:  // a single line: up and down move along it
    case VK_LEFT:
      // Without Shift an existing selection collapses to its start; otherwise the caret moves one
      // place left, stopping at 0.
      MoveCaret(hwnd, s, !shift && from != to ? from : (s.caret > 0 ? s.caret - 1 : 0), shift);
      break;
    case VK_DOWN:
    case VK_RIGHT:
      // Without Shift an existing selection collapses to its end; otherwise the caret moves one
      // place right, stopping at the text's length.
      MoveCaret(hwnd, s, !shift && from != to ? to : std::min(length, s.caret + 1), shift);
      break;
    case VK_HOME:
      MoveCaret(hwnd, s, 0, shift);
      break;
    case VK_END:
      MoveCaret(hwnd, s, length, shift);
      break;
    case 'A':
      if (GetKeyState(VK_CONTROL) < 0) {
        s.anchor = 0;
        MoveCaret(hwnd, s, length, true);
      }
      break;
    case VK_DELETE:
      if (Style(hwnd) & ES_READONLY) break;
      // With nothing selected, the selection is widened to the one character after the caret; at
      // the end of the text nothing is deleted.
      if (from == to && to < length) s.caret = s.anchor + 1;
      ReplaceSelection(hwnd, s, L"");
      break;
    default:
      break;
  }
  return 0;
}

LRESULT OnChar(HWND hwnd, EditState& s, wchar_t c) {
  if (Style(hwnd) & ES_READONLY) return 0;
  if (c == VK_BACK) {
    // With nothing selected, the selection is widened to the one character before the caret; at
    // position 0 nothing is deleted.
    if (s.anchor == s.caret && s.caret > 0) s.anchor = s.caret - 1;
    ReplaceSelection(hwnd, s, L"");
  } else if (AcceptsChar(hwnd, c)) {
    // Non-printing characters are dropped in this path; typed characters replace the selection and
    // are cut to the limit like any insertion.
    ReplaceSelection(hwnd, s, std::wstring(1, c));
  }
  return 0;
}

// The parent's picture under the field, for a parent that gives no brush.
void CopyParentBackground(HWND hwnd, HDC hdc, const RECT& client) {
  HWND parent = GetParent(hwnd);
  RECT own{};
  if (parent == nullptr || !GetWindowRect(hwnd, &own)) return;
  // The field's screen origin becomes a point in the parent's client area, which is where the copy
  // is taken from.
  POINT origin{own.left, own.top};
  ScreenToClient(parent, &origin);
  HDC source = GetDC(parent);
  BitBlt(hdc, 0, 0, client.right, client.bottom, source, origin.x, origin.y, SRCCOPY);
  ReleaseDC(parent, source);
}

void Paint(HWND hwnd, EditState& s) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT client{};
  GetClientRect(hwnd, &client);
  SetTextColor(hdc, 0x000000);
  SetBkMode(hdc, TRANSPARENT);
  const bool enabled = IsWindowEnabled(hwnd) != FALSE;
  HBRUSH brush = nullptr;
  // The parent chooses the brush: it is asked with WM_CTLCOLOREDIT when the field is enabled and
  // WM_CTLCOLORSTATIC when it is disabled.
  if (HWND parent = GetParent(hwnd))
    brush = reinterpret_cast<HBRUSH>(
        SendMessageW(parent, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC,
                     reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
  // Without a brush the parent's own picture shows through; only a field with no parent is filled
  // with white.
  if (brush != nullptr)
    FillRect(hdc, &client, brush);
  else if (GetParent(hwnd) != nullptr)
    CopyParentBackground(hwnd, hdc, client);
  else
    FillRect(hdc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));

  const std::wstring text = Text(hwnd);
  HGDIOBJ oldFont = SelectObject(hdc, FontOf(s));
  TEXTMETRICW metrics{};
  GetTextMetricsW(hdc, &metrics);
  const int lineHeight = std::max<int>(1, metrics.tmHeight);
  // The line is centred vertically, never starting above the top.
  const int top = std::max<int>(0, (client.bottom - lineHeight) / 2);
  const int visible = std::max(1, static_cast<int>(client.right) - s.leftMargin - s.rightMargin);
  // Keep the caret in view.
  const int caretX = TextWidth(hdc, text, s.caret);
  // Example: with caretX 120, visible 100 and scroll 0, scroll becomes 21, so the caret is drawn
  // at the last visible column, leftMargin + 99.
  if (caretX - s.scroll > visible - 1) s.scroll = caretX - visible + 1;
  if (caretX < s.scroll) s.scroll = caretX;
  // Without ES_AUTOHSCROLL the text always starts at the left margin, even if the caret falls
  // outside the field.
  if (!(Style(hwnd) & ES_AUTOHSCROLL)) s.scroll = 0;
  const int x0 = s.leftMargin - s.scroll;

  const size_t from = std::min(s.anchor, s.caret), to = std::max(s.anchor, s.caret);
  const bool focused = GetFocus() == hwnd;
  // The selection highlight and the caret are drawn only while the field has focus.
  if (focused && from != to) {
    RECT sel{x0 + TextWidth(hdc, text, from), top, x0 + TextWidth(hdc, text, to), top + lineHeight};
    HBRUSH highlight = CreateSolidBrush(kSelectionColor);
    FillRect(hdc, &sel, highlight);
    DeleteObject(highlight);
  }
  if (!text.empty()) TextOutW(hdc, x0, top, text.c_str(), static_cast<int>(text.size()));
  if (focused) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetTextColor(hdc));
    HGDIOBJ oldPen = SelectObject(hdc, pen);
    MoveToEx(hdc, x0 + caretX, top, nullptr);
    LineTo(hdc, x0 + caretX, top + lineHeight);
    SelectObject(hdc, oldPen);
    DeleteObject(pen);
  }
  SelectObject(hdc, oldFont);
  EndPaint(hwnd, &ps);
}

// Both ends are read as int, so -1 passed through WPARAM stays -1. A negative start collapses the
// selection at the caret, a negative end means the end of the text, and both ends are clamped to
// the length.
LRESULT SetSelection(HWND hwnd, EditState& s, WPARAM start, LPARAM end) {
  const size_t length = Text(hwnd).size();
  const auto first = static_cast<long long>(static_cast<int>(start));
  const auto last = static_cast<long long>(static_cast<int>(end));
  if (first < 0) {  // -1 takes the selection away
    s.anchor = s.caret;
  } else {
    s.anchor = std::min<size_t>(static_cast<size_t>(first), length);
    s.caret = last < 0 ? length : std::min<size_t>(static_cast<size_t>(last), length);
  }
  InvalidateRect(hwnd, nullptr, TRUE);
  return 0;
}

}  // namespace

LRESULT EditWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Handled before State so that a dying window does not create a fresh state; the property is
  // removed and the state deleted.
  if (msg == WM_NCDESTROY) {
    delete static_cast<EditState*>(RemovePropW(hwnd, kStateProp));
    return 0;
  }
  EditState& s = State(hwnd);
  switch (msg) {
    case WM_NCCREATE:
      return TRUE;
    // New text puts the caret at 0, clears the selection, scroll and modified flag, and still
    // sends EN_UPDATE and EN_CHANGE.
    case WM_SETTEXT:
      StoreText(hwnd, lParam != 0 ? reinterpret_cast<LPCWSTR>(lParam) : L"");
      s.anchor = s.caret = 0;
      s.scroll = 0;
      s.modified = false;
      Changed(hwnd);
      return TRUE;
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wParam);
      // The low word of lParam asks for a redraw.
      if (LOWORD(static_cast<DWORD_PTR>(lParam)) != 0) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s.font);
    case EM_LIMITTEXT:
      // A limit of 0 restores the default.
      s.limit = wParam == 0 ? kDefaultLimit : static_cast<size_t>(wParam);
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(s.limit);
    case EM_SETSEL:
      return SetSelection(hwnd, s, wParam, lParam);
    case EM_GETSEL: {
      const auto from = static_cast<DWORD>(std::min(s.anchor, s.caret));
      const auto to = static_cast<DWORD>(std::max(s.anchor, s.caret));
      if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = from;
      if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = to;
      // The returned value keeps only the low 16 bits of each end; the DWORD outputs carry the
      // full values.
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(from), static_cast<WORD>(to)));
    }
    case EM_SETMODIFY:
      s.modified = wParam != 0;
      return 0;
    case EM_GETMODIFY:
      return s.modified ? TRUE : FALSE;
    case EM_REPLACESEL:
      ReplaceSelection(hwnd, s, lParam != 0 ? reinterpret_cast<LPCWSTR>(lParam) : L"");
      return 0;
    case EM_SETMARGINS:
      if (wParam & EC_LEFTMARGIN) s.leftMargin = LOWORD(static_cast<DWORD_PTR>(lParam));
      if (wParam & EC_RIGHTMARGIN) s.rightMargin = HIWORD(static_cast<DWORD_PTR>(lParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case EM_GETMARGINS:
      return static_cast<LRESULT>(
          MAKELONG(static_cast<WORD>(s.leftMargin), static_cast<WORD>(s.rightMargin)));
    case WM_KEYDOWN:
      return OnKeyDown(hwnd, s, wParam);
    case WM_CHAR:
      return OnChar(hwnd, s, static_cast<wchar_t>(wParam));
    case WM_LBUTTONDOWN:
      if (GetFocus() != hwnd) SetFocus(hwnd);
      MoveCaret(hwnd, s, PositionAt(hwnd, s, GET_X_LPARAM(lParam)), (wParam & MK_SHIFT) != 0);
      return 0;
    case WM_LBUTTONDBLCLK:
      // A double click selects all the text.
      return SetSelection(hwnd, s, 0, -1);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETCURSOR:
      // Outside the client area the default handling chooses the cursor.
      if (LOWORD(static_cast<DWORD_PTR>(lParam)) != HTCLIENT) break;
      SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
      return TRUE;
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace win32::detail

// Asks the window procedure by message instead of reading the title directly.
int GetWindowTextLengthW(HWND hwnd) {
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}
