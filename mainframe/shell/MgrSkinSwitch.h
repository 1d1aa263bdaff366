#pragma once
// The main window's skin: the rewrite of the main layout for the stored skin before the window
// is built from it, and the holder of the skin index (the chooser popup and the live skin
// change land with the skin chooser).
#include <string>

#include "XmlDocument.h"
#include "duilib/UIManager.h"

class CMgrMyVideo;
class VideoSource;

// "replace_skin\<i>\bg.png", "bk_videopanel.png", "menu_top.png" and "bk_songlist.png".
void GetReplaceSkinImagePaths(std::wstring& background, std::wstring& videoPanel,
                              std::wstring& menuStrip, std::wstring& songList, int skin);
// Resets the position inside the current parent, then finds the next element of that tag whose
// "name" is name; false when none is left.
bool FindElemByName(CXmlDocument& doc, const std::wstring& tag, const std::wstring& name);
// Writes skin i's pictures into the main window's layout; true only when the top options and
// the song-list background were all found and written.
bool ApplySkinToMainWindowXml(CXmlDocument& doc, int skin);

class CMgrSkinSwitch {
 public:
  CMgrSkinSwitch(HWND* ownerWindow, DuiLib::CPaintManagerUI* manager, VideoSource** videoSource,
                 CMgrMyVideo* myVideo) {}
  void SetCurrentSkinIndex(int skin) { m_nSkinIndex = skin; }
  int GetCurrentSkinIndex() const { return m_nSkinIndex; }
  // The chooser popup and the live skin change.
  void ShowSkinWindow(DuiLib::CControlUI* button) {}
  void PreviewSkin(DuiLib::CControlUI* option) {}
  void RestoreSkin() {}
  void ApplySelectedSkin() {}

 private:
  int m_nSkinIndex = 0;
};
