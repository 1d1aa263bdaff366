#pragma once
// The main window's owner-drawn popup menus from the program's resources: the title bar's main
// menu, the tray icon's menu and the song list's add menu. The chosen item arrives at the owner
// window as WM_COMMAND. UI thread only.
#include "MgrPageBase.h"
#include "SongListMenus.h"
#include "win32/Gdi.h"
#include "win32/Menu.h"

// The tray menu's drawing: item backgrounds, the lock and settings icons, text and separators.
class CMgrMenuTray {
 public:
  CMgrMenuTray() = default;
  virtual ~CMgrMenuTray();
  CMgrMenuTray(const CMgrMenuTray&) = delete;
  CMgrMenuTray& operator=(const CMgrMenuTray&) = delete;

  void Init();
  void SetLyricLocked(bool locked) { m_bLyricLocked = locked; }
  void MeasureItem(MEASUREITEMSTRUCT& item) const;
  void DrawItem(const DRAWITEMSTRUCT& item) const;

 private:
  HBITMAP m_bmpItem = nullptr;
  HBITMAP m_bmpSelected = nullptr;
  HBITMAP m_bmpUnlocked = nullptr;
  HBITMAP m_bmpSetting = nullptr;
  HBITMAP m_bmpLocked = nullptr;
  HFONT m_font = nullptr;
  HBRUSH m_brush = nullptr;
  HPEN m_pen = nullptr;
  bool m_bLyricLocked = false;
};

// The main menu's drawing: white items, the selected one on the highlight.
class CMgrMenuMain {
 public:
  CMgrMenuMain() = default;
  virtual ~CMgrMenuMain();
  CMgrMenuMain(const CMgrMenuMain&) = delete;
  CMgrMenuMain& operator=(const CMgrMenuMain&) = delete;

  void Init();
  void MeasureItem(MEASUREITEMSTRUCT& item) const;
  void DrawItem(const DRAWITEMSTRUCT& item) const;

 private:
  HBITMAP m_bmpHighlight = nullptr;
  HBRUSH m_brush = nullptr;
  HPEN m_pen = nullptr;
  // One font for every item drawn, not one per item.
  HFONT m_font = nullptr;
};

class CMgrMenu : public CMgrPageBase {
 public:
  static constexpr UINT kTrayMenu = 129;
  static constexpr UINT kAddMenu = 149;
  static constexpr UINT kMainMenu = 155;

  CMgrMenu(HWND* ownerWindow, VideoSource** videoSource);
  void Init();
  // Menu 155 below the clicked control's bottom-left corner.
  void ShowMainMenu(DuiLib::CControlUI* button);
  // Menu 149 at the cursor.
  void ShowAddMenu(DuiLib::CControlUI* button);
  // Menu 129 at the screen point, its lock item telling the desktop lyric's state.
  void ShowTrayMenu(POINT screenPoint, bool lyricLocked);
  // Only for menus (control id 0), and only while one of these menus is shown.
  void OnMeasureItem(WPARAM wParam, LPARAM lParam);
  void OnDrawItem(WPARAM wParam, LPARAM lParam);
  // The menu now shown (the song lists' menus share the one id): 129, 149, 155, 147, 148, or 0
  // when none is.
  static UINT ShownMenu() { return GetActiveSongListMenu(); }

 private:
  void Track(UINT menuId, POINT screenPoint, bool lyricLocked);
  // Runs act with the drawing object of the menu now shown, if it is one of these.
  template <typename Act>
  void ForShownMenu(Act act) {
    switch (ShownMenu()) {
      case kTrayMenu:
        act(m_tray);
        break;
      case kMainMenu:
        act(m_main);
        break;
      case kAddMenu:
        act(m_add);
        break;
      default:
        break;
    }
  }

  CMgrMenuTray m_tray;
  CMgrMenuMain m_main;
  CMgrMenuAddSong m_add;
};
