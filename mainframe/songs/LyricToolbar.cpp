/*
 * Runs the desktop lyric's floating bar. Each button click reaches Notify, which calls the host
 * for playback and windows and the lyric window for size, colour, lines, lock and redraw, saving
 * size, colour and line mode as options. The colour index and the play button's look are the bar's
 * own state. The colour comes through a popup menu whose command returns as WM_COMMAND. Leaving
 * the bar hides it unless the pointer is over the lyric window or the colour menu is open.
 */
#include "LyricToolbar.h"

#include <iterator>

#include "AppStatics.h"
#include "DesktopLyricWnd.h"
#include "KalaOkLayer.h"
#include "MusicRender.h"
#include "OptionIni.h"
#include "SettingBounds.h"
#include "duilib/UICommonControls.h"
#include "duilib/UIDlgBuilder.h"
#include "utility/UIHelper.h"
#include "win32/Menu.h"
#include "win32/Resource.h"

namespace {

constexpr wchar_t kLayout[] = L"LyricToolbar.xml";

struct PlayButtonLook {
  const wchar_t* normal;
  const wchar_t* hot;
  const wchar_t* pushed;
  const wchar_t* tooltip;
};
// The pause look is shown while the host reports play state 1 and the play look otherwise. Each
// picture strip holds three 38-pixel states.
constexpr PlayButtonLook kShowPause{L"file='desktoplyric_pause.png' source='0,0,38,30'",
                                    L"file='desktoplyric_pause.png' source='38,0,76,30'",
                                    L"file='desktoplyric_pause.png' source='76,0,114,30'", L"暂停"};
constexpr PlayButtonLook kShowPlay{L"file='desktoplyric_play.png' source='0,0,38,30'",
                                   L"file='desktoplyric_play.png' source='38,0,76,30'",
                                   L"file='desktoplyric_play.png' source='76,0,114,30'", L"播放"};

// False when the handle is null or either call fails.
bool CursorInside(HWND hwnd) {
  POINT pt{};
  RECT r{};
  return hwnd != nullptr && GetCursorPos(&pt) && GetWindowRect(hwnd, &r) && PtInRect(&r, pt);
}

}  // namespace

// The saved colour index goes through SettingWithin with the table's first and last index and the
// default, because GetColorPair indexes g_DesktopLyricColors with it unchecked. Any non-zero saved
// line mode means single line.
CLyricToolbar::CLyricToolbar(CDesktopLyricWnd* owner)
    : m_pOwner(owner),
      m_nColorIndex(SettingWithin(GetDesktopLyricColorOption(kDefaultDesktopLyricColor), 0,
                                  static_cast<int>(std::size(g_DesktopLyricColors)) - 1,
                                  kDefaultDesktopLyricColor)),
      m_bSingleLine(GetDesktopLyricLineModeOption(0) != 0) {}

LRESULT CLyricToolbar::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      m_pm.Init(m_hWnd);
      DuiLib::CDialogBuilder builder;
      if (DuiLib::CControlUI* root = builder.Create(kLayout, L"xml", nullptr, &m_pm)) {
        m_pm.AttachDialog(root);
        m_pm.AddNotifier(this);
      }
      // This runs even when the layout failed to build; it then finds no button and changes
      // nothing.
      UpdatePlayButton();
      return 0;
    }
    case WM_SIZE: {
      const SIZE corner = m_pm.GetRoundCorner();
      // Minimised windows and square layouts keep their shape. Otherwise the region is one pixel
      // wider and taller than the window rectangle.
      if (!IsIconic(m_hWnd) && (corner.cx != 0 || corner.cy != 0)) {
        RECT r;
        GetWindowRect(m_hWnd, &r);
        HRGN region = CreateRoundRectRgn(0, 0, r.right - r.left + 1, r.bottom - r.top + 1,
                                         corner.cx, corner.cy);
        SetWindowRgn(m_hWnd, region, TRUE);
        DeleteObject(region);
      }
      break;
    }
    // No frame: these are answered here and never reach the paint manager.
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
    case WM_NCLBUTTONDBLCLK:
      return 0;
    case WM_NCACTIVATE:
      if (!IsIconic(m_hWnd)) return wParam == 0 ? TRUE : FALSE;
      break;
    // Not returned, so the command also goes on to the paint manager.
    case WM_COMMAND:
      OnColorCommand(wParam);
      break;
    case WM_MOUSEMOVE:
      // Leave tracking is asked for once per entry; the flag clears when the leave arrives.
      if (!m_bHovering) m_bHovering = TrackMouseEvent(m_hWnd, false) != FALSE;
      break;
    case WM_MOUSELEAVE: {
      m_bHovering = false;
      // The lyric window comes from a window property. While the colour menu is open the pointer
      // leaves for the menu, so the bar stays.
      const HWND owner = static_cast<HWND>(GetPropW(m_hWnd, L"owner"));
      if (owner != nullptr && !m_bColorMenuOpen && !CursorInside(owner) && !CursorInside(m_hWnd))
        m_pOwner->HideToolbar();
      break;
    }
    default:
      break;
  }
  // The controls see the pointer too: their hot looks and tooltips follow it.
  LRESULT result = 0;
  if (m_pm.GetPaintWindow() != nullptr && m_pm.MessageHandler(msg, wParam, lParam, result))
    return result;
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

void CLyricToolbar::OnFinalMessage(HWND) {
  // It runs no loop of its own: its end ends none, and its lyric window forgets it.
  m_pOwner->ForgetToolbar(this);
  delete this;
}

void CLyricToolbar::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType != L"click" || msg.pSender == nullptr) return;
  IDesktopLyricHost* host = m_pOwner->GetHost();
  const std::wstring name = msg.pSender->GetName().GetData();
  if (name == L"btnShowMainwnd") {
    if (host != nullptr) {
      ::ShowWindow(host->GetMainWindow(), SW_RESTORE);
      host->ActivateLyricSearch();
    }
  } else if (name == L"btnPresong") {
    if (host != nullptr) host->PlayPreviousSong();
  } else if (name == L"btnPlay") {
    // The look is refreshed after the toggle, from the state the host then reports.
    if (host != nullptr) host->TogglePlayPause();
    UpdatePlayButton();
  } else if (name == L"btnPostsong") {
    if (host != nullptr) host->PlayNextSong();
  } else if (name == L"btnDecreSize") {
    StepFontSize(-kFontStep);
  } else if (name == L"btnIncreSize") {
    StepFontSize(kFontStep);
  } else if (name == L"btnChooseColor") {
    ShowColorMenu();
  } else if (name == L"btnToggleLines") {
    velnor_ui::KalaOkLayer* layer = m_pOwner->GetRender()->GetKalaOkLayer();
    if (layer == nullptr) return;
    // The layer holds the line mode. The saved option is written from it after the toggle: 1 for
    // single, 0 otherwise.
    layer->SetSingleLine(!layer->GetSingleLine());
    m_pOwner->Redraw();
    SetDesktopLyricLineModeOption(layer->GetSingleLine() ? 1 : 0);
  } else if (name == L"btnPreDelayLyric" || name == L"btnPostDelayLyric") {
    // One press moves the offset by 500 either way, then the lyric is redrawn.
    if (host != nullptr)
      host->AdjustLyricOffset(name == L"btnPreDelayLyric" ? -kOffsetStep : kOffsetStep);
    m_pOwner->Redraw();
  } else if (name == L"btnLock") {
    m_pOwner->SetLocked(!m_pOwner->IsLocked());
    // Locking hides the bar; unlocking leaves it as it is.
    if (m_pOwner->IsLocked()) m_pOwner->HideToolbar();
  } else if (name == L"btnClose") {
    if (host != nullptr) host->ShowDesktopLyric(false);
    m_pOwner->HideToolbar();
  } else if (name == L"btnSearch") {
    if (host != nullptr) host->OpenLyricSearch();
  }
}

void CLyricToolbar::UpdatePlayButton() {
  DuiLib::CControlUI* control = m_pm.FindControl(L"btnPlay");
  auto* button = control != nullptr
                     ? static_cast<DuiLib::CButtonUI*>(control->GetInterface(L"Button"))
                     : nullptr;
  if (button == nullptr) return;
  IDesktopLyricHost* host = m_pOwner->GetHost();
  const PlayButtonLook& look =
      host != nullptr && host->GetPlayState() == 1 ? kShowPause : kShowPlay;
  button->SetNormalImage(look.normal);
  button->SetHotImage(look.hot);
  button->SetPushedImage(look.pushed);
  button->SetToolTip(look.tooltip);
}

std::pair<DWORD, DWORD> CLyricToolbar::GetColorPair() const {
  const DesktopLyricColors& row = g_DesktopLyricColors[m_nColorIndex];
  return {row.unplayed, row.played};
}

void CLyricToolbar::ApplyColors(int fontSize) {
  const auto [unplayed, played] = GetColorPair();
  m_pOwner->GetRender()->SetFontPlayInfo(
      {static_cast<SkColor>(unplayed)}, static_cast<float>(fontSize),
      {static_cast<SkColor>(played)}, static_cast<float>(fontSize));
}

void CLyricToolbar::StepFontSize(int step) {
  // With a step of +4, 20 becomes 24 and the height grows by 8. A step that crosses a limit stops
  // at it and keeps the height, even if the size moved by less than a step.
  int size = m_pOwner->GetFontSize() + step;
  int height = m_pOwner->GetWindowHeight();
  // At a limit the size stays and so does the height.
  if (size < CDesktopLyricWnd::kMinFontSize)
    size = CDesktopLyricWnd::kMinFontSize;
  else if (size > CDesktopLyricWnd::kMaxFontSize)
    size = CDesktopLyricWnd::kMaxFontSize;
  else
    height += step > 0 ? kHeightStep : -kHeightStep;
  // The window's size is set first, then the saved option and the render's fonts, then the height.
  m_pOwner->SetFontSize(size);
  SetDesktopLyricSizeOption(size);
  ApplyColors(size);
  m_pOwner->SetWindowHeight(height);
}

void CLyricToolbar::ShowColorMenu() {
  POINT at{};
  GetCursorPos(&at);
  // The menu is loaded for each opening and destroyed after it.
  HMENU bar = LoadMenuW(nullptr, MAKEINTRESOURCEW(kMenuLyricColors));
  if (bar == nullptr) return;
  m_bColorMenuOpen = true;
  HMENU colors = GetSubMenu(bar, 0);
  // The current colour is checked by position, the same index the commands count from.
  CheckMenuItem(colors, static_cast<UINT>(m_nColorIndex), MF_BYPOSITION | MF_CHECKED);
  // TrackPopupMenu returns only when the menu closes, so the flag covers the whole time it is
  // open. The chosen command arrives at this window as WM_COMMAND.
  TrackPopupMenu(colors, 0, at.x, at.y, 0, m_hWnd, nullptr);
  m_bColorMenuOpen = false;
  DestroyMenu(bar);
}

void CLyricToolbar::OnColorCommand(WPARAM wParam) {
  // Accelerator and control notifications have a non-zero high word and are ignored.
  if (HIWORD(static_cast<DWORD>(wParam)) != 0) return;
  const UINT id = LOWORD(static_cast<DWORD>(wParam));
  if (id < kCmdLyricColorFirst || id > kCmdLyricColorLast) return;
  // Command 32810, for example, gives index 2.
  m_nColorIndex = static_cast<int>(id - kCmdLyricColorFirst);
  ApplyColors(m_pOwner->GetFontSize());
  m_pOwner->Redraw();
  SetDesktopLyricColorOption(m_nColorIndex);
}
