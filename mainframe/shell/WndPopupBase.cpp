/*
 * Holds the current popup skin in two globals that readers dereference at use; SetCurrentSkin
 * changes them and calls OnChange on every registered listener. Each CWndPopupBase finds its title
 * bar and close button once in InitSkin, then ApplySkin repaints them from the globals on every
 * change until its destructor unregisters it.
 */
#include "WndPopupBase.h"

#include <algorithm>
#include <cwchar>
#include <set>

#include "win32/Format.h"

namespace {

// The default colour until the first SetCurrentSkin.
DWORD g_skinColor = 0xFF5CAB1A;
int g_skinIndex = 0;

std::set<IChangeEvent*>& Listeners() {
  static std::set<IChangeEvent*> listeners;
  return listeners;
}

}  // namespace

const std::wstring& GetSkinName(int index) {
  static const std::wstring names[6] = {L"湖边青草", L"香槟色",   L"土豪金",
                                        L"拉丝金属", L"温馨小屋", L"丝带日记"};
  static const std::wstring none;
  // An index outside 0 to 5 gives an empty name.
  return index >= 0 && index < 6 ? names[index] : none;
}

DWORD* GetCurrentSkinColor() { return &g_skinColor; }

int* GetCurrentSkinIndex() { return &g_skinIndex; }

void SetCurrentSkin(const DWORD& color, const int& index) {
  g_skinIndex = index;
  g_skinColor = color;
  // Iterates a copy, so a popup erased from the set during a call does not invalidate the loop.
  const auto listeners = Listeners();
  for (IChangeEvent* l : listeners) l->OnChange();
}

void AddSkinListener(IChangeEvent* listener) {
  if (listener != nullptr) Listeners().insert(listener);
}

CWndPopupBase::CWndPopupBase(DuiLib::CPaintManagerUI* manager) : m_pPaintManager(manager) {}

// A popup that goes is told nothing more.
CWndPopupBase::~CWndPopupBase() { Listeners().erase(this); }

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
    // %d picks the skin folder, %s one 11-pixel frame of the picture: for index 2 the hot image is
    // replace_skin\2\btn_wndclose.png at 11,0,22,11.
    const wchar_t* file = L"file='replace_skin\\%d\\btn_wndclose.png' source='%s'";
    m_pCloseButton->SetNormalImage(win32::FormatWide(file, index, L"0,0,11,11").c_str());
    m_pCloseButton->SetHotImage(win32::FormatWide(file, index, L"11,0,22,11").c_str());
    m_pCloseButton->SetPushedImage(win32::FormatWide(file, index, L"22,0,33,11").c_str());
  }
}

void CWndPopupBase::RegisterSkinListener() { AddSkinListener(this); }

void ClosePopupWindow(DuiLib::CWindowWnd* window) {
  if (window != nullptr) window->Close(1);
}
