#pragma once
// The owner-drawn popup menus of the song lists: the list menu (147), the song menu (148) with
// its "移动到" submenu, and the painter of the add-song menu (149) that the main window's menu
// manager opens. The menus only show commands; the choice comes back as WM_COMMAND.
#include <vector>

#include "win32/Gdi.h"
#include "win32/Menu.h"

inline constexpr UINT kMenuGroup = 147;
inline constexpr UINT kMenuSong = 148;
inline constexpr UINT kMenuAddSong = 149;
inline constexpr UINT kMoveToFirstId = 5000;

// The commands of the menus.
enum SongListCommand : UINT {
  kCmdRenameGroup = 32773,
  kCmdNewGroup = 32774,
  kCmdPlaySong = 32775,
  kCmdRemoveSong = 32777,
  kCmdDeleteGroup = 32778,
  kCmdRenameSong = 32779,
  kCmdDownloadSong = 32783,
  kCmdRemoveSongWithFile = 32785,
  kCmdOpenSongFolder = 32787,
  kCmdAddFilesToGroup = 32790,
  kCmdAddFolderToGroup = 32791,
  kCmdAddFilesToCurrent = 32792,
  kCmdAddFolderToCurrent = 32793,
  kCmdClearGroup = 32817,
};

// The song menu's item data: the item's width and its position in its menu.
struct MenuItemData {
  int width;
  int position;
};

// Which painter the measure and draw messages are for: the menu opened last (147 or 148).
UINT GetActiveSongListMenu();
void SetActiveSongListMenu(UINT menu);

// Bitmap 153 copied to the item's top-left corner: the items' background.
void DrawMenuItemImage(HDC hdc, const DRAWITEMSTRUCT& item);

// Bitmaps, font, brush and pen of the list and song menus.
class CMgrSongListMenuPainter {
 public:
  virtual ~CMgrSongListMenuPainter();
  void InitDrawResources();
  virtual void MeasureItem(MEASUREITEMSTRUCT& item) const = 0;
  void DrawItem(const DRAWITEMSTRUCT& item) const;

 protected:
  HBITMAP m_hBack = nullptr;
  HBITMAP m_hSelected = nullptr;
  HFONT m_hFont = nullptr;
  HBRUSH m_hBrush = nullptr;
  HPEN m_hPen = nullptr;
};

class CMgrGroupMenu : public CMgrSongListMenuPainter {
 public:
  void MeasureItem(MEASUREITEMSTRUCT& item) const override;
};

class CMgrSongMenu : public CMgrSongListMenuPainter {
 public:
  void MeasureItem(MEASUREITEMSTRUCT& item) const override;
};

class CMgrMenuAddSong {
 public:
  ~CMgrMenuAddSong();
  void InitDrawResources();
  void MeasureItem(MEASUREITEMSTRUCT& item) const;
  void DrawItem(const DRAWITEMSTRUCT& item) const;

 private:
  HBITMAP m_hSelected = nullptr;
  HBRUSH m_hBrush = nullptr;
  HPEN m_hPen = nullptr;
};

class CSongListMenus {
 public:
  void InitDrawResources();
  // Only for menus (control id 0), by the menu opened last.
  bool MeasureItem(UINT controlId, MEASUREITEMSTRUCT& item) const;
  bool DrawItem(UINT controlId, const DRAWITEMSTRUCT& item) const;

 private:
  CMgrGroupMenu m_group;
  CMgrSongMenu m_song;
};

// Makes every item of the menu owner-drawn (separators stay separators), keeping its text; item
// i gets &data[i] as its data when data is given.
void MakeOwnerDrawn(HMENU menu, std::vector<MenuItemData>* data = nullptr);
// The font the menus draw with: "宋体", height 12, normal weight.
HFONT CreateMenuFont();
