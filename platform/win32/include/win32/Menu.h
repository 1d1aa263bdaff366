#pragma once
// Menus: item lists behind HMENU handles, menus from the program's resources, and popup menus
// tracked on the window host as windows of class "#32768". Owner-drawn items are measured with
// WM_MEASUREITEM and drawn with WM_DRAWITEM, both sent to the owner window; the chosen command
// is posted to the owner as WM_COMMAND (low word the id, high word 0, lParam 0).
#include <cstddef>

#include "win32/Message.h"
#include "win32/Types.h"

#define WM_DRAWITEM 0x002Bu
#define WM_MEASUREITEM 0x002Cu
#define WM_INITMENUPOPUP 0x0117u

#define MF_BYCOMMAND 0x00000000u
#define MF_BYPOSITION 0x00000400u
#define MF_STRING 0x00000000u
#define MF_ENABLED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_UNCHECKED 0x00000000u
#define MF_CHECKED 0x00000008u
#define MF_POPUP 0x00000010u
#define MF_OWNERDRAW 0x00000100u
#define MF_SEPARATOR 0x00000800u

#define MFT_STRING MF_STRING
#define MFT_OWNERDRAW MF_OWNERDRAW
#define MFT_SEPARATOR MF_SEPARATOR
#define MFS_ENABLED 0x00000000u
#define MFS_GRAYED 0x00000003u
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED

#define MIIM_STATE 0x00000001u
#define MIIM_ID 0x00000002u
#define MIIM_SUBMENU 0x00000004u
#define MIIM_TYPE 0x00000010u
#define MIIM_DATA 0x00000020u
#define MIIM_STRING 0x00000040u
#define MIIM_FTYPE 0x00000100u

struct MENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPWSTR dwTypeData;
  UINT cch;
  HBITMAP hbmpItem;
};
using LPMENUITEMINFOW = MENUITEMINFOW*;
using LPCMENUITEMINFOW = const MENUITEMINFOW*;

#define ODT_MENU 1u
#define ODA_DRAWENTIRE 0x0001u
#define ODA_SELECT 0x0002u
#define ODS_SELECTED 0x0001u
#define ODS_GRAYED 0x0002u
#define ODS_DISABLED 0x0004u
#define ODS_CHECKED 0x0008u

struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;  // 0 for menus
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;  // for menus, the HMENU
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

#define TPM_LEFTBUTTON 0x0000u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_LEFTALIGN 0x0000u
#define TPM_TOPALIGN 0x0000u
#define TPM_NONOTIFY 0x0080u
#define TPM_RETURNCMD 0x0100u

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and the submenus its items hold.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// With MF_POPUP `idOrSub` is the submenu, which the menu then owns. With MF_OWNERDRAW `item` is
// the item's data; an owner-drawn item keeps the text it had, for GetMenuStringW.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrSub, LPCWSTR item);
// Before the item at `position` (MF_BYPOSITION; -1 appends) or the item with that command.
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSub, LPCWSTR item);
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSub, LPCWSTR item);
// RemoveMenu leaves a removed item's submenu alive; DeleteMenu destroys it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info);
// The state before (MF_GRAYED, MF_DISABLED / MF_CHECKED bits), or (UINT)-1 without the item.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Characters copied (without the null); with a null buffer the text's length.
int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int maxCount, UINT flags);
int GetMenuItemCount(HMENU menu);
// (UINT)-1 for an item that opens a submenu or a position past the end.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);

// A menu resource of the module (null: the program), its popups as the items of a menu bar.
// The resource (type "menu") is UTF-8 text, one entry a line: `POPUP "text"` ... `END`,
// `MENUITEM id "text"` (optionally followed by GRAYED or CHECKED), `SEPARATOR`; lines starting
// with "#" are comments. Null (ERROR_RESOURCE_NAME_NOT_FOUND) without it or when it is malformed.
HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);

// Shows the menu at the screen point and runs its own message loop until an item is chosen or
// the menu is dismissed (Escape, a click elsewhere). Other messages are served meanwhile.
// With TPM_RETURNCMD the chosen id is returned (0 for none) and nothing is posted; otherwise
// the choice is posted as WM_COMMAND and the result is TRUE.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* ignored);

namespace win32 {

// Menus not yet destroyed, for leak checks.
size_t LiveMenuCount();

}  // namespace win32
