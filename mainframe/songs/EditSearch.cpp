/*
 * Implements a search box control that draws its own text and a placeholder, and only while
 * focused opens a native child edit over its text area. Edits in that child copy the text back
 * into the box, send "textchanged", and raise a private event, which makes OnQueryChanged count a
 * new query and send "search_key". The host answers with ShowTips and that query number, and the
 * box then fills a drop-down popup of suggestions or of stored history. Arrow keys and clicks in
 * the popup write the chosen row back through SetTextFromDropDown, and Return sends
 * "search_return". Both windows delete themselves on their final message and null the box's
 * pointer to them; the box's destructor nulls their back pointers first.
 */
#include "EditSearch.h"

#include <algorithm>
#include <cwchar>
#include <utility>

#include "SearchHistory.h"
#include "duilib/UIRender.h"
#include "win32/Edit.h"
#include "win32/Time.h"

namespace DuiLib {

namespace {

// The box's own event: its native edit changed the text.
constexpr int kEventTextChanged = UIEVENT__LAST + 1;
// Timer id, only used inside the drop-down window.
constexpr UINT kDropEnableTimer = 2000;
constexpr UINT kDropEnableDelayMs = 100;
constexpr int kDropRowHeight = 24;
// A COLORREF with equal bytes, so the byte order makes no difference to this grey.
constexpr COLORREF kNativeTextColor = 0x999999;

// An unknown font index falls back to the manager's default (-1); without a manager the result is
// null.
HFONT BoxFont(CPaintManagerUI* manager, int font) {
  HFONT f = manager != nullptr ? manager->GetFont(font) : nullptr;
  if (f == nullptr && manager != nullptr) f = manager->GetFont(-1);
  return f;
}

// Measures the full cell height (tmHeight) of the box's font; it is used both for the box's own
// height and for sizing the edit.
int FontHeight(CPaintManagerUI* manager, int font) {
  HWND wnd = manager != nullptr ? manager->GetPaintWindow() : nullptr;
  HDC dc = GetDC(wnd);
  HGDIOBJ old = SelectObject(dc, BoxFont(manager, font));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(wnd, dc);
  return tm.tmHeight;
}

// Passes keys from the native edit or the popup back into the box as a duilib key-down, so Return,
// Up and Down are handled in one place, DoEvent.
void FireKeyDown(CEditSearchUI* box, WPARAM key) {
  TEventUI event;
  event.Type = UIEVENT_KEYDOWN;
  event.pSender = box;
  event.chKey = static_cast<wchar_t>(key);
  event.wParam = key;
  event.dwTimestamp = GetTickCount();
  box->Event(event);
}

}  // namespace

// ---------------------------------------------------------------- the box

CEditSearchUI::CEditSearchUI() {
  // Starts out showing the placeholder text, which the box treats as an empty query.
  m_sText = m_sPlaceholder;
  m_rcTextPadding = RECT{4, 3, 4, 3};
  m_dwBackColor = 0xFFFFFFFF;
}

CEditSearchUI::~CEditSearchUI() {
  // Each window is told first that its box is gone, so neither reaches back into it.
  if (CEditSearchDrop* drop = std::exchange(m_pDropDown, nullptr)) {
    // With the back pointer cleared, the window's OnFinalMessage no longer touches the freed box.
    // A live window is destroyed and frees itself; a window that never got an HWND is deleted
    // here.
    drop->m_pOwner = nullptr;
    if (IsWindow(drop->GetHWND()))
      DestroyWindow(drop->GetHWND());
    else
      delete drop;
  }
  if (CEditSearchWnd* edit = std::exchange(m_pWindow, nullptr)) {
    edit->m_pOwner = nullptr;
    if (IsWindow(edit->GetHWND()))
      DestroyWindow(edit->GetHWND());
    else
      delete edit;
  }
}

void* CEditSearchUI::GetInterface(const wchar_t* name) {
  if (std::wcscmp(name, L"Edit") == 0) return this;
  return CLabelUI::GetInterface(name);
}

UINT CEditSearchUI::GetControlFlags() const {
  if (!IsEnabled()) return CControlUI::GetControlFlags();
  // An enabled box takes the cursor and is a tab stop.
  return UIFLAG_SETCURSOR | UIFLAG_TABSTOP;
}

void CEditSearchUI::SetText(const wchar_t* text) {
  m_sText = text != nullptr ? text : L"";
  // Setting the edit's text makes it send EN_CHANGE, which comes back through OnEditChanged and
  // OnQueryChanged.
  if (m_pWindow != nullptr) SetWindowTextW(m_pWindow->GetHWND(), m_sText.c_str());
  Invalidate();
}

void CEditSearchUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  if (m_pWindow == nullptr) return;
  // The native edit follows the box, inset by the padding and centred for the font.
  const RECT pos = m_pWindow->CalcPos();
  SetWindowPos(m_pWindow->GetHWND(), nullptr, pos.left, pos.top, pos.right - pos.left,
               pos.bottom - pos.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CEditSearchUI::SetVisible(bool visible) {
  CControlUI::SetVisible(visible);
  // Dropping the focus closes the native edit through its kill-focus handling.
  if (!IsVisible() && m_pWindow != nullptr && m_pManager != nullptr) m_pManager->SetFocus(nullptr);
}

void CEditSearchUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  if (!IsVisible() && m_pWindow != nullptr && m_pManager != nullptr) m_pManager->SetFocus(nullptr);
}

void CEditSearchUI::SetEnabled(bool enabled) {
  CControlUI::SetEnabled(enabled);
  // A disabled box loses its hot and focused state bits.
  if (!IsEnabled()) m_uButtonState = 0;
}

void CEditSearchUI::SetMaxChar(UINT max) {
  m_uMaxChar = max;
  if (m_pWindow != nullptr) SendMessageW(m_pWindow->GetHWND(), EM_LIMITTEXT, m_uMaxChar, 0);
}

// The style is only read when a native edit is created, so a change applies to the next edit, not
// to one already open.
void CEditSearchUI::SetNumberOnly(bool numberOnly) {
  if (numberOnly)
    m_iWindowStyls |= ES_NUMBER;
  else
    m_iWindowStyls &= ~static_cast<int>(ES_NUMBER);
}

// If the window cannot be made the object is freed and the box keeps painting its own text.
void CEditSearchUI::OpenNativeEdit() {
  m_pWindow = new CEditSearchWnd;
  m_pWindow->Init(this);
  if (m_pWindow != nullptr && !IsWindow(m_pWindow->GetHWND())) {
    delete m_pWindow;
    m_pWindow = nullptr;
  }
}

void CEditSearchUI::NativeFocusLost(HWND to) {
  // The box holds the focus through its edit alone, so the focus gone to another program, a
  // page or another window's control is the box's too. Within the box's own window the manager
  // moves it between controls itself; the list is the box's own.
  if (m_pManager == nullptr || m_pManager->GetFocus() != this) return;
  if (to == m_pManager->GetPaintWindow() ||
      (m_pDropDown != nullptr && to == m_pDropDown->GetHWND()))
    return;
  // Clearing the manager's focus delivers KILLFOCUS, which hides the list and restores the
  // placeholder.
  m_pManager->SetFocus(nullptr, false);
}

void CEditSearchUI::SelectAllInNativeEdit() {
  if (m_pWindow == nullptr) return;
  // Selects from 0 to the text length; an empty edit is sent 0 to 1.
  const int length = std::max(1, GetWindowTextLengthW(m_pWindow->GetHWND()));
  SendMessageW(m_pWindow->GetHWND(), EM_SETSEL, 0, length);
}

void CEditSearchUI::DoEvent(TEventUI& event) {
  const bool mouse = event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND;
  // With the mouse disabled, mouse events go to the parent, or to the base class when there is
  // none.
  if (!IsMouseEnabled() && mouse) {
    if (m_pParent != nullptr)
      m_pParent->DoEvent(event);
    else
      CLabelUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      if (!IsEnabled()) break;
      ::SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
      return;
    case UIEVENT_WINDOWSIZE:
      // After a window resize the manager is asked to give focus back to the box, which keeps the
      // native edit in use.
      if (m_pWindow != nullptr && m_pManager != nullptr) m_pManager->SetFocusNeeded(this);
      return;
    case UIEVENT_SCROLLWHEEL:
      if (m_pWindow != nullptr) return;
      break;
    case UIEVENT_SETFOCUS:
      if (!IsEnabled()) break;
      m_bFocused = true;
      m_uButtonState |= UISTATE_FOCUSED;
      if (m_pWindow != nullptr) return;
      OpenNativeEdit();
      Invalidate();
      // Focusing a box that shows the placeholder empties it and offers the history list.
      if (m_sText == m_sPlaceholder) {
        SetText(L"");
        ShowHistory();
      } else {
        // Coming back to a query asks for its suggestions again.
        OnQueryChanged();
      }
      return;
    case UIEVENT_KILLFOCUS:
      if (!IsEnabled()) break;
      m_bFocused = false;
      m_uButtonState &= ~UISTATE_FOCUSED;
      HideDropDown();
      Invalidate();
      // An empty box shows the placeholder again, so IsQueryEmpty treats both cases the same.
      if (m_sText.empty()) SetText(m_sPlaceholder.c_str());
      return;
    case kEventTextChanged:
      OnQueryChanged();
      return;
    case UIEVENT_KEYDOWN:
      if (event.chKey == VK_RETURN) {
        // The search starts before the list is hidden, so StartSearch records the query count
        // first.
        StartSearch();
        HideDropDown();
      } else if (event.chKey == VK_UP && m_pDropDown != nullptr) {
        m_pDropDown->SelectPrevious();
      } else if (event.chKey == VK_DOWN && m_pDropDown != nullptr) {
        m_pDropDown->SelectNext();
      }
      // Every other key is consumed here and never reaches the label.
      return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
    case UIEVENT_RBUTTONDOWN:
      if (!IsEnabled()) break;
      if (m_pManager != nullptr) m_pManager->ReleaseCapture();
      // A focused box whose edit has closed reopens it; a click inside the box then selects all of
      // the text.
      if (IsFocused() && m_pWindow == nullptr) {
        OpenNativeEdit();
        if (PtInRect(&m_rcItem, event.ptMouse)) SelectAllInNativeEdit();
      } else if (m_pWindow != nullptr) {
        SelectAllInNativeEdit();
      }
      return;
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_BUTTONUP:
    case UIEVENT_CONTEXTMENU:
      // These are swallowed so the label does no handling of its own while the box is being
      // edited.
      return;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
      if (!IsEnabled()) break;
      if (event.Type == UIEVENT_MOUSEENTER)
        m_uButtonState |= UISTATE_HOT;
      else
        m_uButtonState &= ~UISTATE_HOT;
      Invalidate();
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CEditSearchUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const std::wstring n(name);
  if (n == L"numberonly") {
    // Only the exact text "true" turns the number-only style on.
    SetNumberOnly(std::wcscmp(value, L"true") == 0);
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
    // A leading '#' is optional, so "#FF8000" and "FF8000" both give 0xFF8000.
    const wchar_t* hex = *value == L'#' ? value + 1 : value;
    SetNativeEditBkColor(static_cast<DWORD>(std::wcstoul(hex, nullptr, 16)));
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

SIZE CEditSearchUI::EstimateSize(SIZE available) {
  if (m_cxyFixed.cy != 0) return CControlUI::EstimateSize(available);
  // Without a fixed height the box is the font height plus 6; a 16-pixel font gives 22.
  return SIZE{m_cxyFixed.cx, FontHeight(m_pManager, m_iFont) + 6};
}

void CEditSearchUI::PaintStatusImage(HDC hDC) {
  // A picture that cannot be drawn is dropped, so the next paint does not try it again.
  auto draw = [&](CDuiString& image) {
    if (image.empty()) return false;
    if (DrawImage(hDC, image.c_str())) return true;
    image.clear();
    return false;
  };
  // The state picture comes first (disabled, else focused, else hot), with the normal picture as
  // the fallback when that picture is empty or fails.
  if (!IsEnabled()) {
    if (draw(m_sDisabledImage)) return;
  } else if (IsFocused()) {
    if (draw(m_sFocusedImage)) return;
  } else if (m_uButtonState & UISTATE_HOT) {
    if (draw(m_sHotImage)) return;
  }
  draw(m_sNormalImage);
}

void CEditSearchUI::PaintText(HDC hDC) {
  // While edited the native edit shows the text over the box's own picture.
  if (m_sText.empty() || m_pWindow != nullptr) return;
  // The box's own colour wins, then the manager's default, then opaque black; a disabled box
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
  CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText.c_str(), color, m_iFont,
                          DT_SINGLELINE | m_uTextStyle);
}

void CEditSearchUI::CreateDropDown() {
  // At most one popup exists. If creation fails the pointer stays null, and ShowTips and
  // ShowHistory then do nothing.
  if (m_pDropDown != nullptr) return;
  m_pDropDown = new CEditSearchDrop(this);
  if (m_pDropDown->CreateHidden() == nullptr) {
    delete m_pDropDown;
    m_pDropDown = nullptr;
  }
}

void CEditSearchUI::StartSearch() {
  // Suggestions for queries numbered up to this point are refused by ShowTips. For example, with 5
  // queries at Return a late answer to query 5 is hidden, while refocusing makes query 6, whose
  // answer is shown.
  m_uQueriesAtSearch = m_uQueries;
  if (m_pManager != nullptr) m_pManager->SendNotify(this, L"search_return");
}

void CEditSearchUI::ShowTips(const std::vector<std::wstring>& tips, unsigned query) {
  // Suggestions answering a query typed before the search began would cover its results; those
  // asked again for the same text afterwards (the box focused anew) are wanted.
  if (!tips.empty() && !m_sText.empty() && query > m_uQueriesAtSearch && IsFocused() &&
      m_pDropDown != nullptr)
    m_pDropDown->ShowList(tips);
  else
    HideDropDown();
}

bool CEditSearchUI::IsQueryEmpty() const { return m_sText.empty() || m_sText == m_sPlaceholder; }

void CEditSearchUI::HideDropDown() {
  if (m_pDropDown != nullptr && IsWindow(m_pDropDown->GetHWND()))
    ::ShowWindow(m_pDropDown->GetHWND(), SW_HIDE);
}

void CEditSearchUI::ShowHistory() {
  // History is read from its file every time it is shown; an empty history leaves the popup as it
  // was.
  const std::vector<std::wstring> history = ReadSearchHistory(SearchHistoryPath());
  if (!history.empty() && m_pDropDown != nullptr) m_pDropDown->ShowList(history);
}

void CEditSearchUI::OnQueryChanged() {
  if (IsQueryEmpty()) {
    HideDropDown();
    return;
  }
  // Swallows exactly one change that matches the row just picked, so choosing from the list asks
  // for no new suggestions.
  if (!m_sDropDownPick.empty() && m_sText == m_sDropDownPick) {
    m_sDropDownPick.clear();
    return;
  }
  ++m_uQueries;
  // Each real text change raises the query count before the host is asked, so the host's answer
  // can carry that number.
  if (m_pManager != nullptr) m_pManager->SendNotify(this, L"search_key");
}

void CEditSearchUI::SetTextFromDropDown(const std::wstring& text) {
  // Must be set before SetText, because the edit reports the change while SetText is still
  // running.
  m_sDropDownPick = text;
  SetText(text.c_str());
}

// ---------------------------------------------------------------- the drop-down

UINT CEditSearchDrop::GetClassStyle() const { return CWindowWnd::GetClassStyle() | CS_DROPSHADOW; }

HWND CEditSearchDrop::CreateHidden() {
  CPaintManagerUI* pm = m_pOwner != nullptr ? m_pOwner->GetManager() : nullptr;
  HWND owner = pm != nullptr ? pm->GetPaintWindow() : nullptr;
  RECT rc = m_pOwner != nullptr ? m_pOwner->GetPos() : RECT{0, 0, 0, 0};
  POINT topLeft{rc.left, rc.top};
  if (owner != nullptr) ClientToScreen(owner, &topLeft);
  // Starts over the box in screen coordinates; ShowList moves it under the box.
  OffsetRect(&rc, topLeft.x - rc.left, topLeft.y - rc.top);
  // Created disabled so the first showing does not take activation; WM_PAINT enables it later.
  if (Create(owner, nullptr, WS_POPUP | WS_DISABLED, WS_EX_TOOLWINDOW, rc) == nullptr)
    return nullptr;
  ShowWindow(false);
  return m_hWnd;
}

void CEditSearchDrop::ShowList(const std::vector<std::wstring>& texts) {
  if (m_pLayout == nullptr || m_pOwner == nullptr) return;
  // Rows are rebuilt each time, and sharing one group name keeps at most one row selected.
  m_pLayout->RemoveAll();
  for (const std::wstring& text : texts) {
    auto* option = new COptionUI;
    option->SetText(text.c_str());
    option->SetAttribute(L"align", L"left");
    option->SetFixedHeight(kDropRowHeight);
    option->SetHotBkColor(0xFFD9F0B9);
    option->SetSelectedBkColor(0xFFD9F0B9);
    option->SetGroup(m_sGroupName.c_str());
    option->SetFont(0);
    option->SetTextColor(0xFFCCCCCC);
    option->SetHotTextColor(0xFF999999);
    option->SetSelectedTextColor(0xFF999999);
    option->SetTextPadding(RECT{5, 3, 5, 0});
    m_pLayout->Add(option);
  }
  RECT rc = m_pOwner->GetPos();
  POINT topLeft{rc.left, rc.bottom};
  if (CPaintManagerUI* pm = m_pOwner->GetManager()) ClientToScreen(pm->GetPaintWindow(), &topLeft);
  // Rows plus 2 pixels: 3 rows give 3 * 24 + 2 = 74.
  const int height = static_cast<int>(texts.size()) * kDropRowHeight + 2;
  // Placed under the box, as wide as the box, and shown without taking activation away from the
  // edit.
  SetWindowPos(m_hWnd, nullptr, topLeft.x, topLeft.y, rc.right - rc.left, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
}

std::vector<std::wstring> CEditSearchDrop::GetTexts() const {
  std::vector<std::wstring> texts;
  if (m_pLayout == nullptr) return texts;
  for (int i = 0; i < m_pLayout->GetCount(); ++i)
    texts.push_back(m_pLayout->GetItemAt(i)->GetText());
  return texts;
}

int CEditSearchDrop::GetSelectedIndex() const {
  // -1 means there is no layout or no selected row.
  if (m_pLayout == nullptr) return -1;
  for (int i = 0; i < m_pLayout->GetCount(); ++i) {
    auto* option = static_cast<COptionUI*>(m_pLayout->GetItemAt(i)->GetInterface(L"Option"));
    if (option != nullptr && option->IsSelected()) return i;
  }
  return -1;
}

void CEditSearchDrop::Select(int index) {
  auto* option = static_cast<COptionUI*>(m_pLayout->GetItemAt(index)->GetInterface(L"Option"));
  if (option == nullptr) return;
  option->Selected(true);
  // Choosing a row with the arrows also writes its text into the box.
  if (m_pOwner != nullptr) m_pOwner->SetTextFromDropDown(option->GetText());
}

void CEditSearchDrop::SelectPrevious() {
  if (!IsWindowVisible(m_hWnd) || m_pLayout == nullptr || m_pLayout->GetCount() == 0) return;
  const int index = GetSelectedIndex();
  // With no row or the first row selected, the first row is chosen.
  Select(index <= 0 ? 0 : index - 1);
}

void CEditSearchDrop::SelectNext() {
  if (!IsWindowVisible(m_hWnd) || m_pLayout == nullptr || m_pLayout->GetCount() == 0) return;
  const int index = GetSelectedIndex();
  // With nothing selected, the first row is chosen; the last row stays selected. For example, with
  // 4 rows and index 3 the result is min(4, 3) = 3.
  Select(index < 0 ? 0 : std::min(index + 1, m_pLayout->GetCount() - 1));
}

void CEditSearchDrop::Notify(TNotifyUI& msg) {
  if (msg.sType != L"click" || msg.pSender == nullptr || m_pOwner == nullptr) return;
  if (std::wcscmp(msg.pSender->GetClass(), L"OptionUI") != 0) return;
  // A click picks the row and searches at once, unlike the arrow keys.
  m_pOwner->SetTextFromDropDown(msg.pSender->GetText());
  m_pOwner->StartSearch();
}

LRESULT CEditSearchDrop::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      m_pm.Init(m_hWnd);
      if (m_pOwner != nullptr) m_pm.UseParentResource(m_pOwner->GetManager());
      m_pRoot = new CVerticalLayoutUI;
      m_pRoot->SetBkColor(0xFFFFFFFF);
      m_pRoot->SetBorderColor(0xFF999999);
      m_pRoot->SetBorderSize(1);
      m_pRoot->EnableScrollBar(true);
      m_pLayout = new CVerticalLayoutUI;
      // The 1-pixel padding keeps the rows inside the root's 1-pixel border.
      m_pLayout->SetPadding(RECT{1, 1, 1, 0});
      m_pRoot->Add(m_pLayout);
      m_pm.AttachDialog(m_pRoot);
      m_pm.AddFont(L"微软雅黑", 12, false, false, false);
      m_pm.AddNotifier(this);
      return 0;
    }
    case WM_KILLFOCUS:
      // The list hides itself when focus goes anywhere other than the list.
      if (reinterpret_cast<HWND>(wParam) != m_hWnd) ::ShowWindow(m_hWnd, SW_HIDE);
      break;
    case WM_PAINT:
      // Shown disabled, so the first show takes no activation; usable a moment later.
      if (!IsWindowEnabled(m_hWnd))
        ::SetTimer(m_hWnd, kDropEnableTimer, kDropEnableDelayMs, nullptr);
      break;
    case WM_TIMER:
      if (wParam != kDropEnableTimer) break;
      ::KillTimer(m_hWnd, kDropEnableTimer);
      EnableWindow(m_hWnd, TRUE);
      return 0;
    case WM_LBUTTONUP: {
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      CControlUI* control = m_pm.FindControl(pt);
      // A click on a row closes the list only after the click has been handled, because the
      // message is posted; clicks on the scroll bar keep it open.
      if (control != nullptr && std::wcscmp(control->GetClass(), L"ScrollBarUI") != 0)
        PostMessageW(m_hWnd, WM_KILLFOCUS, 0, 0);
      break;
    }
    case WM_KEYDOWN:
      // Keys typed while the list has the focus still drive the box.
      if (m_pOwner != nullptr) FireKeyDown(m_pOwner, wParam);
      return 0;
    case WM_CLOSE:
      if (m_pOwner != nullptr) {
        // Placing the box again also moves its native edit back before the box takes the focus.
        m_pOwner->SetPos(m_pOwner->GetPos());
        m_pOwner->SetFocus();
      }
      break;
    default:
      break;
  }
  LRESULT lRes = 0;
  // The paint manager sees every message first, including those handled in the switch that break
  // out of it.
  if (m_pm.MessageHandler(msg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

void CEditSearchDrop::OnFinalMessage(HWND) {
  if (m_pOwner != nullptr) {
    m_pOwner->m_pDropDown = nullptr;
    m_pOwner->Invalidate();
  }
  delete this;
}

// ---------------------------------------------------------------- the native edit

void CEditSearchWnd::Init(CEditSearchUI* owner) {
  // Up, Down and Return are reported to the box but kept from the edit itself.
  m_pOwner = owner;
  m_withheldKeys = {VK_DOWN, VK_UP, VK_RETURN};
  CPaintManagerUI* pm = owner->GetManager();
  if (pm == nullptr) return;
  const DWORD style = WS_CHILD | ES_AUTOHSCROLL | static_cast<DWORD>(owner->GetWindowStyls());
  // The style comes from the box (for example ES_NUMBER); if creation fails m_bInit stays false
  // and OpenNativeEdit deletes the object.
  if (Create(pm->GetPaintWindow(), nullptr, style, 0, CalcPos()) == nullptr) return;
  SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(BoxFont(pm, owner->GetFont())), TRUE);
  SendMessageW(m_hWnd, EM_LIMITTEXT, owner->GetMaxChar(), 0);
  // This text change does not reach the box, because m_bInit is still false.
  SetWindowTextW(m_hWnd, owner->GetText().c_str());
  SendMessageW(m_hWnd, EM_SETMODIFY, FALSE, 0);
  SendMessageW(m_hWnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(0, 0));
  EnableWindow(m_hWnd, owner->IsEnabled() ? TRUE : FALSE);
  ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
  ::SetFocus(m_hWnd);
  // From here on, every EN_CHANGE is passed to the box.
  m_bInit = true;
}

RECT CEditSearchWnd::CalcPos() {
  RECT rc = m_pOwner->GetPos();
  const RECT padding = m_pOwner->GetTextPadding();
  rc.left += padding.left;
  rc.top += padding.top;
  rc.right -= padding.right;
  rc.bottom -= padding.bottom;
  const int fontHeight = FontHeight(m_pOwner->GetManager(), m_pOwner->GetFont());
  // A taller area is centred on the font. For example, a 30-pixel box with padding 3 and 3 leaves
  // 24; a 16-pixel font gives top += 4 and height 16.
  if (fontHeight < rc.bottom - rc.top) {
    rc.top += (rc.bottom - rc.top - fontHeight) / 2;
    rc.bottom = rc.top + fontHeight;
  }
  return rc;
}

void CEditSearchWnd::OnEditChanged() {
  if (!m_bInit || m_pOwner == nullptr) return;
  const int length = GetWindowTextLengthW(m_hWnd);
  // Sized with room for the terminator, then trimmed to the count actually copied.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(m_hWnd, text.data(), length + 1)));
  // The box's text is updated before the notification and event go out, so handlers read the new
  // text.
  m_pOwner->m_sText = text;
  if (CPaintManagerUI* pm = m_pOwner->GetManager()) pm->SendNotify(m_pOwner, L"textchanged");
  TEventUI event;
  event.Type = kEventTextChanged;
  event.pSender = m_pOwner;
  event.dwTimestamp = GetTickCount();
  m_pOwner->Event(event);
}

LRESULT CEditSearchWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_KILLFOCUS: {
      // The edit lives only while it has the focus.
      const LRESULT r = CWindowWnd::HandleMessage(msg, wParam, lParam);
      if (m_pOwner != nullptr) m_pOwner->NativeFocusLost(reinterpret_cast<HWND>(wParam));
      // Posting WM_CLOSE closes the edit after the current message finishes; its OnFinalMessage
      // then unhooks it from the box.
      PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
      return r;
    }
    case WM_KEYDOWN:
      if (m_pOwner != nullptr) FireKeyDown(m_pOwner, wParam);
      // The keys in the withheld set stop here, so the edit does not beep or move its caret for
      // them.
      if (m_withheldKeys.count(wParam) != 0) return 0;
      break;
    case OCM_COMMAND:
      // EN_CHANGE and EN_UPDATE come reflected back from the parent as OCM_COMMAND.
      if (HIWORD(wParam) == EN_CHANGE)
        OnEditChanged();
      else if (HIWORD(wParam) == EN_UPDATE)
        InvalidateRect(m_hWnd, nullptr, FALSE);
      return 0;
    case OCM_CTLCOLOREDIT:
    case OCM_CTLCOLORSTATIC:
      ::SetTextColor(reinterpret_cast<HDC>(wParam), kNativeTextColor);
      return 0;
    default:
      break;
  }
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

void CEditSearchWnd::OnFinalMessage(HWND) {
  if (m_pOwner != nullptr) {
    m_pOwner->Invalidate();
    // Clearing the pointer lets the next focus or click open a fresh edit.
    m_pOwner->m_pWindow = nullptr;
  }
  delete this;
}

}  // namespace DuiLib
