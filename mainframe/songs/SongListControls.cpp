/*
 * Draws the list-header and song rows of the song list and turns their mouse input into
 * notifications the window acts on: itemclick, group_menu, group_expand and group_rbtn from
 * headers, and song_play, song_del, song_rbtn and song_dbclick from songs. Selection and renaming
 * live in file-level pointers shared by every row; selecting a header or a song clears the other
 * kind's selection. Rename boxes are floating edits that CInlineRenameEdit places over a row,
 * opened by BeginRename and closed by CommitRename or CancelRename. Each row's destructor clears
 * the pointers that name it.
 */
#include "SongListControls.h"

#include <algorithm>
#include <utility>

#include "DuiHelpers.h"
#include "ShellFunctions.h"
#include "SongGroup.h"
#include "SongItemInfo.h"
#include "SongList.h"
#include "utility/Files.h"
#include "win32/Format.h"
#include "win32/Input.h"

using DuiLib::CContainerUI;
using DuiLib::CPaintManagerUI;
using DuiLib::CRenderEngine;
using DuiLib::TEventUI;

namespace {

constexpr int kGroupHeight = 34;
constexpr int kSongHeight = 26;
constexpr int kGroupNameBytes = 24;
constexpr int kSongNameBytes = 28;
constexpr UINT kGroupRenameChars = 17;
constexpr UINT kSongRenameChars = 30;
constexpr DWORD kDarkText = 0xFF333333;
constexpr DWORD kCountText = 0xFF999999;
constexpr DWORD kProgressText = 0xFF666666;
constexpr UINT kWordBreak = 16;
constexpr wchar_t kRenameImage[] = L"file='edt_songlist_rename.png' corner='2,2,2,2'";
constexpr wchar_t kQualityTip[] = L"高品音质 320kbps";

// Set by BeginRename and SetSelected, cleared on commit, cancel, deselection and in the row
// destructors, so a destroyed row is not left named here.
DuiLib::CGroupItemDataUI* g_pRenamingGroup = nullptr;
DuiLib::CSongItemDataUI* g_pRenamingSong = nullptr;
DuiLib::CSongItemDataUI* g_pSelectedSong = nullptr;
DuiLib::CGroupItemDataUI* g_pSelectedGroup = nullptr;

// A rect at x, y from the item's top-left, w wide and h high: an item at (0, 100) with 21, 5, 260,
// 24 gives {21, 105, 281, 129}.
RECT Offset(const RECT& item, int x, int y, int w, int h) {
  return RECT{item.left + x, item.top + y, item.left + x + w, item.top + y + h};
}

bool Inside(const RECT& rc, POINT pt) { return PtInRect(&rc, pt) != FALSE; }

// A local song whose file is gone; its row gets the missing colour.
bool IsMissingLocalFile(const SongItemInfo& song) {
  return song.IsLocalMusic && !NSFileHelper::IsFileExist(song.LocalFilePath);
}

void SetHandCursor() { SetCursor(LoadCursorW(nullptr, IDC_HAND)); }

// What headers and rows do alike: the hand cursor, and the wheel goes to the list, which
// scrolls smoothly, not to the body that holds the rows. True when handled.
// The window's float panel follows the mouse over headers and rows.
void NotifyRowCrossing(DuiLib::CControlUI* control, const TEventUI& event) {
  // Only enter and leave are passed on, so callers may hand in any event.
  DuiLib::CPaintManagerUI* manager = control->GetManager();
  if (manager == nullptr) return;
  if (event.Type == DuiLib::UIEVENT_MOUSEENTER)
    manager->SendNotify(control, L"itementer");
  else if (event.Type == DuiLib::UIEVENT_MOUSELEAVE)
    manager->SendNotify(control, L"itemleave");
}

// The cursor event is always taken; a wheel goes back to the caller's base handling when no song
// list holds the row.
bool HandleSharedRowEvent(DuiLib::CControlUI* control, TEventUI& event) {
  if (event.Type == DuiLib::UIEVENT_SETCURSOR) {
    SetHandCursor();
    return true;
  }
  if (event.Type != DuiLib::UIEVENT_SCROLLWHEEL) return false;
  DuiLib::CSongList* list = DuiLib::FindOwnerSongList(control);
  if (list == nullptr) return false;
  list->DoEvent(event);
  return true;
}

}  // namespace

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool IsMouseButtonDown() {
  // GetAsyncKeyState sets its high bit, the sign, while the key is down; either the left or the
  // right button counts.
  return GetAsyncKeyState(VK_LBUTTON) < 0 || GetAsyncKeyState(VK_RBUTTON) < 0;
}

std::wstring TrimListName(const std::wstring& text) {
  // Trims spaces, tabs, line breaks and the ideographic space U+3000 at both ends; text of only
  // these gives an empty name, which a header's CommitRename refuses.
  const auto first = text.find_first_not_of(L" \t\r\n\u3000");
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(L" \t\r\n\u3000") - first + 1);
}

DWORD SongRowTextColor(const SongItemInfo& song) {
  return IsMissingLocalFile(song) ? kSongColorMissing : kSongColorNormal;
}

int SongRowIconKind(const SongItemInfo& song) {
  // An index into the song row's icon table: 1 (internet song) for a song that is not local and
  // has no file at LocalFilePath, else 0; 2, the playing icon, is set by the row itself.
  return !song.IsLocalMusic && !NSFileHelper::IsFileExist(song.LocalFilePath) ? 1 : 0;
}

std::wstring FormatSongDuration(int durationMs) {
  // 185000 ms gives "03:05"; minutes are not carried into hours, so 3600000 gives "60:00".
  return win32::FormatWide(L"%02d:%02d", durationMs / 60000, (durationMs / 1000) % 60);
}

std::wstring SongRowName(const std::wstring& name) {
  std::wstring shown = name;
  TruncateAnsiText(shown, kSongNameBytes);
  return shown;
}

bool IsHighQualityBitrate(int bitrate) {
  // Values up to 31999 are read as kbit/s and scaled to bit/s, larger ones as bit/s already: 320
  // and 320000 both pass the 300000 limit, 256 does not.
  const long long bits = bitrate > 31999 ? bitrate : static_cast<long long>(bitrate) * 1000;
  return bits > 300000;
}

void CInlineRenameEdit::Open(CContainerUI* list, const std::wstring& text, UINT maxChars,
                             const RECT& rc) {
  // Opening while a box is open, or without a container, does nothing; the box joins the list
  // container as a floating control so it sits over the row, and its text is all selected so
  // typing replaces the name.
  if (m_pEdit != nullptr || list == nullptr) return;
  m_pEdit = new DuiLib::CEditUI();
  list->Add(m_pEdit);
  m_pEdit->SetText(text.c_str());
  m_pEdit->SetFont(2);
  m_pEdit->SetTextColor(kDarkText);
  m_pEdit->SetMaxChar(maxChars);
  m_pEdit->SetFloat(true);
  Move(rc);
  m_pEdit->SetNormalImage(kRenameImage);
  m_pEdit->SetHotImage(kRenameImage);
  m_pEdit->SetFocusedImage(kRenameImage);
  m_pEdit->SetFocus();
  m_pEdit->SetSelAll();
}

// Reads before closing, because Close lets go of the edit.
std::wstring CInlineRenameEdit::TakeText() {
  std::wstring text = GetText();
  Close();
  return text;
}

std::wstring CInlineRenameEdit::GetText() const {
  return m_pEdit != nullptr ? std::wstring(m_pEdit->GetText()) : std::wstring();
}

void CInlineRenameEdit::Close() {
  if (m_pEdit == nullptr) return;
  // m_pEdit is cleared before the box is hidden and removed, so from then on every member treats
  // the rename as closed.
  DuiLib::CEditUI* edit = m_pEdit;
  m_pEdit = nullptr;
  edit->SetVisible(false);
  if (auto* parent = dynamic_cast<CContainerUI*>(edit->GetParent())) parent->Remove(edit);
}

bool CInlineRenameEdit::IsClickOutside(POINT screenPoint, CPaintManagerUI* manager) const {
  // A press outside counts only while the box is shown and a mouse button is held; the screen
  // point is turned into the window's client coordinates, which the box's position uses.
  if (m_pEdit == nullptr || !m_pEdit->IsVisible() || manager == nullptr) return false;
  if (!IsMouseButtonDown()) return false;
  POINT pt = screenPoint;
  ScreenToClient(manager->GetPaintWindow(), &pt);
  return !Inside(m_pEdit->GetPos(), pt);
}

void CInlineRenameEdit::Move(const RECT& rc) {
  if (m_pEdit == nullptr) return;
  const RECT parent =
      m_pEdit->GetParent() != nullptr ? m_pEdit->GetParent()->GetPos() : RECT{0, 0, 0, 0};
  // A floating control's position is relative to its parent.
  m_pEdit->SetFixedXY(SIZE{rc.left - parent.left, rc.top - parent.top});
  m_pEdit->SetFixedWidth(rc.right - rc.left);
  m_pEdit->SetFixedHeight(rc.bottom - rc.top);
  m_pEdit->SetPos(rc);
}

namespace DuiLib {

CGroupItemDataUI::~CGroupItemDataUI() {
  // Clears the shared pointers so GetSelected and GetRenaming do not return a destroyed header.
  if (g_pRenamingGroup == this) g_pRenamingGroup = nullptr;
  if (g_pSelectedGroup == this) g_pSelectedGroup = nullptr;
}

void* CGroupItemDataUI::GetInterface(const wchar_t* name) {
  if (std::wstring(name) == L"GroupItemData") return this;
  return CControlUI::GetInterface(name);
}

// Appends itself to the container when one is given, then takes the header height of 34 and its
// name and count.
void CGroupItemDataUI::Init(CContainerUI* list, const std::wstring& name, int count) {
  if (list != nullptr) list->Add(this);
  SetFixedHeight(kGroupHeight);
  SetName(name);
  SetCount(count);
}

void CGroupItemDataUI::SetName(const std::wstring& name) {
  m_strName = name;
  // Only the shown copy is cut to kGroupNameBytes; CommitRename gives the group the full name.
  TruncateAnsiText(m_strName, kGroupNameBytes);
  Invalidate();
}

void CGroupItemDataUI::SetCount(int count) {
  // Shown in brackets after the name: 12 gives "[12]".
  m_strCount = win32::FormatWide(L"[%u]", static_cast<unsigned>(count));
  Invalidate();
}

void CGroupItemDataUI::SetOpen(bool open) { Update(m_bOpen, open); }

void CGroupItemDataUI::SetSelected(bool selected) {
  // Selecting a header deselects the selected song, which also clears that pointer, so only the
  // header stays selected.
  if (selected) {
    if (g_pSelectedSong != nullptr) g_pSelectedSong->SetSelected(false);
    g_pSelectedGroup = this;
  } else if (g_pSelectedGroup == this) {
    g_pSelectedGroup = nullptr;
  }
}

CGroupItemDataUI* CGroupItemDataUI::GetSelected() { return g_pSelectedGroup; }

CGroupItemDataUI* CGroupItemDataUI::GetRenaming() { return g_pRenamingGroup; }

RECT CGroupItemDataUI::RenameRect() const { return Offset(m_rcItem, 21, 5, 260, 24); }

// The box covers RenameRect and holds at most 17 characters.
void CGroupItemDataUI::BeginRename(CContainerUI* list, const std::wstring& currentName) {
  m_rename.Open(list, currentName, kGroupRenameChars, RenameRect());
  g_pRenamingGroup = this;
}

bool CGroupItemDataUI::CommitRename(std::wstring& name) {
  // TakeText closes the box first, so even a refused name ends the rename; an empty name after
  // trimming leaves the group and the header unchanged.
  name = TrimListName(m_rename.TakeText());
  if (g_pRenamingGroup == this) g_pRenamingGroup = nullptr;
  if (name.empty()) return false;
  if (m_pGroup != nullptr) m_pGroup->SetName(name);
  SetName(name);
  return true;
}

void CGroupItemDataUI::CancelRename() {
  m_rename.Close();
  if (g_pRenamingGroup == this) g_pRenamingGroup = nullptr;
}

RECT CGroupItemDataUI::GetMenuButtonRect() const { return Offset(m_rcItem, 290, 10, 20, 10); }

void CGroupItemDataUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  // A header keeps its rename box across layouts and moves it along, unlike a song row, which
  // closes its box when moved.
  m_rename.Move(RenameRect());
}

void CGroupItemDataUI::DoEvent(TEventUI& event) {
  const RECT menu = GetMenuButtonRect();
  switch (event.Type) {
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_MOUSEENTER:
      // The menu button's hot state follows the pointer; move and enter return without the base
      // handler, so only these states change.
      if (Inside(menu, event.ptMouse))
        m_uMenuState |= UISTATE_HOT;
      else
        m_uMenuState &= ~UISTATE_HOT;
      TrackPressedState(event, menu, m_uMenuState);
      TrackPressedState(event, m_rcItem, m_uState);
      Invalidate();
      if (event.Type == UIEVENT_MOUSEENTER) NotifyRowCrossing(this, event);
      return;
    case UIEVENT_MOUSELEAVE:
      m_uMenuState &= ~UISTATE_HOT;
      Invalidate();
      CControlUI::DoEvent(event);
      NotifyRowCrossing(this, event);
      return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      // The menu button lies inside the header and is tested first; on a disabled header a press
      // on the menu area counts as a header press.
      if (IsEnabled() && Inside(menu, event.ptMouse)) {
        m_uMenuState |= UISTATE_PUSHED | UISTATE_CAPTURED;
      } else if (Inside(m_rcItem, event.ptMouse)) {
        m_uState |= UISTATE_PUSHED | UISTATE_CAPTURED;
        // As every list element tells its press: the window opens or closes the list on it.
        if (m_pManager != nullptr) m_pManager->SendNotify(this, L"itemclick");
      }
      Invalidate();
      return;
    case UIEVENT_BUTTONUP: {
      // Both releases run on every button-up, whichever one reports the click; a menu click wins
      // over a header click.
      const bool menuClick = ReleasePressedState(event, menu, m_uMenuState);
      const bool headerClick = ReleasePressedState(event, m_rcItem, m_uState);
      Invalidate();
      if (m_pManager == nullptr) return;
      if (menuClick)
        m_pManager->SendNotify(this, L"group_menu");
      else if (headerClick)
        m_pManager->SendNotify(this, L"group_expand");
      return;
    }
    case UIEVENT_RBUTTONDOWN:
      // A right press selects the header and tells the window, then falls through to the base
      // handler.
      SetSelected(true);
      if (m_pManager != nullptr) m_pManager->SendNotify(this, L"group_rbtn");
      break;
    default:
      if (HandleSharedRowEvent(this, event)) return;
      break;
  }
  CControlUI::DoEvent(event);
}

void CGroupItemDataUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  RECT overlap{};
  // Nothing is drawn when the header lies outside the area being painted.
  if (!IntersectRect(&overlap, &rcPaint, &m_rcItem)) return;
  // Open and closed headers take different strips of the same image.
  CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, rcPaint,
                                 m_bOpen ? L"file='btn_songlist_group.png' source='0,0,306,34'"
                                         : L"file='btn_songlist_group.png' source='0,102,306,136'");
  DrawStateImage(m_pManager, hDC, GetMenuButtonRect(), m_uMenuState, L"innerskin\\list_menu_n.png",
                 L"innerskin\\list_menu_h.png", L"innerskin\\list_menu_s.png");
  RECT name = Offset(m_rcItem, 24, 10, 176, 20);
  RECT measured = name;
  // The name is measured first and the measured box clamped to the 176 by 20 name area, so the
  // count starts 2 pixels after the name's real end: a name 80 pixels wide puts the count at 24 +
  // 80 + 2 = 106 pixels from the header's left.
  CRenderEngine::DrawText(hDC, m_pManager, measured, m_strName.c_str(), kDarkText, 6, DT_CALCRECT);
  measured.right = std::min(measured.right, name.right);
  measured.bottom = std::min(measured.bottom, name.bottom);
  CRenderEngine::DrawText(hDC, m_pManager, measured, m_strName.c_str(), kDarkText, 6, kWordBreak);
  RECT count{measured.right + 2, measured.top, measured.right + 2 + 60, measured.top + 34};
  CRenderEngine::DrawText(hDC, m_pManager, count, m_strCount.c_str(), kCountText, 1, kWordBreak);
}

CSongItemDataUI::~CSongItemDataUI() {
  if (g_pRenamingSong == this) g_pRenamingSong = nullptr;
  if (g_pSelectedSong == this) g_pSelectedSong = nullptr;
}

void* CSongItemDataUI::GetInterface(const wchar_t* name) {
  if (std::wstring(name) == L"SongItemData") return this;
  return CControlUI::GetInterface(name);
}

void CSongItemDataUI::Init(CContainerUI* list, int position, CSongListItem* entry) {
  // A negative position appends, any other inserts at that index; with a null entry the row gets
  // no name, icon or duration here.
  m_pItem = entry;
  if (list != nullptr) {
    if (position < 0)
      list->Add(this);
    else
      list->AddAt(this, position);
  }
  SetFixedHeight(kSongHeight);
  if (entry != nullptr) {
    SetName(entry->GetInfo().NameInList);
    ApplyEntry(entry);
    RefreshInfo(entry);
  }
}

void CSongItemDataUI::SetName(const std::wstring& name) {
  m_strName = SongRowName(name);
  Invalidate();
}

// A playing entry gets the playing icon and colour whatever its file state.
void CSongItemDataUI::ApplyEntry(CSongListItem* entry) {
  if (entry == nullptr) return;
  if (entry->IsPlaying()) {
    m_nIconKind = 2;
    m_dwTextColor = kSongColorPlaying;
    return;
  }
  m_nIconKind = SongRowIconKind(entry->GetInfo());
  m_dwTextColor = SongRowTextColor(entry->GetInfo());
}

void CSongItemDataUI::SetPlaying(bool playing) {
  // Playing also hides the play and delete buttons; without an entry, stopping keeps the previous
  // icon and colour.
  if (playing) {
    m_nIconKind = 2;
    m_bButtonsShown = false;
    m_dwTextColor = kSongColorPlaying;
  } else if (m_pItem != nullptr) {
    m_nIconKind = SongRowIconKind(m_pItem->GetInfo());
    m_dwTextColor = SongRowTextColor(m_pItem->GetInfo());
  }
  Invalidate();
}

void CSongItemDataUI::SetProgress(int progress) { Update(m_nProgress, progress); }

void CSongItemDataUI::RefreshLocalState(CSongListItem* entry) {
  // 101 is above every percentage, so DoPaint draws no progress and, on a high-quality song, the
  // quality mark instead.
  m_nProgress = 101;
  ApplyEntry(entry);
  Invalidate();
}

void CSongItemDataUI::RefreshInfo(CSongListItem* entry) {
  if (entry == nullptr) return;
  m_bHighQuality = IsHighQualityBitrate(entry->GetInfo().Bitrate);
  m_strDuration = FormatSongDuration(entry->GetInfo().Duration);
  Invalidate();
}

void CSongItemDataUI::RefreshColour(CSongListItem* entry) {
  if (entry == nullptr) return;
  m_dwTextColor = entry->IsPlaying() ? kSongColorPlaying : SongRowTextColor(entry->GetInfo());
  Invalidate();
}

void CSongItemDataUI::SetSelected(bool selected) {
  // Selecting the selected row, or deselecting an unselected one, changes nothing.
  if (selected == IsSelected()) return;
  if (selected) {
    if (g_pSelectedSong != nullptr && g_pSelectedSong != this) {
      // The previous song's flag is cleared directly rather than through its SetSelected, because
      // the pointer is reassigned to this row below.
      g_pSelectedSong->m_uState &= ~UISTATE_SELECTED;
      g_pSelectedSong->Invalidate();
    }
    g_pSelectedGroup = nullptr;
    m_uState |= UISTATE_SELECTED;
    g_pSelectedSong = this;
  } else {
    m_uState &= ~UISTATE_SELECTED;
    if (g_pSelectedSong == this) g_pSelectedSong = nullptr;
  }
  Invalidate();
}

CSongItemDataUI* CSongItemDataUI::GetSelected() { return g_pSelectedSong; }

CSongItemDataUI* CSongItemDataUI::GetRenaming() { return g_pRenamingSong; }

void CSongItemDataUI::BeginRename(CContainerUI* list, const std::wstring& currentName) {
  // Song names take up to 30 characters in a box at 21, 2 of the row, 210 by 22.
  m_rename.Open(list, currentName, kSongRenameChars, Offset(m_rcItem, 21, 2, 210, 22));
  g_pRenamingSong = this;
}

std::wstring CSongItemDataUI::CommitRename() {
  // Unlike a header's rename, the text is neither trimmed nor refused when empty: the row and the
  // entry take it as typed, and the caller gets the same text.
  std::wstring text = m_rename.TakeText();
  if (g_pRenamingSong == this) g_pRenamingSong = nullptr;
  SetName(text);
  if (m_pItem != nullptr) m_pItem->CommitRename(text);
  return text;
}

void CSongItemDataUI::CancelRename() {
  m_rename.Close();
  if (g_pRenamingSong == this) g_pRenamingSong = nullptr;
}

RECT CSongItemDataUI::GetPlayButtonRect() const { return Offset(m_rcItem, 23, 5, 16, 15); }
RECT CSongItemDataUI::GetDeleteButtonRect() const { return Offset(m_rcItem, 273, 5, 17, 18); }
RECT CSongItemDataUI::GetQualityMarkRect() const { return Offset(m_rcItem, 234, 8, 16, 9); }

void CSongItemDataUI::SetPos(RECT rc, bool bNeedInvalidate) {
  const RECT before = m_rcItem;
  CControlUI::SetPos(rc, bNeedInvalidate);
  // A moved row loses its rename box unapplied.
  if (m_rename.IsOpen() && !SameRect(before, m_rcItem)) {
    m_rename.Close();
    if (g_pRenamingSong == this) g_pRenamingSong = nullptr;
  }
}

void CSongItemDataUI::QualityTipRule(POINT point) {
  // The tip shows only on a high-quality row with the pointer over the mark.
  if (m_bHighQuality && Inside(GetQualityMarkRect(), point))
    SetToolTip(kQualityTip);
  else
    ClearQualityTip();
}

void CSongItemDataUI::ClearQualityTip() {
  // Returning when no tip is set keeps each mouse move from resetting the tooltip and hiding its
  // window.
  if (GetToolTip().empty()) return;
  SetToolTip(L"");
  // The tip shown already goes away too.
  HWND tip = m_pManager != nullptr ? m_pManager->GetTooltipWindow() : nullptr;
  if (tip != nullptr) ShowWindow(tip, SW_HIDE);
}

void CSongItemDataUI::DoEvent(TEventUI& event) {
  const RECT play = GetPlayButtonRect();
  const RECT del = GetDeleteButtonRect();
  switch (event.Type) {
    case UIEVENT_MOUSEMOVE:
      // The play and delete buttons, then the row, update their hot and pressed states; a move
      // returns without the base handler.
      for (auto [rc, state] : {std::pair{play, &m_uPlayState}, std::pair{del, &m_uDelState}}) {
        if (Inside(rc, event.ptMouse))
          *state |= UISTATE_HOT;
        else
          *state &= ~UISTATE_HOT;
        TrackPressedState(event, rc, *state);
      }
      TrackPressedState(event, m_rcItem, m_uState);
      if (!Inside(GetQualityMarkRect(), event.ptMouse)) ClearQualityTip();
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      if (IsEnabled()) {
        // Leaving drops every hot state and hides the buttons; the break then runs the base
        // handler and sends itemleave.
        m_uState &= ~UISTATE_HOT;
        m_uPlayState &= ~UISTATE_HOT;
        m_uDelState &= ~UISTATE_HOT;
        m_bButtonsShown = false;
        Invalidate();
      }
      break;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        m_uState |= UISTATE_HOT;
        // Buttons show on hover only when the row is not the playing one (icon 2).
        m_bButtonsShown = m_nIconKind != 2;
        if (Inside(play, event.ptMouse)) m_uPlayState |= UISTATE_HOT;
        if (Inside(del, event.ptMouse)) m_uDelState |= UISTATE_HOT;
        Invalidate();
        QualityTipRule(event.ptMouse);
      }
      break;
    case UIEVENT_MOUSEHOVER:
      QualityTipRule(event.ptMouse);
      break;
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) {
        // The buttons lie inside the row, so they are tested first and the first area holding the
        // point captures the press; a press outside all three captures nothing.
        UINT* state = Inside(play, event.ptMouse)       ? &m_uPlayState
                      : Inside(del, event.ptMouse)      ? &m_uDelState
                      : Inside(m_rcItem, event.ptMouse) ? &m_uState
                                                        : nullptr;
        if (state != nullptr) *state |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP: {
      const bool rowClick = ReleasePressedState(event, m_rcItem, m_uState);
      const bool playClick = ReleasePressedState(event, play, m_uPlayState);
      const bool delClick = ReleasePressedState(event, del, m_uDelState);
      // A row click only selects the row; play and delete notify only while the buttons are shown,
      // which never happens on the playing row.
      if (rowClick) {
        SetSelected(true);
      } else if (m_bButtonsShown && m_pManager != nullptr) {
        if (playClick)
          m_pManager->SendNotify(this, L"song_play");
        else if (delClick)
          m_pManager->SendNotify(this, L"song_del");
      }
      Invalidate();
      return;
    }
    case UIEVENT_RBUTTONDOWN:
      // A right press selects the row and hides its buttons before telling the window; the base
      // handler then runs as well.
      SetSelected(true);
      m_bButtonsShown = false;
      if (m_pManager != nullptr) m_pManager->SendNotify(this, L"song_rbtn");
      break;
    case UIEVENT_DBLCLICK:
      // Told as the row's own notice only: a row keeps the one height its look is drawn for.
      if (!Inside(play, event.ptMouse) && !Inside(del, event.ptMouse) && m_pManager != nullptr)
        m_pManager->SendNotify(this, L"song_dbclick");
      return;
    default:
      if (HandleSharedRowEvent(this, event)) return;
      break;
  }
  CControlUI::DoEvent(event);
  // Sends itementer or itemleave after the base handler; other events reaching here send nothing.
  NotifyRowCrossing(this, event);
}

void CSongItemDataUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  RECT overlap{};
  if (!IntersectRect(&overlap, &rcPaint, &m_rcItem)) return;
  const wchar_t* background = nullptr;
  // Playing wins over selected, and selected over hot; a plain row draws no background.
  if (m_nIconKind == 2)
    background = L"file='opt_songlist_item.png' source='0,52,313,78'";
  else if (IsSelected())
    background = L"file='opt_songlist_item.png' source='0,26,313,52'";
  else if (m_uState & UISTATE_HOT)
    background = L"file='opt_songlist_item.png' source='0,0,313,26'";
  if (background != nullptr)
    CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, rcPaint, background);
  // Shown buttons take the place of the icon and the duration.
  if (m_bButtonsShown) {
    DrawStateImage(m_pManager, hDC, GetPlayButtonRect(), m_uPlayState,
                   L"innerskin\\list_play_n.png", L"innerskin\\list_play_h.png",
                   L"innerskin\\list_play_s.png");
    DrawStateImage(m_pManager, hDC, GetDeleteButtonRect(), m_uDelState,
                   L"innerskin\\list_del_n.png", L"innerskin\\list_del_h.png",
                   L"innerskin\\list_del_s.png");
  } else {
    static const struct {
      const wchar_t* image;
      RECT rc;
    } kIcons[] = {{L"innerskin\\localsong_n.png", {25, 8, 10, 10}},
                  {L"innerskin\\internetsong_n.png", {25, 6, 11, 12}},
                  {L"innerskin\\list_playing_icon.png", {25, 8, 11, 10}}};
    // The icon kind indexes the table: 0 local, 1 internet, 2 playing; any other value draws the
    // local icon. The rect fields hold x, y, width and height for Offset, not edges.
    const auto& icon = kIcons[m_nIconKind >= 0 && m_nIconKind <= 2 ? m_nIconKind : 0];
    const RECT rc = Offset(m_rcItem, icon.rc.left, icon.rc.top, icon.rc.right, icon.rc.bottom);
    CRenderEngine::DrawImageString(hDC, m_pManager, rc, rcPaint, icon.image);
    RECT duration = Offset(m_rcItem, 257, 7, 60, 20);
    CRenderEngine::DrawText(hDC, m_pManager, duration, m_strDuration.c_str(), m_dwTextColor, 1,
                            kWordBreak);
  }
  // Negative progress shows the waiting icon, 0 to 100 the percentage beside the name, and
  // anything above 100 the quality mark on a high-quality song.
  if (m_nProgress < 0) {
    const RECT rc = Offset(m_rcItem, 229, 5, 15, 15);
    CRenderEngine::DrawImageString(hDC, m_pManager, rc, rcPaint,
                                   L"innerskin\\list_waitdownload.png");
  } else if (m_nProgress <= 100) {
    RECT rc = Offset(m_rcItem, 227, 7, 60, 20);
    const std::wstring text = win32::FormatWide(L"%d%%", m_nProgress);
    CRenderEngine::DrawText(hDC, m_pManager, rc, text.c_str(), kProgressText, 1, kWordBreak);
  } else if (m_bHighQuality) {
    CRenderEngine::DrawImageString(hDC, m_pManager, GetQualityMarkRect(), rcPaint,
                                   L"innerskin\\mark_hq.png");
  }
  RECT name = Offset(m_rcItem, 44, 7, 200, 20);
  CRenderEngine::DrawText(hDC, m_pManager, name, m_strName.c_str(), m_dwTextColor, 1, kWordBreak);
}

}  // namespace DuiLib
