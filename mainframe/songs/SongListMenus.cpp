/*
 * Paints the song lists' owner-drawn popup menus. CSongListMenus routes the measure and draw
 * messages of menus to the list-menu or song-menu painter picked by a process-wide active-menu
 * value, so SetActiveSongListMenu has to name the menu before it opens. Each painter makes its
 * bitmaps, font, brush and pen once in InitDrawResources and frees them in its destructor. Drawing
 * lays the background bitmap, then the selection bitmap when the item is selected and enabled,
 * then the text. MakeOwnerDrawn stores pointers into the caller's MenuItemData vector, so that
 * vector must stay alive and unresized while the menu is shown.
 */
#include "SongListMenus.h"

#include <string>

#include "win32/Resource.h"

namespace {

constexpr UINT kBitmapBack = 153;
constexpr UINT kBitmapSelected = 154;
constexpr UINT kBitmapAddSelected = 159;
constexpr COLORREF kLineColor = RGB(0xEF, 0xEF, 0xEF);
constexpr COLORREF kTextDisabled = RGB(0xCC, 0xCC, 0xCC);
constexpr COLORREF kTextSelected = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kTextNormal = RGB(0x50, 0x50, 0x50);
constexpr COLORREF kAddText = RGB(0x83, 0x83, 0x83);
constexpr UINT kItemHeight = 29;
constexpr UINT kSeparatorHeight = 14;
constexpr UINT kGroupMenuWidth = 130;
constexpr UINT kAddItemWidth = 130;
constexpr UINT kAddItemHeight = 25;

// Starts at 0, so until a menu is named, MeasureItem and DrawItem return false and the message
// goes unhandled.
UINT g_activeMenu = 0;

HBITMAP LoadMenuBitmap(UINT id) { return LoadBitmapW(nullptr, MAKEINTRESOURCEW(id)); }

// Copies the bitmap to the item's top-left corner with the item's extent from `origin`.
void CopyBitmap(HDC hdc, HBITMAP bitmap, int x, int y, int cx, int cy) {
  // A bitmap that failed to load draws nothing.
  if (bitmap == nullptr) return;
  HDC memory = CreateCompatibleDC(hdc);
  // The bitmap must be selected into a memory DC before BitBlt can read it; the old object goes
  // back in before the DC is deleted.
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(hdc, x, y, cx, cy, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

std::wstring MenuText(HMENU menu, UINT item, UINT flags) {
  // Text past 255 characters is cut; if the lookup fails, the zeroed buffer gives an empty string.
  wchar_t text[256] = {};
  GetMenuStringW(menu, item, text, 256, flags);
  return text;
}

void DeleteIf(HGDIOBJ object) {
  if (object != nullptr) DeleteObject(object);
}

}  // namespace

UINT GetActiveSongListMenu() { return g_activeMenu; }
void SetActiveSongListMenu(UINT menu) { g_activeMenu = menu; }

HFONT CreateMenuFont() {
  return CreateFontW(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                     L"宋体");
}

void DrawMenuItemImage(HDC hdc, const DRAWITEMSTRUCT& item) {
  // Loaded on the first call and kept for the whole process; this copy is never freed.
  static HBITMAP back = LoadMenuBitmap(kBitmapBack);
  CopyBitmap(hdc, back, item.rcItem.left, item.rcItem.top, item.rcItem.right, item.rcItem.bottom);
}

void MakeOwnerDrawn(HMENU menu, std::vector<MenuItemData>* data) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    // An item whose type cannot be read is left as it was.
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    info.fType |= MFT_OWNERDRAW;
    // Only the type, and the data below, are written back, so the item's text and id stay
    // untouched.
    info.fMask = MIIM_FTYPE;
    // Items past the end of the vector get no data, and their itemData stays as it was.
    if (data != nullptr && i < static_cast<int>(data->size())) {
      info.fMask |= MIIM_DATA;
      info.dwItemData = reinterpret_cast<ULONG_PTR>(&(*data)[i]);
    }
    SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
  }
}

CMgrSongListMenuPainter::~CMgrSongListMenuPainter() {
  for (HGDIOBJ object : {static_cast<HGDIOBJ>(m_hBack), static_cast<HGDIOBJ>(m_hSelected),
                         static_cast<HGDIOBJ>(m_hFont), static_cast<HGDIOBJ>(m_hBrush),
                         static_cast<HGDIOBJ>(m_hPen)})
    DeleteIf(object);
}

void CMgrSongListMenuPainter::InitDrawResources() {
  // m_hBack doubles as the loaded flag, so repeated calls do nothing.
  if (m_hBack != nullptr) return;
  m_hBack = LoadMenuBitmap(kBitmapBack);
  m_hSelected = LoadMenuBitmap(kBitmapSelected);
  m_hFont = CreateMenuFont();
  m_hBrush = CreateSolidBrush(kLineColor);
  m_hPen = CreatePen(PS_SOLID, 1, kLineColor);
}

void CMgrSongListMenuPainter::DrawItem(const DRAWITEMSTRUCT& item) const {
  HDC hdc = item.hDC;
  const RECT& rc = item.rcItem;
  CopyBitmap(hdc, m_hBack, rc.left, rc.top, rc.right, rc.bottom);
  // A grayed or disabled item never gets the selection bitmap or the white text.
  const bool disabled = (item.itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
  if ((item.itemState & ODS_SELECTED) && !disabled)
    CopyBitmap(hdc, m_hSelected, rc.left, rc.top, rc.right, rc.bottom);
  auto* menu = reinterpret_cast<HMENU>(item.hwndItem);
  // Item id 0 is taken as a separator, which MeasureItem also gives only 14 pixels of height.
  if (item.itemID == 0) {
    // A separator: a line of 66 x 1.
    HGDIOBJ oldPen = SelectObject(hdc, m_hPen);
    HGDIOBJ oldBrush = SelectObject(hdc, m_hBrush);
    // The line starts 26 pixels in from the left and 6 pixels down from the top.
    Rectangle(hdc, rc.left + 26, rc.top + 6, rc.left + 92, rc.top + 7);
    SelectObject(hdc, oldBrush);
    SelectObject(hdc, oldPen);
    return;
  }
  // For a menu, hwndItem carries the HMENU.
  std::wstring text = MenuText(menu, item.itemID, MF_BYCOMMAND);
  const auto* data = reinterpret_cast<const MenuItemData*>(item.itemData);
  // When the command id finds no text, the item is looked up again by the position kept in its
  // data.
  if (text.empty() && data != nullptr)
    text = MenuText(menu, static_cast<UINT>(data->position), MF_BYPOSITION);
  SetTextColor(hdc, disabled                          ? kTextDisabled
                    : (item.itemState & ODS_SELECTED) ? kTextSelected
                                                      : kTextNormal);
  HGDIOBJ oldFont = SelectObject(hdc, m_hFont);
  SetBkMode(hdc, TRANSPARENT);
  TextOutW(hdc, rc.left + 31, rc.top + 8, text.c_str(), static_cast<int>(text.size()));
  SelectObject(hdc, oldFont);
}

void CMgrGroupMenu::MeasureItem(MEASUREITEMSTRUCT& item) const {
  // For example, a list menu of four commands and one separator is 4 × 29 + 14 = 130 pixels high,
  // and each item is 130 wide.
  item.itemHeight = item.itemID == 0 ? kSeparatorHeight : kItemHeight;
  item.itemWidth = kGroupMenuWidth;
}

void CMgrSongMenu::MeasureItem(MEASUREITEMSTRUCT& item) const {
  item.itemHeight = item.itemID == 0 ? kSeparatorHeight : kItemHeight;
  const auto* data = reinterpret_cast<const MenuItemData*>(item.itemData);
  // An item without data measures 0 wide.
  item.itemWidth = data != nullptr ? static_cast<UINT>(data->width) : 0;
}

CMgrMenuAddSong::~CMgrMenuAddSong() {
  DeleteIf(m_hSelected);
  DeleteIf(m_hBrush);
  DeleteIf(m_hPen);
}

void CMgrMenuAddSong::InitDrawResources() {
  if (m_hSelected != nullptr) return;
  m_hSelected = LoadMenuBitmap(kBitmapAddSelected);
  m_hBrush = CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  m_hPen = CreatePen(PS_SOLID, 1, RGB(0xFF, 0xFF, 0xFF));
}

void CMgrMenuAddSong::MeasureItem(MEASUREITEMSTRUCT& item) const {
  item.itemWidth = kAddItemWidth;
  item.itemHeight = kAddItemHeight;
}

void CMgrMenuAddSong::DrawItem(const DRAWITEMSTRUCT& item) const {
  HDC hdc = item.hDC;
  const RECT& rc = item.rcItem;
  HGDIOBJ oldPen = SelectObject(hdc, m_hPen);
  HGDIOBJ oldBrush = SelectObject(hdc, m_hBrush);
  // The white pen and brush fill the whole item, so nothing of the menu's own background shows.
  Rectangle(hdc, rc.left, rc.top, rc.right, rc.bottom);
  SelectObject(hdc, oldBrush);
  SelectObject(hdc, oldPen);
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  // The selection bitmap starts 5 pixels in from the left, and its extent is 10 less than the
  // right edge.
  if (selected) CopyBitmap(hdc, m_hSelected, rc.left + 5, rc.top, rc.right - 10, rc.bottom);
  const std::wstring text =
      MenuText(reinterpret_cast<HMENU>(item.hwndItem), item.itemID, MF_BYCOMMAND);
  // Unlike the other painters, this one makes a font for each item it draws and deletes it
  // afterwards.
  HFONT font = CreateMenuFont();
  HGDIOBJ oldFont = SelectObject(hdc, font);
  SetTextColor(hdc, selected ? RGB(0xFF, 0xFF, 0xFF) : kAddText);
  SetBkMode(hdc, TRANSPARENT);
  TextOutW(hdc, rc.left + 18, rc.top + 6, text.c_str(), static_cast<int>(text.size()));
  SelectObject(hdc, oldFont);
  DeleteObject(font);
}

void CSongListMenus::InitDrawResources() {
  m_group.InitDrawResources();
  m_song.InitDrawResources();
}

bool CSongListMenus::MeasureItem(UINT controlId, MEASUREITEMSTRUCT& item) const {
  // Only menus send control id 0; a control's owner-draw messages are left to their other
  // handlers.
  if (controlId != 0) return false;
  if (g_activeMenu == kMenuGroup)
    m_group.MeasureItem(item);
  else if (g_activeMenu == kMenuSong)
    m_song.MeasureItem(item);
  else
    return false;
  return true;
}

bool CSongListMenus::DrawItem(UINT controlId, const DRAWITEMSTRUCT& item) const {
  if (controlId != 0) return false;
  if (g_activeMenu == kMenuGroup)
    m_group.DrawItem(item);
  else if (g_activeMenu == kMenuSong)
    m_song.DrawItem(item);
  else
    return false;
  return true;
}
