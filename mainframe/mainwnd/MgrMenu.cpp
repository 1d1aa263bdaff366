#include "MgrMenu.h"

#include <string>

#include "win32/Resource.h"
#include "win32/Window.h"

namespace {

// Only one menu is tracked at a time, so the owner-draw messages are routed by its id.
UINT g_shownMenu = 0;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kTrayLine = 0xEFEFEF;
constexpr COLORREF kTrayText = 0x505050;
constexpr COLORREF kMainText = 0x838383;

constexpr UINT kLockItem = 32825;
constexpr UINT kSettingItem = 32819;
constexpr int kLockPosition = 1;

HBITMAP LoadProgramBitmap(int id) { return LoadBitmapW(nullptr, MAKEINTRESOURCEW(id)); }

HFONT CreateMenuFont() {
  return CreateFontW(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                     L"宋体");
}

void DeleteAll(std::initializer_list<HGDIOBJ> objects) {
  for (HGDIOBJ object : objects)
    if (object != nullptr) DeleteObject(object);
}

// Copies the bitmap's top-left cx x cy pixels to (x, y).
void CopyBitmap(HDC dc, HBITMAP bitmap, int x, int y, int cx, int cy) {
  if (bitmap == nullptr) return;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(dc, x, y, cx, cy, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

std::wstring MenuText(const DRAWITEMSTRUCT& item) {
  HMENU menu = reinterpret_cast<HMENU>(item.hwndItem);
  wchar_t text[128] = {};
  GetMenuStringW(menu, item.itemID, text, static_cast<int>(std::size(text)), MF_BYCOMMAND);
  return text;
}

void DrawMenuText(const DRAWITEMSTRUCT& item, HFONT font, COLORREF color, int dx, int dy) {
  const std::wstring text = MenuText(item);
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
  DeleteAll({m_bmpItem, m_bmpSelected, m_bmpUnlocked, m_bmpSetting, m_bmpLocked, m_font, m_brush,
             m_pen});
}

void CMgrMenuTray::Init() {
  if (m_font != nullptr) return;
  m_bmpItem = LoadProgramBitmap(153);
  m_bmpSelected = LoadProgramBitmap(154);
  m_bmpUnlocked = LoadProgramBitmap(156);
  m_bmpSetting = LoadProgramBitmap(157);
  m_bmpLocked = LoadProgramBitmap(158);
  m_font = CreateMenuFont();
  m_brush = CreateSolidBrush(kTrayLine);
  m_pen = CreatePen(PS_SOLID, 1, kTrayLine);
}

void CMgrMenuTray::MeasureItem(MEASUREITEMSTRUCT& item) const {
  item.itemWidth = 90;
  item.itemHeight = item.itemID == 0 ? 14 : 29;
}

void CMgrMenuTray::DrawItem(const DRAWITEMSTRUCT& item) const {
  const RECT& rc = item.rcItem;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  CopyBitmap(item.hDC, m_bmpItem, rc.left, rc.top, Width(rc), Height(rc));
  if (selected) CopyBitmap(item.hDC, m_bmpSelected, rc.left, rc.top, Width(rc), Height(rc));
  if (item.itemID != 0) {
    DrawMenuText(item, m_font, selected ? kWhite : kTrayText, 31, 8);
  } else {
    HGDIOBJ oldPen = SelectObject(item.hDC, m_pen);
    HGDIOBJ oldBrush = SelectObject(item.hDC, m_brush);
    Rectangle(item.hDC, rc.left + 26, rc.top + 6, rc.left + 92, rc.top + 7);
    SelectObject(item.hDC, oldBrush);
    SelectObject(item.hDC, oldPen);
  }
  HBITMAP icon = nullptr;
  if (item.itemID == kSettingItem) icon = m_bmpSetting;
  if (item.itemID == kLockItem) icon = m_bLyricLocked ? m_bmpLocked : m_bmpUnlocked;
  CopyBitmap(item.hDC, icon, rc.left + 1, rc.top + 7, 16, 16);
}

CMgrMenuMain::~CMgrMenuMain() { DeleteAll({m_bmpHighlight, m_brush, m_pen, m_font}); }

void CMgrMenuMain::Init() {
  if (m_font != nullptr) return;
  m_bmpHighlight = LoadProgramBitmap(159);
  m_brush = CreateSolidBrush(kWhite);
  m_pen = CreatePen(PS_SOLID, 1, kWhite);
  m_font = CreateMenuFont();
}

void CMgrMenuMain::MeasureItem(MEASUREITEMSTRUCT& item) const {
  item.itemWidth = static_cast<UINT>(m_nItemWidth);
  item.itemHeight = 25;
}

void CMgrMenuMain::DrawItem(const DRAWITEMSTRUCT& item) const {
  const RECT& rc = item.rcItem;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  HGDIOBJ oldPen = SelectObject(item.hDC, m_pen);
  HGDIOBJ oldBrush = SelectObject(item.hDC, m_brush);
  Rectangle(item.hDC, rc.left, rc.top, rc.right, rc.bottom);
  SelectObject(item.hDC, oldBrush);
  SelectObject(item.hDC, oldPen);
  if (selected) CopyBitmap(item.hDC, m_bmpHighlight, rc.left + 5, rc.top, Width(rc) - 10, Height(rc));
  DrawMenuText(item, m_font, selected ? kWhite : kMainText, 18, 6);
}

CMgrMenu::CMgrMenu(HWND* ownerWindow, VideoSource** videoSource)
    : CMgrPageBase(ownerWindow, videoSource) {}

void CMgrMenu::Init() {
  m_tray.Init();
  m_main.Init();
  m_add.Init();
}

UINT CMgrMenu::ShownMenu() { return g_shownMenu; }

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
  HMENU menu = bar != nullptr ? GetSubMenu(bar, 0) : nullptr;
  if (menu == nullptr) {
    if (bar != nullptr) DestroyMenu(bar);
    return;
  }
  g_shownMenu = menuId;
  if (menuId == kTrayMenu) {
    ModifyMenuW(menu, kLockPosition, MF_BYPOSITION | MF_STRING, kLockItem,
                lyricLocked ? L"解锁歌词" : L"锁定歌词");
    m_tray.SetLyricLocked(lyricLocked);
  }
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    const UINT id = GetMenuItemID(menu, i);
    const UINT flags = MF_BYPOSITION | MF_OWNERDRAW | (id == 0 ? MF_SEPARATOR : 0u);
    ModifyMenuW(menu, static_cast<UINT>(i), flags, id, nullptr);
  }
  HWND owner = GetOwnerWindow();
  SetForegroundWindow(owner);
  TrackPopupMenu(menu, 0, screenPoint.x, screenPoint.y, 0, owner, nullptr);
  g_shownMenu = 0;
  // The whole loaded resource goes, the popup with it.
  DestroyMenu(bar);
}

void CMgrMenu::OnMeasureItem(WPARAM wParam, LPARAM lParam) {
  auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
  if (wParam == 0 && item != nullptr) ForShownMenu([item](auto& drawer) { drawer.MeasureItem(*item); });
}

void CMgrMenu::OnDrawItem(WPARAM wParam, LPARAM lParam) {
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  if (wParam == 0 && item != nullptr) ForShownMenu([item](auto& drawer) { drawer.DrawItem(*item); });
}
