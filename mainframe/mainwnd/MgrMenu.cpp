/*
 * Draws the tray, main and add menus by hand. Track loads a menu resource, records which menu is
 * shown, makes its items owner-drawn and runs it. While the menu is open, the owner window's
 * WM_MEASUREITEM and WM_DRAWITEM messages reach OnMeasureItem and OnDrawItem, which pick the
 * drawing object for that menu id. Each drawing object creates its bitmaps, font, brush and pen
 * once in Init and deletes them in its destructor.
 */
#include "MgrMenu.h"

#include <string>

#include "win32/Resource.h"
#include "win32/Window.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kTrayLine = 0xEFEFEF;
constexpr COLORREF kTrayText = 0x505050;
constexpr COLORREF kMainText = 0x838383;

constexpr UINT kLockItem = 32825;
constexpr UINT kSettingItem = 32819;
constexpr int kLockPosition = 1;

// Null handles are skipped, so a destructor works the same whether Init ran fully, partly or not
// at all.
void DeleteAll(std::initializer_list<HGDIOBJ> objects) {
  for (HGDIOBJ object : objects)
    if (object != nullptr) DeleteObject(object);
}

// Reads the item's label back from the menu by its command id, draws it with a transparent
// background at offset dx, dy from the item's corner, then restores the font it replaced.
void DrawMenuText(const DRAWITEMSTRUCT& item, HFONT font, COLORREF color, int dx, int dy) {
  const std::wstring text =
      MenuText(reinterpret_cast<HMENU>(item.hwndItem), item.itemID, MF_BYCOMMAND);
  HGDIOBJ old = SelectObject(item.hDC, font);
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, color);
  TextOutW(item.hDC, item.rcItem.left + dx, item.rcItem.top + dy, text.c_str(),
           static_cast<int>(text.size()));
  SelectObject(item.hDC, old);
}

int Width(const RECT& rc) { return rc.right - rc.left; }
int Height(const RECT& rc) { return rc.bottom - rc.top; }

}  // namespace

CMgrMenuTray::~CMgrMenuTray() {
  DeleteAll(
      {m_bmpItem, m_bmpSelected, m_bmpUnlocked, m_bmpSetting, m_bmpLocked, m_font, m_brush, m_pen});
}

void CMgrMenuTray::Init() {
  // The font is created near the end of Init, so once it exists a second call returns without
  // creating the objects again.
  if (m_font != nullptr) return;
  m_bmpItem = LoadMenuBitmap(153);
  m_bmpSelected = LoadMenuBitmap(154);
  m_bmpUnlocked = LoadMenuBitmap(156);
  m_bmpSetting = LoadMenuBitmap(157);
  m_bmpLocked = LoadMenuBitmap(158);
  m_font = CreateMenuFont();
  m_brush = CreateSolidBrush(kTrayLine);
  m_pen = CreatePen(PS_SOLID, 1, kTrayLine);
}

void CMgrMenuTray::MeasureItem(MEASUREITEMSTRUCT& item) const {
  item.itemWidth = 90;
  // Item id 0 is a separator and gets a thin 14-pixel row; every command item is 29 pixels tall.
  item.itemHeight = item.itemID == 0 ? 14 : 29;
}

void CMgrMenuTray::DrawItem(const DRAWITEMSTRUCT& item) const {
  const RECT& rc = item.rcItem;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  CopyBitmap(item.hDC, m_bmpItem, rc.left, rc.top, Width(rc), Height(rc));
  // The selected background is drawn over the normal one, not instead of it.
  if (selected) CopyBitmap(item.hDC, m_bmpSelected, rc.left, rc.top, Width(rc), Height(rc));
  if (item.itemID != 0) {
    DrawMenuText(item, m_font, selected ? kWhite : kTrayText, 31, 8);
  } else {
    HGDIOBJ oldPen = SelectObject(item.hDC, m_pen);
    HGDIOBJ oldBrush = SelectObject(item.hDC, m_brush);
    // The separator line is a rectangle one pixel high, from 26 to 92 pixels across and 6 down,
    // drawn with the tray line colour's pen and brush.
    Rectangle(item.hDC, rc.left + 26, rc.top + 6, rc.left + 92, rc.top + 7);
    SelectObject(item.hDC, oldBrush);
    SelectObject(item.hDC, oldPen);
  }
  HBITMAP icon = nullptr;
  if (item.itemID == kSettingItem) icon = m_bmpSetting;
  // The lock item's icon follows the lock state that Track passed in just before the menu opened.
  if (item.itemID == kLockItem) icon = m_bLyricLocked ? m_bmpLocked : m_bmpUnlocked;
  CopyBitmap(item.hDC, icon, rc.left + 1, rc.top + 7, 16, 16);
}

CMgrMenuMain::~CMgrMenuMain() { DeleteAll({m_bmpHighlight, m_brush, m_pen, m_font}); }

void CMgrMenuMain::Init() {
  if (m_font != nullptr) return;
  m_bmpHighlight = LoadMenuBitmap(159);
  m_brush = CreateSolidBrush(kWhite);
  m_pen = CreatePen(PS_SOLID, 1, kWhite);
  m_font = CreateMenuFont();
}

void CMgrMenuMain::MeasureItem(MEASUREITEMSTRUCT& item) const {
  item.itemWidth = 70;
  item.itemHeight = 25;
}

void CMgrMenuMain::DrawItem(const DRAWITEMSTRUCT& item) const {
  const RECT& rc = item.rcItem;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  HGDIOBJ oldPen = SelectObject(item.hDC, m_pen);
  HGDIOBJ oldBrush = SelectObject(item.hDC, m_brush);
  // The white pen and brush fill the whole item rectangle, which clears whatever the previous
  // selected state left behind.
  Rectangle(item.hDC, rc.left, rc.top, rc.right, rc.bottom);
  SelectObject(item.hDC, oldBrush);
  SelectObject(item.hDC, oldPen);
  if (selected)
    CopyBitmap(item.hDC, m_bmpHighlight, rc.left + 5, rc.top, Width(rc) - 10, Height(rc));
  DrawMenuText(item, m_font, selected ? kWhite : kMainText, 18, 6);
}

CMgrMenu::CMgrMenu(HWND* ownerWindow, VideoSource** videoSource)
    : CMgrPageBase(ownerWindow, videoSource) {}

void CMgrMenu::Init() {
  m_tray.Init();
  m_main.Init();
  m_add.InitDrawResources();
}

void CMgrMenu::ShowMainMenu(DuiLib::CControlUI* button) {
  if (button == nullptr) return;
  const RECT rc = button->GetPos();
  POINT corner{rc.left, rc.bottom};
  ClientToScreen(GetOwnerWindow(), &corner);
  Track(kMainMenu, corner, false);
}

void CMgrMenu::ShowAddMenu(DuiLib::CControlUI* button) {
  POINT cursor{};
  GetCursorPos(&cursor);
  Track(kAddMenu, cursor, false);
}

void CMgrMenu::ShowTrayMenu(POINT screenPoint, bool lyricLocked) {
  Track(kTrayMenu, screenPoint, lyricLocked);
}

void CMgrMenu::Track(UINT menuId, POINT screenPoint, bool lyricLocked) {
  HMENU bar = LoadMenuW(nullptr, MAKEINTRESOURCEW(menuId));
  // The popup is the resource's first submenu. If it is missing, the loaded bar is freed and no
  // menu shows.
  HMENU menu = bar != nullptr ? GetSubMenu(bar, 0) : nullptr;
  if (menu == nullptr) {
    if (bar != nullptr) DestroyMenu(bar);
    return;
  }
  // Only one menu is tracked at a time, so the owner-draw messages are routed by its id.
  SetActiveSongListMenu(menuId);
  if (menuId == kTrayMenu) {
    // The item at position 1 is relabelled as unlock or lock depending on the current state, and
    // the tray drawer is given the same state for its icon.
    ModifyMenuW(menu, kLockPosition, MF_BYPOSITION | MF_STRING, kLockItem,
                lyricLocked ? L"解锁歌词" : L"锁定歌词");
    m_tray.SetLyricLocked(lyricLocked);
  }
  MakeOwnerDrawn(menu);
  HWND owner = GetOwnerWindow();
  SetForegroundWindow(owner);
  // TrackPopupMenu returns only after the menu closes, with the choice sent to the owner as
  // WM_COMMAND. The shown id is then reset to 0, so later owner-draw messages are ignored.
  TrackPopupMenu(menu, 0, screenPoint.x, screenPoint.y, 0, owner, nullptr);
  SetActiveSongListMenu(0);
  // The whole loaded resource goes, the popup with it.
  DestroyMenu(bar);
}

void CMgrMenu::OnMeasureItem(WPARAM wParam, LPARAM lParam) {
  auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
  // A wParam of 0 marks a message about a menu item rather than a control.
  if (wParam == 0 && item != nullptr)
    ForShownMenu([item](auto& drawer) { drawer.MeasureItem(*item); });
}

void CMgrMenu::OnDrawItem(WPARAM wParam, LPARAM lParam) {
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  if (wParam == 0 && item != nullptr)
    ForShownMenu([item](auto& drawer) { drawer.DrawItem(*item); });
}
