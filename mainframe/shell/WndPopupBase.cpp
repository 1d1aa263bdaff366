#include "WndPopupBase.h"

#include <algorithm>
#include <cwchar>
#include <set>

#include "win32/Format.h"

namespace {

DWORD g_skinColor = 0xFF5CAB1A;
int g_skinIndex = 0;

std::set<IChangeEvent*>& Listeners() {
  static std::set<IChangeEvent*> listeners;
  return listeners;
}

bool ClassIs(const wchar_t* cls, const wchar_t* name) {
  return cls != nullptr && std::wcscmp(cls, name) == 0;
}

}  // namespace

const std::wstring& GetSkinName(int index) {
  static const std::wstring names[6] = {L"湖边青草", L"香槟色",   L"土豪金",
                                        L"拉丝金属", L"温馨小屋", L"丝带日记"};
  static const std::wstring none;
  return index >= 0 && index < 6 ? names[index] : none;
}

DWORD* GetCurrentSkinColor() { return &g_skinColor; }

int* GetCurrentSkinIndex() { return &g_skinIndex; }

void SetCurrentSkin(const DWORD& color, const int& index) {
  g_skinIndex = index;
  g_skinColor = color;
  const auto listeners = Listeners();
  for (IChangeEvent* l : listeners) l->OnChange();
}

void AddSkinListener(IChangeEvent* listener) {
  if (listener != nullptr) Listeners().insert(listener);
}

CWndPopupBase::CWndPopupBase(DuiLib::CPaintManagerUI* manager) : m_pPaintManager(manager) {}

CWndPopupBase::~CWndPopupBase() = default;

void CWndPopupBase::OnChange() { ApplySkin(); }

void CWndPopupBase::InitSkin(const std::wstring& closeButtonName) {
  if (m_pPaintManager != nullptr) {
    m_pTitleBar = m_pPaintManager->FindControl(L"titleBar");
    DuiLib::CControlUI* close = m_pPaintManager->FindControl(closeButtonName.c_str());
    m_pCloseButton = close != nullptr
                         ? static_cast<DuiLib::CButtonUI*>(close->GetInterface(L"Button"))
                         : nullptr;
  }
  ApplySkin();
}

void CWndPopupBase::ApplySkin() {
  const DWORD color = *GetCurrentSkinColor();
  const int index = *GetCurrentSkinIndex();
  if (m_pTitleBar != nullptr) m_pTitleBar->SetBkColor(color);
  if (m_pCloseButton != nullptr) {
    const wchar_t* file = L"file='replace_skin\\%d\\btn_wndclose.png' source='%s'";
    m_pCloseButton->SetNormalImage(win32::FormatWide(file, index, L"0,0,11,11").c_str());
    m_pCloseButton->SetHotImage(win32::FormatWide(file, index, L"11,0,22,11").c_str());
    m_pCloseButton->SetPushedImage(win32::FormatWide(file, index, L"22,0,33,11").c_str());
  }
}

void CWndPopupBase::RegisterSkinListener() { AddSkinListener(this); }

LRESULT PopupHitTest(POINT pt, const RECT& client, const RECT& box, const RECT& caption,
                     bool maximized, const wchar_t* controlClass) {
  if (!maximized) {
    if (pt.y < client.top + box.top) {
      if (pt.x < client.left + box.left) return HTTOPLEFT;
      if (pt.x > client.right - box.right) return HTTOPRIGHT;
      return HTTOP;
    }
    if (pt.y > client.bottom - box.bottom) {
      if (pt.x < client.left + box.left) return HTBOTTOMLEFT;
      if (pt.x > client.right - box.right) return HTBOTTOMRIGHT;
      return HTBOTTOM;
    }
    if (pt.x < client.left + box.left) return HTLEFT;
    if (pt.x > client.right - box.right) return HTRIGHT;
  }
  const RECT rcCaption{client.left + caption.left, caption.top, client.right - caption.right,
                       caption.bottom};
  if (pt.x >= rcCaption.left && pt.x < rcCaption.right && pt.y >= rcCaption.top &&
      pt.y < rcCaption.bottom) {
    // Buttons, options and text stay clickable; anything else drags the window.
    if (controlClass != nullptr && !ClassIs(controlClass, L"ButtonUI") &&
        !ClassIs(controlClass, L"OptionUI") && !ClassIs(controlClass, L"TextUI"))
      return HTCAPTION;
  }
  return HTCLIENT;
}

LRESULT HandlePopupMessage(HWND hwnd, DuiLib::CPaintManagerUI& manager, UINT msg, WPARAM wParam,
                           LPARAM lParam) {
  switch (msg) {
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
    case WM_NCLBUTTONDBLCLK:
      return 0;
    case WM_NCACTIVATE:
      if (IsIconic(hwnd)) break;
      return wParam == 0 ? TRUE : FALSE;
    case WM_NCHITTEST: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(hwnd, &pt);
      RECT client{0, 0, 0, 0};
      GetClientRect(hwnd, &client);
      manager.UpdateLayout();
      DuiLib::CControlUI* control = manager.FindControl(pt);
      return PopupHitTest(pt, client, manager.GetSizeBox(), manager.GetCaptionRect(),
                          IsZoomed(hwnd) != FALSE,
                          control != nullptr ? control->GetClass() : nullptr);
    }
    default:
      break;
  }
  LRESULT lRes = 0;
  if (manager.MessageHandler(msg, wParam, lParam, lRes)) return lRes;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
